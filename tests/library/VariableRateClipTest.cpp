// Variable-rate sources through the whole library: at the source's nominal
// rate and at others, every output frame shows the last source frame that
// FFmpeg's decode stamps at or before the frame's time (1 ms tolerance),
// the frames naming themselves (make_media.sh's vfr_*, whose timestamps lie
// on their nominal grid).
#include "DecoderSupport.h"
#include "PictureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace dmtest;

namespace {

constexpr double kTolerance = 0.001;

struct SlideCloser {
    void operator()(SDVideoDecoder* h) const { SDVideoDestroy(h); }
};

struct ClipCase {
    const char* file;
    double outputRate;
};

class VariableRateClip : public testing::TestWithParam<ClipCase> {};

TEST_P(VariableRateClip, EveryOutputFrameShowsTheFrameDue)
{
    if (!kFfmpegToolRuns)
        GTEST_SKIP() << "the frames due come from the ffmpeg tool's decode, which runs where the tool does";
    const ClipCase& c = GetParam();
    const std::vector<TimedPlanes> source = FfmpegFrames(MediaUtf8(c.file));
    ASSERT_FALSE(source.empty());
    VideoOutputFormat format{};
    format.Width = 64;
    format.Height = 48;
    format.FrameRate = c.outputRate;
    std::unique_ptr<SDVideoDecoder, SlideCloser> handle(SDVideoCreate(&format));
    ASSERT_TRUE(handle);
    VideoSourceParams params{};
    ASSERT_EQ(SDAddVideoSource(handle.get(), Media(c.file).c_str(), &params), 1) << c.file;
    VideoDecoder* slide = AsVideoDecoder(handle.get());
    const int total = slide->GetVideoInfo()->TotalFrames;
    ASSERT_GT(total, 0);
    ASSERT_EQ(slide->SeekFrame(0, 1), 0);
    std::size_t due = 0;
    int wrong = 0;
    for (int n = 0; n < total; ++n) {
        if (n > 0)
            slide->NextFrame();
        const double t = source[0].seconds + n / c.outputRate;
        while (due + 1 < source.size() && source[due + 1].seconds <= t + kTolerance)
            ++due;
        const int shown = FrameIdentity(slide->GetFrame());
        const int expected = PlanesIdentity(source[due].planes);
        if (shown != expected && ++wrong <= 5)
            ADD_FAILURE() << c.file << " at " << c.outputRate << " fps: frame " << n << " shows " << shown
                          << ", due is " << expected;
    }
    EXPECT_EQ(wrong, 0) << c.file << " of " << total;
}

INSTANTIATE_TEST_SUITE_P(Files, VariableRateClip,
                         testing::Values(ClipCase{"vfr_lost10.mp4", 30}, ClipCase{"vfr_lost10.mp4", 25},
                                         ClipCase{"vfr_lost.mov", 30}, ClipCase{"vfr_lost.mov", 24},
                                         ClipCase{"vfr_rate.mp4", 25}, ClipCase{"vfr_rate.mov", 30},
                                         ClipCase{"vfr_jump.mp4", 30}, ClipCase{"vfr_jump.mov", 50},
                                         ClipCase{"vfr_lost10.mkv", 30}, ClipCase{"vfr_rate.mkv", 25}),
                         [](const testing::TestParamInfo<ClipCase>& p) {
                             return FileTestName(p.param.file) + "_at_" +
                                    std::to_string(static_cast<int>(p.param.outputRate));
                         });

} // namespace
