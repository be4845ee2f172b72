// The read-ahead over a reader that renders each frame into its own buffer,
// as the decoder manager's decoders do: the host must see every frame as it
// was rendered, whether the reader keeps its frames (and the host is handed
// them) or not (and the read-ahead copies them), while the worker fills the
// queue behind the frame shown.
#include "video/ReadAhead.h"

#include <common/FrameRing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr std::int32_t kWidth = 32;
constexpr std::int32_t kHeight = 16;
constexpr std::int32_t kFrames = 120;

// Frame n's pixels all hold the byte n; each render overwrites the buffer
// the reader's FrameRing gives it. It keeps up to keepLimit frames when
// asked (0: it does not know the request).
class RenderingReader final : public VideoDecoder {
public:
    explicit RenderingReader(std::int32_t keepLimit) : keepLimit_(keepLimit)
    {
        info_.Width = kWidth;
        info_.Height = kHeight;
        info_.FrameRate = 25.0;
        info_.TotalFrames = kFrames;
    }
    void* Destroy(std::uint32_t flags) noexcept override { return DestroyObject(this, flags); }
    void Close() noexcept override {}
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t) noexcept override
    {
        if (a == SD_CONTROL_ANY_THREAD)
            return 1;
        if (a == SD_CONTROL_KEEP_FRAMES && b <= keepLimit_)
            return frames_.Keep(static_cast<std::size_t>(b)) ? 1 : 0;
        return 0;
    }
    const VideoInfo* GetVideoInfo() noexcept override { return &info_; }
    const SDBitmapInfoHeader* CurrentFrame() noexcept override { return GetFrame(); }
    double SeekTime(double seconds, std::int32_t flag) noexcept override
    {
        return SeekFrame(static_cast<std::int32_t>(seconds * info_.FrameRate), flag) / info_.FrameRate;
    }
    std::int32_t SeekFrame(std::int32_t frame, std::int32_t) noexcept override
    {
        index_ = frame < 0 ? 0 : frame >= kFrames ? kFrames - 1 : frame;
        rendered_ = false;
        return index_;
    }
    const SDBitmapInfoHeader* GetFrame() noexcept override
    {
        if (!rendered_) {
            const SDBitmapInfoHeader header = SDYV12Header(kWidth, kHeight);
            frame_ = frames_.Next(sizeof header + header.biSizeImage, sizeof header, 16);
            std::memcpy(frame_, &header, sizeof header);
            std::memset(frame_ + sizeof header, index_, header.biSizeImage);
            rendered_ = true;
        }
        return reinterpret_cast<const SDBitmapInfoHeader*>(frame_);
    }
    std::int32_t GetFrameIndex() noexcept override { return index_; }
    std::int32_t NextFrame() noexcept override
    {
        if (index_ + 1 >= kFrames)
            return -1;
        ++index_;
        rendered_ = false;
        return index_;
    }

private:
    std::int32_t keepLimit_;
    VideoInfo info_{};
    qm::FrameRing frames_;
    std::uint8_t* frame_ = nullptr;
    std::int32_t index_ = 0;
    bool rendered_ = false;
};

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
