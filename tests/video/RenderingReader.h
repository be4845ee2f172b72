// A reader that renders each frame into the next buffer of its own
// FrameRing, as the decoder manager's decoders do: frame n's pixels all hold
// the byte n. It keeps up to keepLimit frames when asked
// (SD_CONTROL_KEEP_FRAMES; 0: it does not know the request).
#ifndef QM_TESTS_VIDEO_RENDERINGREADER_H
#define QM_TESTS_VIDEO_RENDERINGREADER_H

#include <QM_SlideDecoder/QM_Decoder.hpp>
#include <QM_SlideDecoder/QM_SlideDecoder.h>
#include <common/FrameRing.h>

#include <cstdint>
#include <cstring>

namespace videotest {

inline constexpr std::int32_t kWidth = 32;
inline constexpr std::int32_t kHeight = 16;
// Kept within a byte's range so that each index paints a value of its own; with more than 256
// frames, n and n + 256 would look alike and a wrong frame could pass.
inline constexpr std::int32_t kFrames = 120;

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
        // A count above the limit falls through to 0, the answer for an unknown request, and
        // leaves the ring as it was: with a limit of 2, a request for 2 reaches Keep and one for 4
        // is refused.
        if (a == SD_CONTROL_KEEP_FRAMES && b <= keepLimit_)
            return frames_.Keep(static_cast<std::size_t>(b)) ? 1 : 0;
        return 0;
    }
    const VideoInfo* GetVideoInfo() noexcept override { return &info_; }
    const SDBitmapInfoHeader* CurrentFrame() noexcept override { return GetFrame(); }
    double SeekTime(double seconds, std::int32_t flag) noexcept override
    {
        // Truncates to the frame being shown at that time and answers the time of the frame
        // reached: 0.99 s is 24.75, so frame 24 and 0.96 s.
        return SeekFrame(static_cast<std::int32_t>(seconds * info_.FrameRate), flag) / info_.FrameRate;
    }
    std::int32_t SeekFrame(std::int32_t frame, std::int32_t) noexcept override
    {
        index_ = frame < 0 ? 0 : frame >= kFrames ? kFrames - 1 : frame;
        // Cleared even when the index stays the same, so a seek to the frame shown renders it
        // again into the next buffer.
        rendered_ = false;
        return index_;
    }
    const SDBitmapInfoHeader* GetFrame() noexcept override
    {
        // Repeated calls give the same pointer until the reader moves, so the ring advances once
        // per rendering and not once per call.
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
        // At the end nothing changes, so GetFrame still answers the last frame.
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

} // namespace videotest

#endif // QM_TESTS_VIDEO_RENDERINGREADER_H
