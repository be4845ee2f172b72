// The video timeline: clips placed by start time, shown one at a time, with
// a black frame wherever no clip covers the position. The host holds it as
// the handle of SDVideoCreate and reads it through its VideoDecoder slots.
// The slide owns its clips and its black frame; frames it hands out stay
// owned by it (or by the clip's decoder). One thread at a time; nothing
// throws, failures are the values documented below.
#ifndef QM_VIDEOSLIDE_H
#define QM_VIDEOSLIDE_H

#include "Frame.h"
#include "video/VideoClip.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

class VideoSlide final : public VideoDecoder {
public:
    // Copies the format. Allocates nothing else until the first positioning
    // call.
    explicit VideoSlide(const VideoOutputFormat& format) noexcept;
    ~VideoSlide();

    // Adds a source before the first positioning call (path and record are
    // copied). Returns 1 when added, 0 when refused: after the first
    // positioning call or Close, a null path or record, a failed frame-rate
    // query (logged), an allocation failure, or a clip without frames.
    std::int32_t AddVideoSource(const SDChar16* path, const VideoSourceParams* params) noexcept;

    void* Destroy(std::uint32_t flags) noexcept override;
    // Releases the black frame and stops stepping; the clips stay. A second
    // call does nothing.
    void Close() noexcept override;
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept override;
    const VideoInfo* GetVideoInfo() noexcept override;
    const SDBitmapInfoHeader* CurrentFrame() noexcept override;
    // Seconds from the timeline's start; negative counts as 0, NaN moves
    // nothing. Returns the time of the position reached.
    double SeekTime(double seconds, std::int32_t flag) noexcept override;
    std::int32_t SeekFrame(std::int32_t frame, std::int32_t flag) noexcept override;
    // The current clip's frame, or the black frame where no clip covers the
    // position (null after Close, or when the black frame could not be
    // allocated).
    const SDBitmapInfoHeader* GetFrame() noexcept override;
    std::int32_t GetFrameIndex() noexcept override;
    // Steps one frame; -1 at the end of the timeline, after Close, or when
    // the frame rate cannot count frames.
    std::int32_t NextFrame() noexcept override;

private:
    using Clip = VideoClip;

    void Start() noexcept;
    bool CountsFrames() const noexcept;
    std::int32_t StartFrame(const Clip& clip) const noexcept;
    std::int32_t SwitchFrameAfter(std::ptrdiff_t index) const noexcept;
    void MakeCurrent(Clip* clip) noexcept;
    void SwitchClip(std::int32_t next) noexcept;
    bool InsertClip(Clip* clip) noexcept;

    bool Started = false;
    bool Closed = false;
    std::int32_t Position = 0;
    std::int32_t NextSwitch = INT32_MAX;
    std::ptrdiff_t CurrentIndex = -1;  // -1 before the first clip
    VideoInfo Info{};
    std::vector<Clip*> Clips;          // owned, ordered by start
    Clip* Current = nullptr;
    VideoOutputFormat Format;
    qm::FrameBuffer BlackFrame;
};

#endif // QM_VIDEOSLIDE_H
