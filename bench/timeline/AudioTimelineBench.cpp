// What the slide library costs on top of decoding: an audio timeline of real
// files rendered through the library, against the same sources decoded
// straight from the decoder manager, and the ratio of their processor
// times.
#include <QM_SlideDecoder/QM_DecMgr.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

struct Source {
    const char* file;
    double seconds;
};

// Played one after the other, whole: the library decodes exactly what the
// decode-only pass decodes. Set 0 has every source at the output rate
// (44100 Hz); set 1 adds two at 48000 Hz, which the library resamples, with
// its band-limited converter (the second argument 0) or linearly (1).
const std::vector<Source> kSourceSets[] = {
    {{"bench.mp3", 30.0}, {"bench.m4a", 30.0}},
    {{"bench.mp3", 30.0}, {"bench.m4a", 30.0}, {"bench.flac", 30.0}, {"bench.ogg", 30.0}},
};
constexpr std::int32_t kBlock = 4096;
// Both passes decode on the calling thread (mode 1), so that processor
// time counts the work alone, without decoding threads waiting or spinning.
constexpr std::int32_t kMode = 1;

std::u16string Path(const char* file)
{
    const std::string utf8 = std::string(QM_BENCH_MEDIA_DIR) + "/" + file;
    return std::u16string(utf8.begin(), utf8.end());
}

// Marks every source of the set changed (its times set to now), so that
// the decoder manager scans it afresh, as it does a file it has not met.
void MarkChanged(const std::vector<Source>& sources)
{
    for (const Source& s : sources) {
        const std::string utf8 = std::string(QM_BENCH_MEDIA_DIR) + "/" + s.file;
        utimensat(AT_FDCWD, utf8.c_str(), nullptr, 0);
    }
}

// Decodes every source of the set to its end; returns the samples read, or
// -1 when a source cannot be opened.
std::int64_t DecodePass(const std::vector<Source>& sources, std::vector<std::int16_t>& block)
{
    std::int64_t samples = 0;
    for (const Source& s : sources) {
        std::int32_t typeAndTrack[2] = {0, 0};
        AudioDecoder* decoder = CreateAudioDecoder(Path(s.file).c_str(), typeAndTrack, 0, kMode);
        if (decoder == nullptr)
            return -1;
        std::int32_t n;
        while ((n = decoder->GetNextSamples(block.data(), kBlock)) > 0)
            samples += n;
        decoder->Close();
        DestroyAudioDecoder(decoder);
    }
    return samples;
}

// Renders the set as one timeline at 44100 Hz stereo with the converter
// mode given; returns the samples read, or -1 when a source is refused.
std::int64_t LibraryPass(const std::vector<Source>& sources, std::vector<std::int16_t>& block, std::int32_t mode)
{
    const AudioOutputFormat format{44100, 2, 16, 0};
    SDAudioDecoder* slide = SDAudioCreate(&format);
    slide->lpVtbl->Control(slide, SD_AUDIO_CONTROL_CONVERTER, mode, 0);
    double start = 0.0;
    for (const Source& s : sources) {
        AudioSourceParams params{};
        params.dStart = start;
        params.Volum = 100;
        params.DecMod = kMode;
        if (SDAddAudioSource(slide, Path(s.file).c_str(), &params) != 1) {
            SDAudioDestroy(slide);
            return -1;
        }
        start += s.seconds;
    }
    std::int64_t samples = 0;
    std::int32_t n;
    while ((n = SDGetNextSamples(slide, block.data(), kBlock)) > 0)
        samples += n;
    SDAudioDestroy(slide);
    return samples;
}

std::int64_t DecodeOnly(const std::vector<Source>& sources, std::vector<std::int16_t>& block, std::int32_t)
{
    return DecodePass(sources, block);
}

using Pass = std::int64_t (*)(const std::vector<Source>&, std::vector<std::int16_t>&, std::int32_t);

template <Pass pass>
void Throughput(benchmark::State& state)
{
    std::vector<std::int16_t> block(kBlock);
    std::int64_t samples = 0;
    for (auto _ : state) {
        const std::int64_t n = pass(kSourceSets[state.range(0)], block, static_cast<std::int32_t>(state.range(1)));
        if (n < 0) {
            state.SkipWithError("cannot open the benchmark media");
            return;
        }
        samples += n;
    }
    state.counters["samples"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

double ProcessorSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Both passes in turn within each iteration, so that a machine whose load
// drifts slows both alike, and each goes first every other iteration, so
// that neither always finds the caches as the other left them; "ratio" is
// the library's processor time over decoding's. The decoder manager keeps
// what it learns scanning a file; with the third argument 1 the files are
// marked changed before each pass (outside the timed span), so that every
// pass meets them as new files, as the first add and play of a file do.
void LibraryOverDecoding(benchmark::State& state)
{
    const std::vector<Source>& sources = kSourceSets[state.range(0)];
    const auto mode = static_cast<std::int32_t>(state.range(1));
    const bool fresh = state.range(2) != 0;
    std::vector<std::int16_t> block(kBlock);
    double decoding = 0.0;
    double library = 0.0;
    bool decodeFirst = true;
    for (auto _ : state) {
        std::int64_t decoded = 0;
        std::int64_t rendered = 0;
        const auto decode = [&] {
            if (fresh)
                MarkChanged(sources);
            const double t0 = ProcessorSeconds();
            decoded = DecodePass(sources, block);
            decoding += ProcessorSeconds() - t0;
        };
        const auto render = [&] {
            if (fresh)
                MarkChanged(sources);
            const double t0 = ProcessorSeconds();
            rendered = LibraryPass(sources, block, mode);
            library += ProcessorSeconds() - t0;
        };
        if (decodeFirst) {
            decode();
            render();
        } else {
            render();
            decode();
        }
        decodeFirst = !decodeFirst;
        if (decoded < 0 || rendered < 0) {
            state.SkipWithError("cannot open the benchmark media");
            return;
        }
    }
    if (decoding > 0.0)
        state.counters["ratio"] = library / decoding;
}

} // namespace

BENCHMARK_TEMPLATE(Throughput, DecodeOnly)->Name("DecodeOnly")->Unit(benchmark::kMillisecond)->Args({0, 0})->Args({1, 0});
BENCHMARK_TEMPLATE(Throughput, LibraryPass)
    ->Name("LibraryTimeline")
    ->Unit(benchmark::kMillisecond)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1});
BENCHMARK(LibraryOverDecoding)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1});

BENCHMARK_MAIN();
