// Seeks that land where stepping does, in containers and codecs where the
// demuxer may land on a picture that refers to pictures before it: every
// frame of 6 s of self-naming frames (make_media.sh's seek_*), stepped, and
// sought in and out of order.
#include "DecoderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace dmtest;

namespace {

class SeekLanding : public testing::TestWithParam<const char*> {};

TEST_P(SeekLanding, EverySeekShowsTheSourcesFrame)
{
    const char* file = GetParam();
    VideoPtr stepper = OpenVideo(Media(file));
    ASSERT_TRUE(stepper);
    // MPEG-4 Part 2 with B-frames in AVI is described a frame short: its
    // first frame is stamped a frame late, its last one not at all.
    const int total = stepper->GetVideoInfo()->TotalFrames;
    ASSERT_GE(total, 149);
    std::vector<int> shown{FrameIdentity(stepper->GetFrame())};
    while (stepper->NextFrame() >= 0)
        shown.push_back(FrameIdentity(stepper->GetFrame()));
    ASSERT_EQ(static_cast<int>(shown.size()), total);
    for (int n = 0; n < total; ++n)
        ASSERT_EQ(shown[static_cast<std::size_t>(n)], n) << file << ": stepping, frame " << n;

    // Random order, then backwards from the end, then long jumps.
    std::vector<int> order(static_cast<std::size_t>(total));
    for (int n = 0; n < total; ++n)
        order[static_cast<std::size_t>(n)] = n;
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (int n = total - 1; n >= 0; n -= 7)
        order.push_back(n);
    for (int n : {140, 10, 120, 60, total - 1, 0, 100, 75})
        order.push_back(n);
    VideoPtr seeker = OpenVideo(Media(file));
    ASSERT_TRUE(seeker);
    int wrong = 0;
    for (int n : order) {
        ASSERT_EQ(seeker->SeekFrame(n, 0), n) << file;
        const int got = FrameIdentity(seeker->GetFrame());
        if (got != n && ++wrong <= 5)
            ADD_FAILURE() << file << ": a seek to " << n << " shows " << got;
    }
    EXPECT_EQ(wrong, 0) << file << " of " << order.size() << " seeks";
}

INSTANTIATE_TEST_SUITE_P(Files, SeekLanding, testing::ValuesIn(SeekMedia()),
                         [](const testing::TestParamInfo<const char*>& p) { return FileTestName(p.param); });

} // namespace
