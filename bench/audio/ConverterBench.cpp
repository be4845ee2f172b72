// The sample converter against FFmpeg's libswresample with its default
// settings, on the same input in the same run: a tone at -18 dBFS, stereo,
// converted in blocks of 4096 frames. For each pair of rates it prints the
// SNR of each converter's output against the best-fitting sine, and its
// throughput in output samples per second, with the ratio of ours to
// libswresample's. Named levels of processor features (`converter_bench
// avx2 avx512`, see common/CpuFeatures.h) each get a row of their own, with
// the forms of the inner loop they give, taking turns with the others; by
// default the form this machine is given runs.
#include "audio/AudioKernels.h"
#include "audio/ResampleKernel.h"
#include "audio/SampleConverter.h"

#include "ToneFit.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using tonefit::kPi;
constexpr int kBlockFrames = 4096;
constexpr double kSeconds = 10.0;
constexpr int kRounds = 9;

using Samples = std::vector<std::int16_t>;

Samples Tone(double frequency, int rate, double amplitude = 4096.0)
{
    const auto frames = static_cast<std::size_t>(kSeconds * rate);
    Samples s(2 * frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const auto v = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2.0 * kPi * frequency * n / rate)));
        s[2 * n] = s[2 * n + 1] = v;
    }
    return s;
}

// The fit of sines at the given frequencies plus an offset to the left
// channel over the middle of the output (so a converter's delay does not
// count).
tonefit::Fit FitTones(const Samples& s, const std::vector<double>& f, int rate)
{
    const std::size_t frames = s.size() / 2;
    return tonefit::FitTones(s, 2, 0, rate, f, frames / 10, frames - frames / 10);
}

double Snr(const Samples& s, double frequency, int rate)
{
    const tonefit::Fit fit = FitTones(s, {frequency}, rate);
    return 20.0 * std::log10(fit.amplitude[0] / std::sqrt(2.0) / fit.residual);
}

// Each converter is made once, outside the timed runs; a run restarts it
// and converts the whole input in blocks.
void ConvertOurs(qm::SampleConverter& c, const Samples& in, Samples& out, int inRate, int outRate)
{
    c.Restart(0);
    out.clear();
    Samples block(2 * static_cast<std::size_t>(kBlockFrames) * outRate / inRate + 64);
    for (std::size_t at = 0; at < in.size(); at += 2 * kBlockFrames) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(2 * kBlockFrames, in.size() - at));
        c.Push(in.data() + at, n);
        const std::int32_t got =
            c.Pull(block.data(), std::min<std::int32_t>(c.Fill(), static_cast<std::int32_t>(block.size())));
        out.insert(out.end(), block.begin(), block.begin() + got);
    }
}

SwrContext* MakeSwr(int inRate, int outRate)
{
    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, outRate, &stereo, AV_SAMPLE_FMT_S16, inRate, 0, nullptr);
    if (swr != nullptr && swr_init(swr) < 0)
        swr_free(&swr);
    return swr;
}

void ConvertSwr(SwrContext* swr, const Samples& in, Samples& out, int inRate, int outRate)
{
    out.clear();
    const int room = kBlockFrames * outRate / inRate + 256;
    Samples block(2 * static_cast<std::size_t>(room));
    for (std::size_t at = 0; at < in.size(); at += 2 * kBlockFrames) {
        const int frames = static_cast<int>(std::min<std::size_t>(kBlockFrames, (in.size() - at) / 2));
        const auto* src = reinterpret_cast<const std::uint8_t*>(in.data() + at);
        auto* dst = reinterpret_cast<std::uint8_t*>(block.data());
        const int got = swr_convert(swr, &dst, room, &src, frames);
        if (got > 0)
            out.insert(out.end(), block.begin(), block.begin() + 2 * got);
    }
}

// Seconds of one run; prepare runs untimed before it.
template <class Prepare, class Run>
double Seconds(Prepare prepare, Run run)
{
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Throughput(const std::vector<std::string>& forms)
{
    struct Case {
        double frequency;
        int inRate, outRate;
    };
    const Case cases[] = {{660, 48000, 44100}, {6000, 48000, 44100}, {6000, 44100, 48000},
                          {1000, 22050, 48000}, {9000, 22050, 44100}, {1000, 96000, 48000}};
    std::printf("%-22s %-14s %9s %12s %12s\n", "case", "converter", "SNR dB", "Msamples/s", "x swr speed");
    for (const Case& c : cases) {
        const Samples in = Tone(c.frequency, c.inRate);
        std::vector<Samples> ours(forms.size());
        Samples linear, swrOut;
        for (Samples& s : ours)
            s.reserve(in.size() * c.outRate / c.inRate + 8192);
        linear.reserve(ours[0].capacity());
        swrOut.reserve(ours[0].capacity());
        SwrContext* swr = MakeSwr(c.inRate, c.outRate);
        auto band = qm::SampleConverter::Create(2, 2, c.inRate, c.outRate, qm::ConverterMode::BandLimited);
        auto lin = qm::SampleConverter::Create(2, 2, c.inRate, c.outRate, qm::ConverterMode::Linear);
        if (swr == nullptr || band == nullptr || lin == nullptr) {
            std::printf("cannot make the converters\n");
            swr_free(&swr);
            return;
        }
        // The converters take turns within each round, so that a machine
        // whose load drifts slows all of them alike; each keeps its best.
        double tSwr = 1e300, tLinear = 1e300;
        std::vector<double> tOurs(forms.size(), 1e300);
        for (int r = 0; r < kRounds; ++r) {
            tSwr = std::min(tSwr, Seconds([&] { swr_init(swr); },
                                          [&] { ConvertSwr(swr, in, swrOut, c.inRate, c.outRate); }));
            for (std::size_t f = 0; f < forms.size(); ++f) {
                tOurs[f] = std::min(tOurs[f], Seconds([&] { qm::UseCpuLevel(forms[f].c_str()); },
                                                      [&] { ConvertOurs(*band, in, ours[f], c.inRate, c.outRate); }));
            }
            tLinear = std::min(tLinear, Seconds([] {}, [&] { ConvertOurs(*lin, in, linear, c.inRate, c.outRate); }));
        }
        swr_free(&swr);
        char name[64];
        std::snprintf(name, sizeof name, "%.0f Hz %d->%d", c.frequency, c.inRate, c.outRate);
        const double swrRate = static_cast<double>(swrOut.size()) / tSwr / 1e6;
        const auto row = [&](const std::string& which, const Samples& out, double seconds) {
            const double rate = static_cast<double>(out.size()) / seconds / 1e6;
            std::printf("%-22s %-14s %9.1f %12.1f %12.2f\n", name, which.c_str(), Snr(out, c.frequency, c.outRate),
                        rate, rate / swrRate);
        };
        for (std::size_t f = 0; f < forms.size(); ++f)
            row("ours " + forms[f], ours[f], tOurs[f]);
        row("linear", linear, tLinear);
        row("swr", swrOut, tSwr);
    }
}

// What each converter leaves where nothing belongs: a tone above the lower
// Nyquist frequency folded back, or the mirror image of one below it, in
// dB against the tone.
void Unwanted()
{
    struct Case {
        double frequency, amplitude;
        int inRate, outRate;
        double at;
    };
    const Case cases[] = {{30000, 4096, 96000, 48000, 18000}, {23000, 4096, 48000, 44100, 21100},
                          {15000, 16384, 44100, 48000, 18900}, {9922, 4096, 22050, 48000, 12128}};
    std::printf("\n%-34s %10s %10s %10s\n", "alias or image", "ours dB", "linear dB", "swr dB");
    for (const Case& u : cases) {
        const Samples in = Tone(u.frequency, u.inRate, u.amplitude);
        Samples outs[3];
        for (int i = 0; i < 2; ++i) {
            auto c = qm::SampleConverter::Create(2, 2, u.inRate, u.outRate,
                                                 i == 0 ? qm::ConverterMode::BandLimited : qm::ConverterMode::Linear);
            ConvertOurs(*c, in, outs[i], u.inRate, u.outRate);
        }
        SwrContext* swr = MakeSwr(u.inRate, u.outRate);
        if (swr == nullptr)
            return;
        ConvertSwr(swr, in, outs[2], u.inRate, u.outRate);
        swr_free(&swr);
        // The tone itself is fitted too where the output can hold it.
        std::vector<double> tones{u.at};
        if (2 * u.frequency < u.outRate)
            tones.push_back(u.frequency);
        double db[3];
        for (int i = 0; i < 3; ++i)
            db[i] = 20.0 * std::log10(std::max(FitTones(outs[i], tones, u.outRate).amplitude[0], 1e-6) / u.amplitude);
        char name[64];
        std::snprintf(name, sizeof name, "%.0f Hz %d->%d at %.0f Hz", u.frequency, u.inRate, u.outRate, u.at);
        std::printf("%-34s %10.1f %10.1f %10.1f\n", name, db[0], db[1], db[2]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> forms(argv + 1, argv + argc);
    for (const std::string& form : forms) {
        if (!qm::UseCpuLevel(form.c_str())) {
            std::fprintf(stderr, "this machine does not run the form %s\n", form.c_str());
            return 2;
        }
    }
    if (forms.empty())
        forms.emplace_back(qm::FilterKernelName());
    std::printf("%.0f s of stereo at -18 dBFS per run, best of %d runs taken in turn\n", kSeconds, kRounds);
    Throughput(forms);
    qm::UseCpuLevel(forms[0].c_str());
    Unwanted();
    return 0;
}
