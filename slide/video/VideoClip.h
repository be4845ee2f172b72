// One video source file on the video timeline, delivered at the output frame
// rate as a VideoDecoder. The slide creates it, steps and seeks it, and
// destroys it; nothing else holds it. The clip owns its copies of the path
// and records, its decoder and its processing object. One thread at a time;
// nothing throws, failures are the values documented below.
#ifndef QM_VIDEOCLIP_H
#define QM_VIDEOCLIP_H

#include "WideString.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdint>

class VideoClip final : public VideoDecoder {
public:
    // Copies the three arguments, asks the decoder manager to describe the
    // file (with the record's DecMod) and works out the clip's lengths.
    // Returns null when the clip or its copy of the path cannot be
    // allocated. A file that cannot be described or has no frames yields a
    // clip whose GetVideoInfo()->TotalFrames is 0; the slide refuses it.
    static VideoClip* New(const VideoSourceParams& params, const SDChar16* path,
                          const VideoOutputFormat& format) noexcept;

    ~VideoClip();

    void* Destroy(std::uint32_t flags) noexcept override;
    // Releases the reader, the decoder and the path. Final: the clip shows
    // nothing from then on.
    void Close() noexcept override;
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept override;
    const VideoInfo* GetVideoInfo() noexcept override;
    const SDBitmapInfoHeader* CurrentFrame() noexcept override;
    // t counts from the clip's start on the timeline; a negative or NaN t
    // counts as 0. Returns the clip-relative time reached, 0.0 when the
    // clip has no reader.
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
    double Start() const noexcept { return Params.dStart; }
    double End() const noexcept { return Params.dEnd; }

    // Whether the clip holds a decoder: only the clip the slide shows does.
    bool HoldsDecoder() const noexcept { return Reader != nullptr || Decoder != nullptr; }

private:
    VideoClip(const VideoSourceParams& params, qm::WidePath path,
              const VideoOutputFormat& format) noexcept;

    enum class Readiness { Ready, OpeningFailed, NoReader };

    void Describe() noexcept;
    void ComputeLengths() noexcept;
    Readiness PrepareReader() noexcept;
    bool Create() noexcept;
    void BuildReader() noexcept;
    void ApplySettings() noexcept;
    void ReleaseReader() noexcept;

    // Rate conversion without a positive ratio (no source frames, or no
    // output frames): the first source frame stands for the whole clip.
    bool RepeatsFirstFrame() const noexcept { return RateConversion && !(FrameRatio > 0.0); }
    std::int64_t OutputIndexOf(std::int64_t sourceIndex) const noexcept;
    std::int64_t SourceIndexAt(std::int32_t outputIndex) const noexcept;
    void SeekConverted(std::int32_t outputIndex) noexcept;
    void SeekReaderTo(std::int64_t sourceIndex) noexcept;
    void AdvanceReaderTo(std::int64_t target) noexcept;

    VideoDecoder* Reader = nullptr;   // processing object, or the decoder itself
    VideoDecoder* Decoder = nullptr;  // the decoder a processing object wraps
    VideoInfo Info{};
    VideoInfo SourceInfo{};
    VideoSourceParams Params;
    VideoOutputFormat Format;
    qm::WidePath Path;
    std::int32_t OutputFrames = 0;
    std::int32_t SourceFrames = 0;
    // Source frames the reader has moved past the trim start. 64 bits: with
    // rate conversion it can run past SourceFrames.
    std::int64_t SourceIndex = 0;
    std::int32_t OutputIndex = 0;
    double OutputLen = 0.0;
    double OriginalLen = 0.0;
    double FrameRatio = 1.0;          // output frames per source frame; 0 when there is none
    bool RateConversion = false;
    bool NeedsConversion = false;
    bool Created = false;             // the opening has run, whatever its outcome
    bool Closed = false;
    const SDBitmapInfoHeader* Frame = nullptr;
};

#endif // QM_VIDEOCLIP_H
