// One video source file on the video timeline, delivered at the output frame
// rate as a VideoDecoder. The slide creates it, steps and seeks it, and
// destroys it; nothing else holds it. The clip owns its copies of the path
// and of its source record, what it needs of the output format, its decoder
// and its processing object. Positions inside the clip are output frames
// from the clip's start; the reader is positioned by source frame. One
// thread at a time; nothing throws, failures are the values documented
// below.
#ifndef QM_VIDEO_VIDEOCLIP_H
#define QM_VIDEO_VIDEOCLIP_H

#include "WideString.h"
#include "video/ProcessingLanes.h"
#include "video/ReadAhead.h"

#include <QM_SlideDecoder/QM_DataProcess.h>
#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdint>
#include <memory>
#include <thread>

namespace qm {

// A decoder of the decoder manager and a processing object of the
// processing library each go back through their own library, after Close.
struct VideoDecoderCloser {
    void operator()(VideoDecoder* decoder) const noexcept;
};
struct VideoProcessorCloser {
    void operator()(VideoDecoder* processor) const noexcept;
};
using VideoDecoderPtr = std::unique_ptr<VideoDecoder, VideoDecoderCloser>;
using VideoProcessorPtr = std::unique_ptr<VideoDecoder, VideoProcessorCloser>;

// The overlay settings of the output format. The processing object reads
// the data and the rectangle by address while it lives.
struct VideoOverlay {
    std::int32_t mode = 0;
    std::uint8_t data[sizeof(VideoOutputFormat::OverlayData)] = {};
    std::int32_t rect[4] = {};
    std::int32_t param = 0;
};

class VideoClip final : public VideoDecoder {
public:
    // Source frames NextFrame steps over one by one before it seeks instead.
    static constexpr std::int64_t kMaxSteppedSourceFrames = 64;

    // Copies the path, the record and what the clip needs of the format,
    // asks the decoder manager to describe the file (with the record's
    // DecMod) and works out the clip's lengths. Returns null when the clip
    // or one of its copies cannot be allocated. A file that cannot be
    // described or has no frames, and a clip whose length in output frames
    // or played span in source frames is more than an int32 counts (logged),
    // yield a clip whose GetVideoInfo()->TotalFrames is 0; the slide
    // refuses it.
    static std::unique_ptr<VideoClip> New(const VideoSourceParams& params, const SDChar16* path,
                                          const VideoOutputFormat& format) noexcept;

    ~VideoClip();
    VideoClip(const VideoClip&) = delete;
    VideoClip& operator=(const VideoClip&) = delete;

    void* Destroy(std::uint32_t flags) noexcept override;
    // Releases the reader, the decoder and the path. Final: the clip shows
    // nothing from then on.
    void Close() noexcept override;
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept override;
    const VideoInfo* GetVideoInfo() noexcept override;
    const SDBitmapInfoHeader* CurrentFrame() noexcept override;
    // SeekFrame of the output frame t seconds from the clip's start lands
    // on (a negative or NaN t counts as 0). Returns that frame's time, 0.0
    // when the clip has no reader.
    double SeekTime(double seconds, std::int32_t flag) noexcept override;
    // Moves to output frame n (negative counts as 0); returns the index
    // reached, 0 when the clip has no reader.
    std::int32_t SeekFrame(std::int32_t frame, std::int32_t flag) noexcept override;
    // The reader's frame of the current position, owned by the reader and
    // valid until the clip's next positioning call, Rewind or Close; null
    // before the first positioning call, after Close or Rewind, or when the
    // source could not be opened.
    const SDBitmapInfoHeader* GetFrame() noexcept override;
    std::int32_t GetFrameIndex() noexcept override;
    // Moves one output frame forward. Returns the new index, 0 when the
    // source frame is shown again (or on the call whose opening failed),
    // and -1 at or past the clip's last output frame or without a reader.
    std::int32_t NextFrame() noexcept override;

    // Releases the reader and decoder and forgets the position, keeping the
    // path: the next seek or step opens the source again and plays from the
    // clip's start, exactly as on first use. A clip whose opening failed
    // stays failed.
    void Rewind() noexcept;

    // The clip's place on the timeline, in seconds, after the length
    // computation (a negative start taken as 0).
    double Start() const noexcept { return params_.dStart; }
    double End() const noexcept { return params_.dEnd; }

    // Whether the clip holds a decoder: the clip the slide shows does, and
    // with the read-ahead on, the one it shows next.
    bool HoldsDecoder() noexcept;

    // Frames read ahead on a worker thread once the reader is open (0: off),
    // where the reader allows it (ReadAhead::CanWrap). Takes effect at once.
    void SetReadAhead(std::int32_t depth) noexcept;
    // Whether the reader is read ahead.
    bool ReadsAhead() const noexcept { return readAhead_ != nullptr; }
    // Opens the reader on a thread of its own, as the first seek or step
    // would, so that it is ready when the position reaches the clip; that
    // call waits for it. Does nothing once opened or when the thread cannot
    // start.
    void OpenAhead() noexcept;

private:
    VideoClip(const VideoSourceParams& params, WidePath path, const VideoOutputFormat& format,
              std::unique_ptr<VideoOverlay> overlay) noexcept;

    enum class Readiness { kReady, kOpeningFailed, kNoReader };

    void Describe(const VideoOutputFormat& format) noexcept;
    bool ComputeLengths(const VideoInfo& source, double outputRate) noexcept;
    Readiness PrepareReader() noexcept;
    bool Open() noexcept;
    void BuildReader() noexcept;
    // The settings of the record, as bits of what ApplySettings gives.
    enum : std::uint32_t {
        kCropSetting = 1,
        kBrightnessSetting = 2,
        kContrastSetting = 4,
        kSaturationSetting = 8,
        kFilterSetting = 16,
        kFlipSetting = 32,
        kOverlaySetting = 64,
        kAllSettings = 127,
    };
    // Gives the processing object those of the record's settings in `only`;
    // answers those it took.
    std::uint32_t ApplySettings(VideoDecoder* processor, std::uint32_t only) noexcept;
    bool BuildLanes(const SDProcessFormat* format) noexcept;
    void ReleaseReader() noexcept;
    void WrapReader() noexcept;
    void FinishOpening() noexcept;

    // Without a positive ratio (a span without source frames) the first
    // source frame stands for the whole clip.
    bool RepeatsFirstFrame() const noexcept { return !(sourcePerOutput_ > 0.0); }
    std::int64_t SourceIndexAt(std::int32_t outputIndex) const noexcept;
    void SeekReaderTo(std::int64_t sourceIndex) noexcept;
    void AdvanceReaderTo(std::int64_t target) noexcept;

    VideoSourceParams params_;
    WidePath path_;
    VideoInfo info_{};                      // the clip's output; the one place its rate is read from
    SDProcessFormat processFormat_;         // the format block of CreateVideoProcessor
    std::unique_ptr<VideoOverlay> overlay_; // null when the format has no overlay
    bool needsConversion_ = false;          // the frames change size or format

    // The processing object wraps the decoder, so it is declared after it
    // and goes back first.
    VideoDecoderPtr decoder_;
    VideoProcessorPtr processor_;
    // In place of processor_ where the read-ahead is on and there are
    // cores for them (ProcessingLanes::LanesFor).
    std::unique_ptr<ProcessingLanes> lanes_;
    std::unique_ptr<ReadAhead> readAhead_;  // around lanes_, processor_ or decoder_, which outlive it
    VideoDecoder* reader_ = nullptr;        // readAhead_, lanes_, processor_ or decoder_; null when none delivers
    std::int32_t readAheadDepth_ = SD_READ_AHEAD_DEFAULT_FRAMES;
    std::thread opening_;                   // OpenAhead's; joined before the clip is touched
    const SDBitmapInfoHeader* frame_ = nullptr;

    std::int32_t outputFrames_ = 0;
    std::int32_t trimStartFrame_ = 0;       // the reader's frame index of dTrimFrom
    double sourcePerOutput_ = 1.0;          // source frames per output frame; 0 when the span has none
    double toleranceFrames_ = 0.0;          // how late, in source frames, a frame may start and still show
    std::int64_t lastSourceIndex_ = 0;      // the played span's last source frame
    // Source frames the reader has moved past the trim start. 64 bits: it
    // can run past the played span's frames.
    std::int64_t sourceIndex_ = 0;
    std::int32_t outputIndex_ = 0;
    bool created_ = false;                  // the opening has run, whatever its outcome
    bool closed_ = false;
};

} // namespace qm

#endif // QM_VIDEO_VIDEOCLIP_H
