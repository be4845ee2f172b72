// The video timeline: clips placed by start frame, shown one at a time, with
// a black frame wherever no clip covers the position. Where clips overlap,
// the one that starts later is shown from its start frame on. The host holds it as
// the handle of SDVideoCreate and reads it through its VideoDecoder slots.
// Positions are output frames; seconds appear only in SeekTime, which seeks
// to the frame its time lands on. The slide owns its clips and its black
// frame; frames it hands out stay owned by it (or by the clip's decoder).
// One thread at a time; nothing throws, failures are the values documented
// below.
#ifndef QM_VIDEO_VIDEOSLIDE_H
#define QM_VIDEO_VIDEOSLIDE_H

#include "Frame.h"
#include "video/ThreadPolicy.h"
#include "video/VideoClip.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace qm {

class VideoSlide final : public VideoDecoder {
public:
    // The position of the next change of clip when no clip starts or ends
    // after the current position.
    static constexpr std::int32_t kNoChange = std::numeric_limits<std::int32_t>::max();

    // Copies the format. Allocates nothing else until the first positioning
    // call.
    explicit VideoSlide(const VideoOutputFormat& format) noexcept;
    ~VideoSlide();
    VideoSlide(const VideoSlide&) = delete;
    VideoSlide& operator=(const VideoSlide&) = delete;

    // Adds a source before the first positioning call (path and record are
    // copied). Returns SD_SOURCE_ADDED, or SD_SOURCE_REFUSED: after the
    // first positioning call or Close, a null path or record, a failed
    // frame-rate query (logged), an allocation failure, a clip without
    // frames, or one whose frame count or end frame does not fit (logged).
    std::int32_t AddVideoSource(const SDChar16* path, const VideoSourceParams* params) noexcept;

    void* Destroy(std::uint32_t flags) noexcept override;
    // Releases the black frame and stops stepping; the clips stay. A second
    // call does nothing.
    void Close() noexcept override;
    // SD_CONTROL_READ_AHEAD (see the public header); 0 for every other
    // request.
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept override;
    const VideoInfo* GetVideoInfo() noexcept override;
    const SDBitmapInfoHeader* CurrentFrame() noexcept override;
    // SeekFrame of the frame t seconds from the timeline's start lands on;
    // negative counts as 0, NaN moves nothing. Returns t, the end of the
    // timeline when t lies past it, or the current position's time for NaN.
    double SeekTime(double seconds, std::int32_t flag) noexcept override;
    // Moves to frame n (negative counts as 0, past the end to the end) and
    // returns the frame reached.
    std::int32_t SeekFrame(std::int32_t frame, std::int32_t flag) noexcept override;
    // The frame of the clip shown at the position, or the black frame where
    // no clip covers it (null after Close, or when the black frame could not
    // be allocated).
    const SDBitmapInfoHeader* GetFrame() noexcept override;
    std::int32_t GetFrameIndex() noexcept override;
    // Steps one frame and shows there exactly what SeekFrame of that frame
    // shows; -1 at the end of the timeline, after Close, or when the frame
    // rate cannot count frames. With the read-ahead on, opens the clip
    // shown next at most ThreadPolicy::kOpenAheadFrames away, once the clip
    // shown has let go of its decoder (on the frame before at the latest).
    std::int32_t NextFrame() noexcept override;

private:
    // A clip and its place on the timeline in output frames.
    struct Entry {
        std::unique_ptr<VideoClip> clip;
        std::int32_t first = 0;  // its start frame
        std::int32_t end = 0;    // the frame after its last
    };

    double Rate() const noexcept { return format_.FrameRate; }
    bool CountsFrames() const noexcept;
    bool Insert(Entry entry) noexcept;
    void Start() noexcept;
    // The clip shown at a frame, and the next frame at which that changes.
    struct Cover {
        std::ptrdiff_t shown = -1;
        std::int32_t changeAt = kNoChange;
    };
    Cover CoverAt(std::int32_t frame) const noexcept;
    std::ptrdiff_t Locate(std::int32_t frame) noexcept;
    void MakeCurrent(std::ptrdiff_t index) noexcept;
    void OpenNextAhead() noexcept;

    // The host's format, its FrameRate filled in from the first source when
    // it was left 0: the one place the slide reads the rate from.
    VideoOutputFormat format_;
    VideoInfo info_{};
    ThreadPolicy policy_;                  // the clips hold it: declared before them, it outlives them
    std::vector<Entry> clips_;             // ordered by start frame; equal starts in the order added
    FrameBuffer blackFrame_;
    std::ptrdiff_t current_ = -1;          // the clip shown; -1 for the black frame
    std::int32_t position_ = 0;
    std::int32_t changeAt_ = kNoChange;    // the next frame at which a clip starts or ends
    std::ptrdiff_t openedAhead_ = -1;      // the clip OpenNextAhead opened; -1 for none
    bool started_ = false;
    bool closed_ = false;
};

} // namespace qm

#endif // QM_VIDEO_VIDEOSLIDE_H
