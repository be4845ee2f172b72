// The sample converter through the whole library with the real decoder
// manager, on generated tones and real files: its quality against the
// source (SNR, passband, aliases and images, time alignment), and a stream
// that depends neither on read sizes nor on seeks.
#include "DecoderSupport.h"
#include "ToneFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace dmtest;

namespace {

using tonefit::kPi;

using Samples = std::vector<std::int16_t>;

struct SlideCloser {
    void operator()(SDAudioDecoder* h) const { SDAudioDestroy(h); }
};
using SlidePtr = std::unique_ptr<SDAudioDecoder, SlideCloser>;

struct Clip {
    std::string file;
    double start = 0.0, end = 0.0, trimFrom = 0.0, trimTo = 0.0;
};

SlidePtr MakeSlide(std::int32_t rate, const std::vector<Clip>& clips, std::int32_t mode = SD_CONVERTER_BANDLIMITED)
{
    const AudioOutputFormat format{rate, 2, 16, 0};
    SlidePtr slide(SDAudioCreate(&format));
    EXPECT_EQ(slide->lpVtbl->Control(slide.get(), SD_AUDIO_CONTROL_CONVERTER, mode, 0), 1);
    for (const Clip& c : clips) {
        AudioSourceParams p{};
        p.dStart = c.start;
        p.dEnd = c.end;
        p.dTrimFrom = c.trimFrom;
        p.dTrimTo = c.trimTo;
        p.Volum = 100;
        EXPECT_EQ(SDAddAudioSource(slide.get(), Media(c.file).c_str(), &p), 1) << c.file;
    }
    return slide;
}

Samples ReadAll(SDAudioDecoder* slide, std::int32_t block)
{
    Samples all;
    Samples part(static_cast<std::size_t>(block));
    while (const std::int32_t n = SDGetNextSamples(slide, part.data(), block))
        all.insert(all.end(), part.begin(), part.begin() + n);
    return all;
}

// The fit of sines at the frequencies f (Hz) plus a constant to one channel
// of s over [from, to) seconds.
tonefit::Fit FitTones(const Samples& s, int channels, int channel, double rate, const std::vector<double>& f,
                      double from, double to)
{
    return tonefit::FitTones(s, channels, channel, rate, f, static_cast<std::size_t>(from * rate),
                             static_cast<std::size_t>(to * rate));
}

struct Tone {
    double amplitude, phase, residual;
};
Tone FitTone(const Samples& s, int channels, int channel, double rate, double f, double from, double to)
{
    const tonefit::Fit fit = FitTones(s, channels, channel, rate, {f}, from, to);
    return {fit.amplitude[0], fit.phase[0], fit.residual};
}

std::string ToneFile(int frequency, int rate, const char* ext = "wav", bool hot = false)
{
    return std::string(hot ? "sinehot_" : "sine_") + std::to_string(frequency) + "_" + std::to_string(rate) + "." + ext;
}

// The tone as the source file holds it, fitted at its own rate.
Tone SourceTone(int frequency, int rate, bool hot = false)
{
    return FitTone(WavSamples(MediaUtf8(ToneFile(frequency, rate, "wav", hot))), 1, 0, rate, frequency, 0.1, 0.9);
}

// Edges left out: the filter's reach into the silence around the clip.
constexpr double kFrom = 0.1;
constexpr double kTo = 0.9;

struct QualityCase {
    int frequency, sourceRate, outputRate;
};

TEST(ConverterQuality, TonesKeepTheirSnrAndTheirTime)
{
    const QualityCase cases[] = {
        {660, 48000, 44100}, {6000, 48000, 44100}, {6000, 44100, 48000}, {1000, 22050, 48000}, {9000, 22050, 44100},
        {1000, 44100, 44100},  // no conversion: the ceiling the source itself sets
    };
    for (const QualityCase& c : cases) {
        SlidePtr slide = MakeSlide(c.outputRate, {{ToneFile(c.frequency, c.sourceRate)}});
        const Samples out = ReadAll(slide.get(), 4096);
        ASSERT_EQ(out.size(), 2u * static_cast<std::size_t>(c.outputRate));
        const Tone source = SourceTone(c.frequency, c.sourceRate);
        for (int channel = 0; channel < 2; ++channel) {
            const Tone fit = FitTone(out, 2, channel, c.outputRate, c.frequency, kFrom, kTo);
            const double snr = 20.0 * std::log10(fit.amplitude / std::sqrt(2.0) / fit.residual);
            // The phase difference at sample 0, as a time in output samples.
            const double dphase = std::remainder(fit.phase - source.phase, 2.0 * kPi);
            const double shift = dphase / (2.0 * kPi * c.frequency) * c.outputRate;
            const std::string what = std::to_string(c.frequency) + " Hz " + std::to_string(c.sourceRate) + " -> " +
                                     std::to_string(c.outputRate) + " channel " + std::to_string(channel);
            EXPECT_GE(snr, 75.0) << what;
            EXPECT_LE(std::abs(shift), 0.01) << what;
            if (channel == 0)
                std::printf("%s: SNR %.1f dB, time %+.5f samples\n", what.c_str(), snr, shift);
        }
    }
}

TEST(ConverterQuality, PassbandIsFlatToNineTenthsOfTheLowerNyquist)
{
    const QualityCase cases[] = {
        {19845, 48000, 44100}, {19845, 44100, 48000}, {9922, 22050, 48000}, {21600, 96000, 48000}};
    for (const QualityCase& c : cases) {
        SlidePtr slide = MakeSlide(c.outputRate, {{ToneFile(c.frequency, c.sourceRate)}});
        const Samples out = ReadAll(slide.get(), 4096);
        const double gain = 20.0 * std::log10(FitTone(out, 2, 0, c.outputRate, c.frequency, kFrom, kTo).amplitude /
                                              SourceTone(c.frequency, c.sourceRate).amplitude);
        EXPECT_LE(std::abs(gain), 0.1) << c.frequency << " Hz " << c.sourceRate << " -> " << c.outputRate;
        std::printf("%d Hz %d -> %d: gain %+.4f dB\n", c.frequency, c.sourceRate, c.outputRate, gain);
    }
}

// A tone above the lower Nyquist frequency must not fold back into the
// output, and a tone below it must not leave its mirror image there.
TEST(ConverterQuality, AliasesAndImagesAreNinetyDecibelsDown)
{
    struct Case {
        int frequency, sourceRate, outputRate;
        double unwanted;  // where the alias or image would land
        const char* ext;
        bool hot;
    };
    const Case cases[] = {
        {30000, 96000, 48000, 18000, "flac", false}, {23000, 48000, 44100, 21100, "wav", false},
        {15000, 44100, 48000, 18900, "wav", true},   {9922, 22050, 48000, 12128, "wav", false},
        {9000, 22050, 44100, 13050, "wav", false},
    };
    for (const Case& c : cases) {
        SlidePtr slide = MakeSlide(c.outputRate, {{ToneFile(c.frequency, c.sourceRate, c.ext, c.hot)}});
        const Samples out = ReadAll(slide.get(), 4096);
        const double level = c.hot ? 16384.0 : 4096.0;
        // The tone itself is fitted too where the output can hold it.
        std::vector<double> tones{c.unwanted};
        if (2 * c.frequency < c.outputRate)
            tones.push_back(c.frequency);
        const double unwanted = FitTones(out, 2, 0, c.outputRate, tones, kFrom, kTo).amplitude[0];
        const double db = 20.0 * std::log10(std::max(unwanted, 1e-9) / level);
        EXPECT_LE(db, -90.0) << c.frequency << " Hz " << c.sourceRate << " -> " << c.outputRate;
        std::printf("%d Hz %d -> %d: %.0f Hz at %.1f dB\n", c.frequency, c.sourceRate, c.outputRate, c.unwanted, db);
    }
}

// Real files, each resampled or stretched onto a 44.1 kHz timeline.
std::vector<Clip> ConvertedTimeline()
{
    return {
        {"noise.flac", 0.0, 0.0, 0.5, 1.5},      // 48 kHz
        {"tone.ogg", 0.3, 0.0, 1.0, 2.0},        // 48 kHz Vorbis
        {"mono.wav", 0.8, 1.4, 0.0, 0.0},        // 22.05 kHz mono, 2 s over 0.6 s
        {"noise.wav", 1.0, 1.5, 0.25, 0.625},    // 48 kHz, 0.375 s over 0.5 s
        {"tone.wav", 0.1, 0.0, 1.0, 1.7},        // 44.1 kHz: no conversion
    };
}

TEST(ConverterStream, ReadSizesDoNotChangeTheStream)
{
    for (std::int32_t mode : {SD_CONVERTER_BANDLIMITED, SD_CONVERTER_LINEAR}) {
        SlidePtr whole = MakeSlide(44100, ConvertedTimeline(), mode);
        const Samples expected = ReadAll(whole.get(), 8192);
        ASSERT_EQ(expected.size(), 2u * 44100 * 3 / 2);
        for (std::int32_t block : {4096, 1000, 7, 2}) {
            SlidePtr slide = MakeSlide(44100, ConvertedTimeline(), mode);
            EXPECT_EQ(ReadAll(slide.get(), block), expected) << "blocks of " << block << ", mode " << mode;
        }
    }
}

TEST(ConverterStream, ASeekDeliversWhatAContinuousReadDelivers)
{
    for (std::int32_t mode : {SD_CONVERTER_BANDLIMITED, SD_CONVERTER_LINEAR}) {
        SlidePtr whole = MakeSlide(44100, ConvertedTimeline(), mode);
        const Samples expected = ReadAll(whole.get(), 4096);
        SlidePtr slide = MakeSlide(44100, ConvertedTimeline(), mode);
        Samples block(4410);
        ASSERT_EQ(SDGetNextSamples(slide.get(), block.data(), 4410), 4410);
        for (double t : {0.9, 0.2, 1.25, 0.05, 0.81, 1.1, 0.3, 0.0, 1.3333, 0.5}) {
            const std::int64_t frame = static_cast<std::int64_t>(t * 44100 + 0.5);
            EXPECT_DOUBLE_EQ(SDSeek(slide.get(), t), frame / 44100.0);
            ASSERT_EQ(SDGetNextSamples(slide.get(), block.data(), 4410), 4410) << t;
            EXPECT_TRUE(std::equal(block.begin(), block.end(), expected.begin() + 2 * frame))
                << "seek to " << t << ", mode " << mode;
        }
    }
}

} // namespace
