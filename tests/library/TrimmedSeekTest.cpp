// A clip trimmed into the middle of a source, through the whole library:
// its first frame comes from a seek, so every frame it shows, stepped and
// sought in any order, is the source's own frame at its time, in the
// codecs and containers where a demuxer can land on a picture that refers
// to pictures before it (make_media.sh's seek_*).
#include "DecoderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace dmtest;

namespace {

struct SlideCloser {
    void operator()(SDVideoDecoder* h) const { SDVideoDestroy(h); }
};

class TrimmedClip : public testing::TestWithParam<const char*> {};

// 25 fps frames from 3 s on: output frame n shows source frame 75 + n.
TEST_P(TrimmedClip, ShowsTheSourcesFramesFromItsTrim)
{
    const char* file = GetParam();
    VideoOutputFormat format{};
    format.Width = 64;
    format.Height = 48;
    format.FrameRate = 25.0;
    std::unique_ptr<SDVideoDecoder, SlideCloser> handle(SDVideoCreate(&format));
    ASSERT_TRUE(handle);
    VideoSourceParams params{};
    params.dTrimFrom = 3.0;
    ASSERT_EQ(SDAddVideoSource(handle.get(), Media(file).c_str(), &params), 1) << file;
    VideoDecoder* slide = AsVideoDecoder(handle.get());
    const int total = slide->GetVideoInfo()->TotalFrames;
    ASSERT_GE(total, 74) << file;
    ASSERT_EQ(slide->SeekFrame(0, 1), 0);
    EXPECT_EQ(FrameIdentity(slide->GetFrame()), 75) << file << ": stepping, frame 0";
    for (int n = 1; n < total; ++n) {
        slide->NextFrame();
        EXPECT_EQ(FrameIdentity(slide->GetFrame()), 75 + n) << file << ": stepping, frame " << n;
    }
    std::vector<int> order(static_cast<std::size_t>(total));
    for (int n = 0; n < total; ++n)
        order[static_cast<std::size_t>(n)] = n;
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (int n : order) {
        ASSERT_EQ(slide->SeekFrame(n, 1), n) << file;
        EXPECT_EQ(FrameIdentity(slide->GetFrame()), 75 + n) << file << ": a seek to " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TrimmedClip, testing::ValuesIn(SeekMedia()),
                         [](const testing::TestParamInfo<const char*>& p) { return FileTestName(p.param); });

} // namespace
