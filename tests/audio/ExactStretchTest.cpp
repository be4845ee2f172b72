// Stretched clips at their exact speed: output frame K of a clip that plays
// P source frames over Q output frames sits at source frame K * P / Q,
// however long the clip, so it ends within a sample of its played span.
// The source is a ramp whose samples carry their frame index, read through
// linear interpolation, which gives the floor of the position there.
#include "AudioTestSupport.h"

#include "audio/AudioClip.h"
#include "audio/AudioClipSource.h"
#include "audio/RateRatio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>

namespace {

using namespace audiotest;
using qm::AudioClip;

constexpr std::int64_t kRampPeriod = 30000;

std::int16_t Ramp(std::int32_t, std::int64_t index)
{
    return static_cast<std::int16_t>(index % kRampPeriod);
}

Samples ReadAll(AudioClip& clip)
{
    Samples all;
    Samples block(65536);
    for (;;) {
        const std::int32_t n = clip.GetNextSamples(block.data(), static_cast<std::int32_t>(block.size()));
        all.insert(all.end(), block.begin(), block.begin() + n);
        if (n < static_cast<std::int32_t>(block.size()))
            return all;
    }
}

struct StretchCase {
    const char* what;
    std::int32_t sourceRate;
    std::int32_t outputRate;
    double played;  // seconds of the source
    double output;  // seconds on the timeline
};

std::ostream& operator<<(std::ostream& os, const StretchCase& c) { return os << c.what; }

class ExactStretch : public ::testing::TestWithParam<StretchCase> {};

TEST_P(ExactStretch, EveryOutputFrameSitsAtItsExactSourcePosition)
{
    const StretchCase c = GetParam();
    fake::AudioFile file = File(c.sourceRate, 1, c.played + 10.0);
    file.Sample = &Ramp;
    fake::AddAudioFile(u"x.wav", file);
    const auto source =
        qm::DescribeAudioClipSource(u"x.wav", Source(0.0, c.output, 0.0, c.played), Format(c.outputRate, 1));
    ASSERT_NE(source, nullptr);
    AudioClip clip(*source, qm::ConverterMode::Linear);
    const Samples out = ReadAll(clip);
    const auto played = static_cast<std::int64_t>(std::llround(c.played * c.sourceRate));
    const auto frames = static_cast<std::int64_t>(std::llround(c.output * c.outputRate));
    ASSERT_EQ(static_cast<std::int64_t>(out.size()), frames);
    std::int64_t wrong = 0;
    std::int64_t firstWrong = -1;
    for (std::int64_t k = 0; k < frames; ++k) {
        const std::int64_t at = k * played / frames;
        // Between the ramp's last and first value the interpolation blends.
        if (at % kRampPeriod == kRampPeriod - 1)
            continue;
        if (out[static_cast<std::size_t>(k)] != at % kRampPeriod) {
            ++wrong;
            if (firstWrong < 0)
                firstWrong = k;
        }
    }
    EXPECT_EQ(wrong, 0) << "first at output frame " << firstWrong;
    // The last output frame lies within one source frame of the span's end.
    EXPECT_GE((frames - 1) * played / frames, played - 2);
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, ExactStretch,
    ::testing::Values(StretchCase{"600 s sped up 25/24", 8000, 8000, 600.0, 576.0},
                      StretchCase{"600 s slowed 24/25", 8000, 8000, 600.0, 625.0},
                      StretchCase{"600.6 s over 600 s (1001/1000)", 8000, 8000, 600.6, 600.0},
                      StretchCase{"11025 Hz to 8000 Hz sped up 25/24", 11025, 8000, 60.0, 57.6},
                      StretchCase{"an odd span: 10.0001 s over 9.7 s", 8000, 8000, 10.0001, 9.7}));

// A clip whose end lies within half an output sample of its played span's
// end plays its samples one for one, as the clip without an end does.
TEST(ExactStretch, AnEndWithinHalfASampleOfTheSpanIsNotAStretch)
{
    const double ends[] = {0.1 + 60e-6, 0.1 - 60e-6, 0.1 + 2e-6};
    fake::AudioFile file = File(8000, 1, 1.0);
    fake::AddAudioFile(u"x.wav", file);
    const auto plain = qm::DescribeAudioClipSource(u"x.wav", Source(0.0, 0.0, 0.0, 0.1), Format(8000, 1));
    AudioClip reference(*plain);
    const Samples expected = ReadAll(reference);
    ASSERT_EQ(expected.size(), 800u);
    for (const double end : ends) {
        const auto s = qm::DescribeAudioClipSource(u"x.wav", Source(0.0, end, 0.0, 0.1), Format(8000, 1));
        AudioClip clip(*s);
        EXPECT_EQ(ReadAll(clip), expected) << end;
        EXPECT_FALSE(clip.HasConverter()) << end;
    }
}

TEST(RateRatio, ReducesWhatFitsAndApproximatesWhatDoesNot)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int64_t num, den;
    };
    const Case exact[] = {{4804800, 4800000}, {28800000, 27648000}, {661500, 460800}, {kMax, kMax - 1}};
    const qm::RateRatio reduced[] = {{1001, 1000}, {25, 24}, {735, 512}, {kMax, kMax - 1}};
    for (std::size_t i = 0; i < std::size(exact); ++i) {
        const qm::RateRatio r = qm::NearestInt32Ratio(exact[i].num, exact[i].den);
        EXPECT_EQ(r.in, reduced[i].in) << i;
        EXPECT_EQ(r.out, reduced[i].out) << i;
    }
    // Coprime terms beyond int32: the nearest fraction that fits, off by
    // far less than a sample over any clip an int32 of frames can hold.
    const Case wide[] = {{(std::int64_t{1} << 33) + 1, std::int64_t{1} << 32},
                         {6000000001, 5760000000},
                         {(std::int64_t{1} << 40) + 1, (std::int64_t{1} << 39) + 7},
                         {3000000019, 97}};
    for (const Case& c : wide) {
        const qm::RateRatio r = qm::NearestInt32Ratio(c.num, c.den);
        EXPECT_GT(r.in, 0) << c.num << "/" << c.den;
        EXPECT_GT(r.out, 0) << c.num << "/" << c.den;
        EXPECT_LE(r.in, kMax);
        EXPECT_LE(r.out, kMax);
        const long double want = static_cast<long double>(c.num) / c.den;
        const long double got = static_cast<long double>(r.in) / r.out;
        EXPECT_LT(std::fabs(got / want - 1.0L), 1e-9L) << c.num << "/" << c.den << " as " << r.in << "/" << r.out;
    }
}

} // namespace
