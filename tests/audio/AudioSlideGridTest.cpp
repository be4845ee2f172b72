// The slide's stream as a function of the timeline alone: the same bytes
// whatever sizes the host reads, and after a seek exactly what a continuous
// read delivers from there, with clips that resample and stretch, in both
// converter modes. Also the Control slot that chooses the mode.
#include "AudioTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace audiotest;

std::int32_t Control(const Slide& s, std::int32_t a, std::int32_t b, std::int32_t c)
{
    return s.get()->lpVtbl->Control(s.get(), a, b, c);
}

TEST(AudioSlideControl, ChoosesTheConverterBeforeTheFirstReadOrSeek)
{
    Slide slide(48000, 2);
    EXPECT_EQ(Control(slide, SD_AUDIO_CONTROL_CONVERTER, SD_CONVERTER_LINEAR, 0), 1);
    EXPECT_EQ(Control(slide, SD_AUDIO_CONTROL_CONVERTER, SD_CONVERTER_BANDLIMITED, 0), 1);
    EXPECT_EQ(Control(slide, SD_AUDIO_CONTROL_CONVERTER, 2, 0), 0);
    EXPECT_EQ(Control(slide, SD_AUDIO_CONTROL_CONVERTER, -1, 0), 0);
    EXPECT_EQ(Control(slide, SD_AUDIO_CONTROL_CONVERTER, SD_CONVERTER_LINEAR, 1), 0);
    EXPECT_EQ(Control(slide, 0, SD_CONVERTER_LINEAR, 0), 0);
    EXPECT_EQ(Control(slide, 7, 0, 0), 0);
    slide.Read(4);
    EXPECT_EQ(Control(slide, SD_AUDIO_CONTROL_CONVERTER, SD_CONVERTER_LINEAR, 0), 0);

    Slide sought(48000, 2);
    SDSeek(sought.get(), 0.5);
    EXPECT_EQ(Control(sought, SD_AUDIO_CONTROL_CONVERTER, SD_CONVERTER_LINEAR, 0), 0);
}

// In linear mode a mono source doubled in rate is every source sample with
// the truncated mean between each pair; the default filters it instead.
TEST(AudioSlideControl, LinearModeInterpolatesOnTheGrid)
{
    const std::int32_t id = fake::AddAudioFile(u"low.wav", File(8000, 1, 1.0));
    const Samples source = FileSamples(id, 0, 101);
    for (bool linear : {true, false}) {
        Slide slide(16000, 1);
        if (linear) {
            ASSERT_EQ(Control(slide, SD_AUDIO_CONTROL_CONVERTER, SD_CONVERTER_LINEAR, 0), 1);
        }
        ASSERT_EQ(slide.Add(u"low.wav", Source(0.0)), 1);
        const Samples out = slide.Read(200);
        int interpolated = 0;
        for (std::size_t j = 0; j < 100; ++j) {
            const int mean = source[j] + (source[j + 1] - source[j]) / 2;
            interpolated += out[2 * j] == source[j] && out[2 * j + 1] == mean;
        }
        EXPECT_EQ(interpolated, linear ? 100 : 0) << (linear ? "linear" : "band-limited");
    }
}

// Scripted once per test: a file scripted again gets other samples.
void AddFiles()
{
    fake::AddAudioFile(u"44k.wav", File(44100, 2, 3.0));
    fake::AddAudioFile(u"22k-mono.wav", File(22050, 1, 3.0));
    fake::AddAudioFile(u"48k.wav", File(48000, 2, 3.0));
}

void BuildTimeline(Slide& slide, bool linear)
{
    if (linear) {
        ASSERT_EQ(Control(slide, SD_AUDIO_CONTROL_CONVERTER, SD_CONVERTER_LINEAR, 0), 1);
    }
    ASSERT_EQ(slide.Add(u"44k.wav", Source(0.0, 0.0, 0.3, 1.0)), 1);
    ASSERT_EQ(slide.Add(u"22k-mono.wav", Source(0.25, 0.0, 0.0, 0.5, 60)), 1);
    ASSERT_EQ(slide.Add(u"48k.wav", Source(0.4, 0.9, 1.0, 1.3)), 1);  // 0.3 s over 0.5 s
    ASSERT_EQ(slide.Add(u"44k.wav", Source(0.6, 0.8, 0.0, 0.7)), 1);  // 0.7 s over 0.2 s
    ASSERT_EQ(slide.Add(u"48k.wav", Source(0.1, 0.0, 2.0, 2.3)), 1);  // no conversion
}

std::vector<bool> Modes()
{
    return {false, true};
}

TEST(AudioSlideGrid, ReadSizesDoNotChangeTheStream)
{
    AddFiles();
    for (bool linear : Modes()) {
        Slide whole(48000, 2);
        BuildTimeline(whole, linear);
        const Samples expected = whole.ReadToEnd(8192);
        ASSERT_EQ(expected.size(), 2u * 48000 * 9 / 10);
        for (std::int32_t block : {4096, 1000, 7, 2}) {
            Slide slide(48000, 2);
            BuildTimeline(slide, linear);
            EXPECT_EQ(slide.ReadToEnd(block), expected) << "blocks of " << block << (linear ? ", linear" : "");
        }
    }
}

TEST(AudioSlideGrid, ASeekDeliversWhatAContinuousReadDelivers)
{
    AddFiles();
    for (bool linear : Modes()) {
        Slide whole(48000, 2);
        BuildTimeline(whole, linear);
        const Samples expected = whole.ReadToEnd(4096);
        Slide slide(48000, 2);
        BuildTimeline(slide, linear);
        slide.Read(4800);
        for (double t : {0.5, 0.05, 0.31, 0.7, 0.25, 0.4, 0.123457, 0.0, 0.65, 0.89}) {
            const std::int64_t frame = static_cast<std::int64_t>(t * 48000 + 0.5);
            EXPECT_DOUBLE_EQ(SDSeek(slide.get(), t), frame / 48000.0);
            const Samples got = slide.Read(2400);
            const auto from = expected.begin() + 2 * frame;
            const auto count = std::min<std::ptrdiff_t>(2400, expected.end() - from);
            EXPECT_EQ(got, Samples(from, from + count)) << "seek to " << t << (linear ? ", linear" : "");
        }
    }
}

} // namespace
