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
#include "video/ReaderChain.h"
#include "video/ThreadPolicy.h"
#include "video/ThreadResult.h"

#include <QM_SlideDecoder/QM_DataProcess.h>
#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdint>
#include <memory>

namespace qm {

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

    // The threads the clip runs follow the slide's policy, which outlives
    // the clip; a clip without one runs none.
    void UsePolicy(const ThreadPolicy& policy) noexcept { policy_ = &policy; }
    // Takes up the policy's depth at once: the frames read ahead on a worker
    // thread (0: off), where the reader allows it (ReadAhead::CanWrap).
    void FollowDepth() noexcept;
    // Whether the reader is read ahead.
    bool ReadsAhead() noexcept { return playback_.Get().chain.readAhead != nullptr; }
    // Opens the reader on a thread of its own, as the first seek or step
    // would, so that it is ready when the position reaches the clip; every
    // later call waits for it. Does nothing once opened or when the thread
    // cannot start.
    void OpenAhead() noexcept;
    // The slide leaves the clip at output frame `leftAt`: once the frames
    // read ahead hold every frame shown before it, the decoder and what
    // processes its frames are released and those frames are shown from the
    // read-ahead's copies, so that the next clip's decoder does not open
    // while this one still holds its threads and pictures. A seek, or a step
    // past those frames, opens the source again, as after Rewind. True once
    // the decoder has been let go.
    bool LetGoOfDecoder(std::int32_t leftAt) noexcept;

private:
    VideoClip(const VideoSourceParams& params, WidePath path, const VideoOutputFormat& format,
              std::unique_ptr<VideoOverlay> overlay) noexcept;

    // What the opening writes and every later call reads and changes. The
    // clip reaches it only through playback_.Get(), which first waits for an
    // opening on a thread of its own (OpenAhead) to finish.
    struct Playback {
        ReaderChain chain;
        const SDBitmapInfoHeader* frame = nullptr;
        // Source frames the reader has moved past the trim start. 64 bits:
        // it can run past the played span's frames.
        std::int64_t sourceIndex = 0;
        std::int32_t outputIndex = 0;
        bool created = false; // the opening has run, whatever its outcome
        // The last output frame the read-ahead's queue holds once the
        // decoder was let go (LetGoOfDecoder); -1 while the decoder is held.
        std::int32_t queuedUntil = -1;
    };

    enum class Readiness { kReady, kOpeningFailed, kNoReader };

    void Describe(const VideoOutputFormat& format) noexcept;
    bool ComputeLengths(const VideoInfo& source, double outputRate) noexcept;
    ClipThreads Threads() const noexcept { return policy_ != nullptr ? policy_->ForClip() : ClipThreads{}; }
    Readiness PrepareReader(Playback& p) noexcept;
    // Runs on the opening thread or on the caller's: touches nothing of the
    // clip but p and what stays as it is while the clip is open.
    bool Open(Playback& p, ClipThreads threads) noexcept;
    void BuildReader(ReaderChain& chain, ClipThreads threads) noexcept;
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
    bool BuildLanes(ReaderChain& chain, const SDProcessFormat* format, int lanes) noexcept;
    void ReleaseReader(Playback& p) noexcept;
    void ReopenIfLetGo(Playback& p) noexcept;

    // Without a positive ratio (a span without source frames) the first
    // source frame stands for the whole clip.
    bool RepeatsFirstFrame() const noexcept { return !(sourcePerOutput_ > 0.0); }
    std::int64_t SourceIndexAt(std::int32_t outputIndex) const noexcept;
    void SeekReaderTo(Playback& p, std::int64_t sourceIndex) const noexcept;
    void AdvanceReaderTo(Playback& p, std::int64_t target) const noexcept;

    // Set when the clip is made, and read by the opening.
    VideoSourceParams params_;
    WidePath path_;
    VideoInfo info_{};                      // the clip's output; the one place its rate is read from
    SDProcessFormat processFormat_;         // the format block of CreateVideoProcessor
    std::unique_ptr<VideoOverlay> overlay_; // null when the format has no overlay
    bool needsConversion_ = false;          // the frames change size or format
    std::int32_t outputFrames_ = 0;
    std::int32_t trimStartFrame_ = 0;       // the reader's frame index of dTrimFrom
    double sourcePerOutput_ = 1.0;          // source frames per output frame; 0 when the span has none
    double toleranceFrames_ = 0.0;          // how late, in source frames, a frame may start and still show
    std::int64_t lastSourceIndex_ = 0;      // the played span's last source frame

    const ThreadPolicy* policy_ = nullptr;
    ThreadResult<Playback> playback_;
    bool closed_ = false;
};

} // namespace qm

#endif // QM_VIDEO_VIDEOCLIP_H
