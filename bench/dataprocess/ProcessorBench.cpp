// Per-frame cost of a processing object turning 1920x1080 YV12 into
// 1280x720: scaling alone at each quality, and with colour settings and a
// half-transparent overlay.
//
// The overlay image is written once with the ffmpeg tool; without the tool
// the overlay cases report an error and are skipped.
#include <QM_SlideDecoder/QM_DataProcess.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;

// Delivers one fixed frame; every positioning call is free, so the figures
// are the processing alone.
class StillDecoder final : public VideoDecoder {
public:
    StillDecoder()
    {
        const SDBitmapInfoHeader h = SDYV12Header(kWidth, kHeight);
        pixels_.resize(sizeof h + h.biSizeImage);
        std::memcpy(pixels_.data(), &h, sizeof h);
        for (std::size_t i = sizeof h; i < pixels_.size(); ++i)
            pixels_[i] = static_cast<std::uint8_t>(16 + (i * 7 + i / kWidth * 3) % 220);
        info_.Width = kWidth;
        info_.Height = kHeight;
        info_.FrameRate = 25.0;
        info_.TotalFrames = 1 << 30;
    }
    void* Destroy(std::uint32_t flags) noexcept override { return DestroyObject(this, flags); }
    void Close() noexcept override {}
    std::int32_t Control(std::int32_t, std::int32_t, std::int32_t) noexcept override { return 0; }
    const VideoInfo* GetVideoInfo() noexcept override { return &info_; }
    const SDBitmapInfoHeader* CurrentFrame() noexcept override { return GetFrame(); }
    double SeekTime(double t, std::int32_t) noexcept override { return t; }
    std::int32_t SeekFrame(std::int32_t f, std::int32_t) noexcept override { return index_ = f; }
    const SDBitmapInfoHeader* GetFrame() noexcept override
    {
        return reinterpret_cast<const SDBitmapInfoHeader*>(pixels_.data());
    }
    std::int32_t GetFrameIndex() noexcept override { return index_; }
    std::int32_t NextFrame() noexcept override { return ++index_; }

private:
    std::vector<std::uint8_t> pixels_;
    VideoInfo info_{};
    std::int32_t index_ = 0;
};

// A 480x270 PNG, white at half alpha, made once; empty when it cannot be.
const std::string& OverlayImage()
{
    static const std::string path = [] {
        const std::string p = "/tmp/qm_dataprocess_bench_overlay.png";
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                    "color=c=white@0.5:s=480x270,format=rgba -frames:v 1 " + p;
        return std::system(command.c_str()) == 0 ? p : std::string();
    }();
    return path;
}

void Convert(benchmark::State& state, std::int32_t quality, bool settings)
{
    StillDecoder decoder;
    const SDProcessFormat format{1280, 720, 0, quality};
    VideoDecoder* p = CreateVideoProcessor(&decoder, &format);
    if (settings) {
        const std::string& image = OverlayImage();
        if (image.empty()) {
            state.SkipWithError("no overlay image (the ffmpeg tool is needed)");
            DestroyVideoProcessor(p);
            return;
        }
        SetBrightness(p, 10);
        SetContrast(p, 20);
        SetSaturation(p, -30);
        std::vector<std::uint8_t> data(1024, 0);
        for (std::size_t i = 0; i < image.size(); ++i)
            reinterpret_cast<char16_t*>(data.data())[i] = static_cast<char16_t>(image[i]);
        const std::int32_t rect[4] = {760, 420, 480, 270};
        SetOverlay(p, 1, data.data(), rect, 70);
    }
    p->SeekFrame(0, 1);
    for (auto _ : state) {
        p->NextFrame();
        benchmark::DoNotOptimize(p->GetFrame());
    }
    state.SetItemsProcessed(state.iterations());
    p->Close();
    DestroyVideoProcessor(p);
}

void ScaleOnly(benchmark::State& state) { Convert(state, static_cast<std::int32_t>(state.range(0)), false); }
void ColourAndOverlay(benchmark::State& state) { Convert(state, static_cast<std::int32_t>(state.range(0)), true); }

// Quality: 1 fast bilinear, 2 bilinear, 3 bicubic, 4 lanczos.
BENCHMARK(ScaleOnly)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(ColourAndOverlay)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
