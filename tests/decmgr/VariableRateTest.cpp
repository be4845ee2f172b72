// Variable frame rates: a video is put on the grid of its nominal rate,
// where grid frame n shows the last source frame whose timestamp is at or
// before n / rate (within 1 ms), the timestamps FFmpeg decodes the file
// with deciding which frame is due; seeking lands where stepping does.
#include "DecoderSupport.h"
#include "PictureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace dmtest;

namespace {

constexpr double kTolerance = 0.001;

struct RateCase {
    const char* file;
    double rate; // the nominal rate: the one the frames were captured at
};

class VariableRate : public testing::TestWithParam<RateCase> {};

// The identities the decoder shows at each frame, by stepping.
std::vector<int> Stepped(VideoDecoder& decoder)
{
    std::vector<int> shown{FrameIdentity(decoder.GetFrame())};
    while (decoder.NextFrame() >= 0)
        shown.push_back(FrameIdentity(decoder.GetFrame()));
    return shown;
}

TEST_P(VariableRate, EveryFrameShowsTheSourceFrameDueAtItsTime)
{
    const RateCase& c = GetParam();
    const std::vector<TimedPlanes> source = FfmpegFrames(MediaUtf8(c.file));
    ASSERT_FALSE(source.empty());
    VideoPtr decoder = OpenVideo(Media(c.file));
    ASSERT_TRUE(decoder);
    const VideoInfo& info = *decoder->GetVideoInfo();
    EXPECT_DOUBLE_EQ(info.FrameRate, c.rate);
    const std::vector<int> shown = Stepped(*decoder);
    ASSERT_EQ(static_cast<int>(shown.size()), info.TotalFrames);
    std::size_t due = 0;
    int wrong = 0;
    std::vector<bool> seen(source.size(), false);
    for (std::size_t n = 0; n < shown.size(); ++n) {
        const double t = source[0].seconds + static_cast<double>(n) / c.rate;
        while (due + 1 < source.size() && source[due + 1].seconds <= t + kTolerance)
            ++due;
        const int expected = PlanesIdentity(source[due].planes);
        seen[due] = true;
        if (shown[n] != expected && ++wrong <= 5)
            ADD_FAILURE() << c.file << ": frame " << n << " shows " << shown[n] << ", due is " << expected;
    }
    EXPECT_EQ(wrong, 0) << c.file << " of " << shown.size();
    // A source on its nominal grid loses no frame.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << c.file;
}

TEST_P(VariableRate, SeekingInAnyOrderShowsWhatSteppingShows)
{
    const RateCase& c = GetParam();
    VideoPtr stepper = OpenVideo(Media(c.file));
    ASSERT_TRUE(stepper);
    const std::vector<int> shown = Stepped(*stepper);
    std::vector<int> order(shown.size());
    for (std::size_t n = 0; n < order.size(); ++n)
        order[n] = static_cast<int>(n);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    VideoPtr seeker = OpenVideo(Media(c.file));
    ASSERT_TRUE(seeker);
    for (int n : order) {
        ASSERT_EQ(seeker->SeekFrame(n, 0), n) << c.file;
        EXPECT_EQ(FrameIdentity(seeker->GetFrame()), shown[static_cast<std::size_t>(n)]) << c.file << " at " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, VariableRate,
                         testing::Values(RateCase{"vfr_lost10.mp4", 30}, RateCase{"vfr_lost10.mov", 30},
                                         RateCase{"vfr_lost10.mkv", 30}, RateCase{"vfr_lost.mp4", 30},
                                         RateCase{"vfr_lost.mov", 30}, RateCase{"vfr_lost.mkv", 30},
                                         RateCase{"vfr_rate.mp4", 50}, RateCase{"vfr_rate.mov", 50},
                                         RateCase{"vfr_rate.mkv", 50}, RateCase{"vfr_jump.mp4", 30},
                                         RateCase{"vfr_jump.mov", 30}, RateCase{"vfr_jump.mkv", 30}),
                         [](const testing::TestParamInfo<RateCase>& p) {
                             std::string name = p.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

} // namespace
