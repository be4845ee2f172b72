// The mix (8 active clips, 4096-sample blocks) against a memcpy of the same
// bytes, the sample converter from 44100 Hz to 48000 Hz stereo, and each
// form of the converter's inner loop this machine runs on the filter of
// 48000 Hz to 44100 Hz.
#include "audio/MixKernel.h"
#include "audio/ResampleFilter.h"
#include "audio/ResampleKernel.h"
#include "audio/VolumeKernel.h"
#include "audio/SampleConverter.h"

#include "KernelForms.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kClips = 8;
constexpr int kBlock = 4096;
constexpr std::size_t kMixedBytes = kClips * kBlock * sizeof(std::int16_t);

std::vector<std::int16_t> Noise(std::size_t n, unsigned seed)
{
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::int16_t>((i * 2654435761u + seed * 40503u) >> 16);
    return v;
}

// Nanoseconds per copy of the mixed bytes, measured on the spot so each
// mix figure carries its ratio to memory speed on the same machine.
double MemcpyNanoseconds()
{
    std::vector<std::int16_t> src = Noise(kClips * kBlock, 1);
    std::vector<std::int16_t> dst(kBlock);
    constexpr int kRounds = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) {
        for (int c = 0; c < kClips; ++c)
            std::memcpy(dst.data(), src.data() + c * kBlock, kBlock * sizeof(std::int16_t));
        benchmark::ClobberMemory();
    }
    const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return ns / kRounds;
}

// Runs body once per iteration and reports its time per iteration as a
// multiple of a memcpy of the same bytes.
template <class Body>
void RunAgainstMemcpy(benchmark::State& state, Body body)
{
    const double memcpyNs = MemcpyNanoseconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kMixedBytes));
    state.counters["x_memcpy"] = ns / static_cast<double>(state.iterations()) / memcpyNs;
}

void BM_Memcpy8Blocks(benchmark::State& state)
{
    std::vector<std::int16_t> src = Noise(kClips * kBlock, 1);
    std::vector<std::int16_t> dst(kBlock);
    RunAgainstMemcpy(state, [&] {
        for (int c = 0; c < kClips; ++c)
            std::memcpy(dst.data(), src.data() + c * kBlock, kBlock * sizeof(std::int16_t));
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_Memcpy8Blocks);

template <void (*Mix)(std::int16_t*, const std::int16_t*, std::size_t)>
void BM_MixKernel8Clips(benchmark::State& state)
{
    std::vector<std::int16_t> src = Noise(kClips * kBlock, 2);
    std::vector<std::int16_t> dst(kBlock);
    RunAgainstMemcpy(state, [&] {
        for (int c = 0; c < kClips; ++c)
            Mix(dst.data(), src.data() + c * kBlock, kBlock);
        benchmark::ClobberMemory();
    });
}
BENCHMARK_TEMPLATE(BM_MixKernel8Clips, qm::MixSaturating)->Name("BM_MixKernel8Clips/fast");
BENCHMARK_TEMPLATE(BM_MixKernel8Clips, qm::MixSaturatingReference)->Name("BM_MixKernel8Clips/reference");

// The per-clip volume over eight clips' blocks at 70 %, each block fresh
// from the source copy so that every pass scales real samples.
template <void (*Scale)(std::int16_t*, std::size_t, std::int32_t)>
void BM_Volume8Clips(benchmark::State& state)
{
    const std::vector<std::int16_t> src = Noise(kClips * kBlock, 4);
    std::vector<std::int16_t> dst(kClips * kBlock);
    RunAgainstMemcpy(state, [&] {
        std::memcpy(dst.data(), src.data(), dst.size() * sizeof(std::int16_t));
        for (int c = 0; c < kClips; ++c)
            Scale(dst.data() + c * kBlock, kBlock, 70);
        benchmark::ClobberMemory();
    });
}
BENCHMARK_TEMPLATE(BM_Volume8Clips, qm::ApplyVolume)->Name("BM_Volume8Clips/fast");
BENCHMARK_TEMPLATE(BM_Volume8Clips, qm::ApplyVolumeReference)->Name("BM_Volume8Clips/reference");

// The whole slide read: eight clips of the same format (no conversion)
// overlapping for the whole run, read in blocks of 4096.
void BM_SlideRead8Clips(benchmark::State& state)
{
    const AudioOutputFormat format{44100, 2, 16, 0};
    SDAudioDecoder* slide = SDAudioCreate(&format);
    AudioSourceParams p{};
    p.Volum = 100;
    for (int c = 0; c < kClips; ++c)
        SDAddAudioSource(slide, u"bench.wav", &p);
    std::vector<std::int16_t> block(kBlock);
    RunAgainstMemcpy(state, [&] {
        benchmark::DoNotOptimize(SDGetNextSamples(slide, block.data(), kBlock));
        benchmark::ClobberMemory();
    });
    SDAudioDestroy(slide);
}
BENCHMARK(BM_SlideRead8Clips);

void BM_Converter44100To48000Stereo(benchmark::State& state)
{
    auto converter = qm::SampleConverter::Create(2, 2, 44100, 48000);
    std::vector<std::int16_t> in = Noise(kBlock, 3);
    std::vector<std::int16_t> out(2 * kBlock);
    for (auto _ : state) {
        converter->Push(in.data(), kBlock);
        benchmark::DoNotOptimize(converter->Pull(out.data(), converter->Fill()));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_Converter44100To48000Stereo);

// 4096 stereo frames from planes of noise, on the filter's own rows (80
// taps, 147 exact phases), without the converter around the loop.
void BM_FilterFrames48000To44100(benchmark::State& state, qm::FilterFramesFn frames)
{
    constexpr std::int64_t kFrames = 4096;
    const auto filter = qm::ResampleFilter::Create(160, 147);
    std::vector<float> left(kFrames * 160 / 147 + filter->RowLength() + 8), right(left.size());
    const std::vector<std::int16_t> noise = Noise(2 * left.size(), 5);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = noise[2 * i];
        right[i] = noise[2 * i + 1];
    }
    const qm::FilterRun run{{left.data(), right.data()}, 2, 2, filter->Row(0), filter->RowLength(),
                            filter->ExactPhases(), filter->Phases(), 147, 1, 13};
    std::vector<std::int16_t> out(2 * kFrames);
    for (auto _ : state) {
        std::int64_t offset = 0, frac = 0;
        frames(run, offset, frac, out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames);
}

const bool kFilterFramesRegistered = [] {
    for (const auto& form : FormsThisMachineRuns(&qm::AudioKernelTable::filter))
        benchmark::RegisterBenchmark((std::string("BM_FilterFrames48000To44100/") + form.name).c_str(),
                                     BM_FilterFrames48000To44100, form.run);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
