// The read-ahead over a reader that renders each frame into its own buffer,
// as the decoder manager's decoders do: the host must see every frame as it
// was rendered, whether the reader keeps its frames (and the host is handed
// them) or not (and the read-ahead copies them), while the worker fills the
// queue behind the frame shown.
#include "RenderingReader.h"
#include "video/ReadAhead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using videotest::kFrames;
using videotest::RenderingReader;

// Whether every pixel of the frame shown holds its index.
bool ShowsItsIndex(VideoDecoder& reader)
{
    const SDBitmapInfoHeader* frame = reader.GetFrame();
    if (frame == nullptr)
        return false;
    const std::uint8_t* pixels = SDFramePixels(frame);
    for (std::uint32_t i = 0; i < frame->biSizeImage; ++i)
        if (pixels[i] != static_cast<std::uint8_t>(reader.GetFrameIndex()))
            return false;
    return true;
}

TEST(ReadAheadFrames, EachFrameShownIsTheOneRenderedWhileTheWorkerReadsOn)
{
    struct Case {
        std::int32_t keepLimit, depth, laterDepth;
    };
    const Case cases[] = {
        // Copied.
        {0, 1, 4},
        {0, 3, 1},
        {0, SD_READ_AHEAD_MAX_FRAMES, 1},
        // Handed over, the reader keeping more when the depth grows.
        {SD_READ_AHEAD_MAX_FRAMES, 1, 4},
        {SD_READ_AHEAD_MAX_FRAMES, 3, SD_READ_AHEAD_MAX_FRAMES},
        {SD_READ_AHEAD_MAX_FRAMES, SD_READ_AHEAD_MAX_FRAMES, 1},
        // Handed over, then copied: the reader will not keep the new depth,
        // and the frames it keeps for the old one are queued.
        {2, 1, SD_READ_AHEAD_MAX_FRAMES},
        {3, 3, 4},
    };
    for (const Case& c : cases) {
        RenderingReader reader(c.keepLimit);
        std::unique_ptr<qm::ReadAhead> ahead = qm::ReadAhead::Wrap(&reader, c.depth);
        ASSERT_NE(ahead, nullptr);
        ASSERT_EQ(ahead->SeekFrame(0, 1), 0);
        for (std::int32_t n = 0; n < kFrames; ++n) {
            // Time for the worker to fill the queue, and to overwrite
            // whatever it may.
            if (n % 8 == 0 || n == kFrames / 3 + 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_TRUE(ShowsItsIndex(*ahead))
                << "frame " << n << ", keeps " << c.keepLimit << ", depth " << c.depth << " then " << c.laterDepth;
            if (n == kFrames / 3)
                ahead->SetDepth(c.laterDepth);
            if (n == 2 * kFrames / 3) {
                ASSERT_EQ(ahead->SeekFrame(n, 1), n);
            }
            EXPECT_EQ(ahead->NextFrame(), n + 1 < kFrames ? n + 1 : -1);
        }
    }
}

} // namespace
