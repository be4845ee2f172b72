// Variable-rate sources through the whole library: at the source's nominal
// rate and at others, every output frame shows the last source frame that
// FFmpeg's decode stamps at or before the frame's time (1 ms tolerance),
// the frames naming themselves (make_media.sh's vfr_*, whose timestamps lie
// on their nominal grid), stepped and sought in random order.
#include "DecoderSupport.h"
#include "PictureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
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

using SlidePtr = std::unique_ptr<SDVideoDecoder, SlideCloser>;

// The identity of the source frame due at each of total output frames:
// the last one FFmpeg's decode stamps at or before the frame's time.
std::vector<int> FramesDue(const ClipCase& c, int total)
{
    const std::vector<TimedPlanes> source = FfmpegFrames(MediaUtf8(c.file));
    std::vector<int> due;
    std::size_t k = 0;
    for (int n = 0; n < total && !source.empty(); ++n) {
        const double t = source[0].seconds + n / c.outputRate;
        while (k + 1 < source.size() && source[k + 1].seconds <= t + kTolerance)
            ++k;
        due.push_back(PlanesIdentity(source[k].planes));
    }
    return due;
}

// A slide of the one file at the output rate, and the frame due at each of
// its output frames.
class VariableRateClip : public testing::TestWithParam<ClipCase> {
protected:
    void SetUp() override
    {
        if (!kFfmpegToolRuns)
            GTEST_SKIP() << "the frames due come from the ffmpeg tool's decode, which runs where the tool does";
        const ClipCase& c = GetParam();
        VideoOutputFormat format{};
        format.Width = 64;
        format.Height = 48;
        format.FrameRate = c.outputRate;
        handle_.reset(SDVideoCreate(&format));
        ASSERT_TRUE(handle_);
        VideoSourceParams params{};
        ASSERT_EQ(SDAddVideoSource(handle_.get(), Media(c.file).c_str(), &params), 1) << c.file;
        slide_ = AsVideoDecoder(handle_.get());
        const int total = slide_->GetVideoInfo()->TotalFrames;
        ASSERT_GT(total, 0);
        due_ = FramesDue(c, total);
        ASSERT_EQ(static_cast<int>(due_.size()), total);
    }

    // Counts a frame that is not the one due, reporting the first few.
    void Check(int n, const char* how, int& wrong) const
    {
        const int shown = FrameIdentity(slide_->GetFrame());
        const int due = due_[static_cast<std::size_t>(n)];
        if (shown != due && ++wrong <= 5)
            ADD_FAILURE() << GetParam().file << " at " << GetParam().outputRate << " fps, " << how << ": frame " << n
                          << " shows " << shown << ", due is " << due;
    }

    SlidePtr handle_;
    VideoDecoder* slide_ = nullptr;
    std::vector<int> due_;
};

TEST_P(VariableRateClip, EveryOutputFrameShowsTheFrameDue)
{
    const int total = static_cast<int>(due_.size());
    ASSERT_EQ(slide_->SeekFrame(0, 1), 0);
    int wrong = 0;
    for (int n = 0; n < total; ++n) {
        if (n > 0)
            slide_->NextFrame();
        Check(n, "stepping", wrong);
    }
    EXPECT_EQ(wrong, 0) << GetParam().file << " of " << total;
}

TEST_P(VariableRateClip, EverySeekShowsTheFrameDue)
{
    const int total = static_cast<int>(due_.size());
    std::vector<int> order(static_cast<std::size_t>(total));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    int wrong = 0;
    for (int n : order) {
        ASSERT_EQ(slide_->SeekFrame(n, 1), n) << GetParam().file;
        Check(n, "seeking", wrong);
    }
    EXPECT_EQ(wrong, 0) << GetParam().file << " of " << total;
}

INSTANTIATE_TEST_SUITE_P(Files, VariableRateClip,
                         testing::Values(ClipCase{"vfr_lost10.mp4", 30}, ClipCase{"vfr_lost10.mp4", 25},
                                         ClipCase{"vfr_lost.mov", 30}, ClipCase{"vfr_lost.mov", 24},
                                         ClipCase{"vfr_rate.mp4", 25}, ClipCase{"vfr_rate.mov", 30},
                                         ClipCase{"vfr_jump.mp4", 30}, ClipCase{"vfr_jump.mov", 50},
                                         ClipCase{"vfr_lost10.mkv", 30}, ClipCase{"vfr_rate.mkv", 25},
                                         ClipCase{"vfr_rate12800.mp4", 24}, ClipCase{"vfr_rate12800.mp4", 25},
                                         ClipCase{"vfr_rate12800.mp4", 30}, ClipCase{"vfr_rate12800.mp4", 50},
                                         ClipCase{"vfr_rate12800.mp4", 60}),
                         [](const testing::TestParamInfo<ClipCase>& p) {
                             return FileTestName(p.param.file) + "_at_" +
                                    std::to_string(static_cast<int>(p.param.outputRate));
                         });

} // namespace
