// What the slide library costs on top of decoding: an audio timeline of real
// files rendered through the library, against the same sources decoded
// straight from the decoder manager. The ratio of their processor times is
// printed last.
#include "QM_DecMgr.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Source {
    const char* file;
    double seconds;
};

// Played one after the other, whole: the library decodes exactly what the
// decode-only pass decodes. Set 0 has every source at the output rate
// (44100 Hz); set 1 adds two at 48000 Hz, which the library resamples.
const std::vector<Source> kSourceSets[] = {
    {{"bench.mp3", 30.0}, {"bench.m4a", 30.0}},
    {{"bench.mp3", 30.0}, {"bench.m4a", 30.0}, {"bench.flac", 30.0}, {"bench.ogg", 30.0}},
};
constexpr std::int32_t kBlock = 4096;

std::u16string Path(const char* file)
{
    const std::string utf8 = std::string(QM_BENCH_MEDIA_DIR) + "/" + file;
    return std::u16string(utf8.begin(), utf8.end());
}

void DecodeOnly(benchmark::State& state)
{
    std::vector<std::int16_t> block(kBlock);
    std::int64_t samples = 0;
    for (auto _ : state) {
        for (const Source& s : kSourceSets[state.range(0)]) {
            std::int32_t typeAndTrack[2] = {0, 0};
            AudioDecoder* decoder = CreateAudioDecoder(Path(s.file).c_str(), typeAndTrack, 0, 0);
            if (decoder == nullptr) {
                state.SkipWithError("cannot open the benchmark media");
                return;
            }
            std::int32_t n;
            while ((n = decoder->GetNextSamples(block.data(), kBlock)) > 0)
                samples += n;
            decoder->Close();
            DestroyAudioDecoder(decoder);
        }
    }
    state.counters["samples"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

void LibraryTimeline(benchmark::State& state)
{
    std::vector<std::int16_t> block(kBlock);
    std::int64_t samples = 0;
    for (auto _ : state) {
        const AudioOutputFormat format{44100, 2, 16, 0};
        SDAudioDecoder* slide = SDAudioCreate(&format);
        double start = 0.0;
        for (const Source& s : kSourceSets[state.range(0)]) {
            AudioSourceParams params{};
            params.dStart = start;
            params.Volum = 100;
            if (SDAddAudioSource(slide, Path(s.file).c_str(), &params) != 1) {
                state.SkipWithError("cannot add the benchmark media");
                SDAudioDestroy(slide);
                return;
            }
            start += s.seconds;
        }
        std::int32_t n;
        while ((n = SDGetNextSamples(slide, block.data(), kBlock)) > 0)
            samples += n;
        SDAudioDestroy(slide);
    }
    state.counters["samples"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

BENCHMARK(DecodeOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->Arg(0)->Arg(1);
BENCHMARK(LibraryTimeline)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->Arg(0)->Arg(1);

// Keeps each benchmark's processor time per iteration (all threads: FFmpeg
// decodes on its own too) for the ratio, which so stays meaningful on a
// busy machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds_[run.run_name.function_name + "/" + run.run_name.args] =
                    run.cpu_accumulated_time / run.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
    double Seconds(const std::string& name) const
    {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> seconds_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* set : {"0", "1"}) {
        const double decode = reporter.Seconds(std::string("DecodeOnly/") + set);
        const double library = reporter.Seconds(std::string("LibraryTimeline/") + set);
        if (decode > 0.0 && library > 0.0)
            std::printf("set %s: library / decode-only = %.3f (%.1f %% beyond decoding)\n", set, library / decode,
                        (library / decode - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
