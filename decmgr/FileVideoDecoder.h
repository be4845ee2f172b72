// The video decoder the manager hands out: one video stream of a file as
// frames of a 40-byte bitmap header followed by tightly packed planar YV12,
// upright, in square pixels, in BT.601 limited-range colours, deinterlaced
// and opaque (PictureConverter, Deinterlacer), on the nominal frame grid:
// frame n shows the last source frame whose timestamp is at or before
// n / FrameRate (less a tolerance of the smaller of 1 ms and a tenth of a
// frame), time counting from the file's start (its earliest audio or video
// stream); before the stream's first frame, that frame is shown.
// Variable-rate sources are so repeated or thinned to the nominal rate
// (FFmpeg's r_frame_rate, the grid the timestamps lie on, not the average). A
// still image (a picture file) has no length of its own: it is described
// with SD_CAPS_NO_LENGTH and shows its one picture at every frame.
#ifndef QM_DECMGR_FILEVIDEODECODER_H
#define QM_DECMGR_FILEVIDEODECODER_H

#include "MediaSource.h"
#include "PictureConverter.h"

#include <common/FrameRing.h>

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace decmgr {

class FileVideoDecoder final : public VideoDecoder {
public:
    // Opens the stream and decodes its first frame; null (logged) when the
    // file or the stream cannot be read. The decoder starts at frame 0. The
    // caller owns the result and releases it with Destroy(1).
    static FileVideoDecoder* Create(const std::string& path, const SDChar16* widePath,
                                    const OpenRequest& request) noexcept;

    void* Destroy(std::uint32_t flags) noexcept override;
    void Close() noexcept override;
    // SD_CONTROL_ANY_THREAD: 1, nothing here is tied to a thread.
    // SD_CONTROL_KEEP_FRAMES: 1, and from then on each frame stays valid
    // while the next b are rendered (b from 1 to SD_READ_AHEAD_MAX_FRAMES);
    // 0 out of memory. 0 for every other request.
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept override;
    const VideoInfo* GetVideoInfo() noexcept override { return &info_; }
    const SDBitmapInfoHeader* CurrentFrame() noexcept override { return GetFrame(); }
    // Moves to frame trunc(t * FrameRate + 0.5) and returns its time.
    double SeekTime(double seconds, std::int32_t flag) noexcept override;
    // Moves to frame n, held to the stream (0 to TotalFrames - 1; for a
    // source without a length, up to its last frame), and returns the index
    // reached; -1 once closed.
    std::int32_t SeekFrame(std::int32_t frame, std::int32_t flag) noexcept override;
    // Valid until the next SeekTime, SeekFrame, NextFrame or Close; null
    // once closed.
    const SDBitmapInfoHeader* GetFrame() noexcept override;
    std::int32_t GetFrameIndex() noexcept override { return index_; }
    // -1 at the last frame (TotalFrames - 1, or the last decoded frame of a
    // source without a length) and once closed.
    std::int32_t NextFrame() noexcept override;

    // What the source's pictures are and what the decoder does to them.
    const PictureFacts& Picture() const noexcept { return picture_.Facts(); }
    bool Still() const noexcept { return still_; }
    bool Deinterlacing() const noexcept { return deinterlacing_; }
    AVFieldOrder FieldOrder() const noexcept { return fieldOrder_; }
    const VideoInfo& Info() const noexcept { return info_; }
    const char* CodecName() const noexcept { return codecName_; }

private:
    FileVideoDecoder() = default;
    ~FileVideoDecoder();
    template <class T>
    friend void* ::DestroyObject(T* self, std::uint32_t flags) noexcept;
    friend FileVideoDecoder* StartNew<FileVideoDecoder>(const std::string&, const SDChar16*, const OpenRequest&) noexcept;

    bool Start(const std::string& path, const SDChar16* widePath, const OpenRequest& request) noexcept;
    bool Restart() noexcept;
    bool SeekByTimestamp(std::int32_t target) noexcept;
    bool FetchNext() noexcept;
    void TakeNext() noexcept;
    void AdvanceTo(std::int32_t target) noexcept;
    std::int64_t SlotOf(const AVFrame* frame) const noexcept;
    std::int32_t LastIndex() const noexcept;
    bool FillInfo() noexcept;
    void SetLength(std::int64_t end) noexcept;
    // The delivered size and what is done to the pictures, from the first
    // decoded frame.
    bool DescribePicture() noexcept;
    // The next buffer of frames_, its header filled in; null out of memory.
    std::uint8_t* NextBuffer() noexcept;
    // Takes the first buffer, so that a decoder without one is refused.
    bool AllocateFrame() noexcept;
    bool Render() noexcept;

    SourceName name_;
    std::unique_ptr<MediaSource> source_;
    AVRational frameRate_{0, 1};
    AVFrame* shown_ = nullptr; // the source frame of the current index
    AVFrame* next_ = nullptr;  // the one after it, decoded ahead
    bool hasNext_ = false;
    std::int64_t shownSlot_ = 0;
    std::int64_t nextSlot_ = 0;
    std::int32_t index_ = 0;
    std::int64_t origin_ = AV_NOPTS_VALUE; // timestamp of frame 0: the file's start
    bool exactTimestamps_ = false;
    bool rendered_ = false; // frame_ holds shown_
    bool still_ = false;
    bool deinterlacing_ = false;
    AVFieldOrder fieldOrder_ = AV_FIELD_UNKNOWN;
    const char* codecName_ = "";
    PictureConverter picture_;
    bool describeOnly_ = false; // nothing decoded ahead
    qm::FrameRing frames_;          // what the frames are rendered into
    std::uint8_t* frame_ = nullptr; // the frame rendered last, inside frames_
    VideoInfo info_{};
};

} // namespace decmgr

#endif
