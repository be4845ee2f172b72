/*
 * Drives the decoders step by step and passes what they give to a media writer, or to a PNG file
 * for a still. Each stream is wrapped in a pass that keeps its own position and end, and the pump
 * loop repeatedly steps the pass that is behind in media time. A span narrows both passes to a
 * range before the first step. Reaching the end is a successful step that writes nothing and sets
 * Done, so failure and completion stay apart.
 */
#include "Render.h"

#include "Picture.h"
#include "PngWriter.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <algorithm>
#include <limits>
#include <vector>

namespace render {

namespace {

// Audio is read 1024 sample frames at a time, one AAC frame.
constexpr std::int32_t kBlockFrames = 1024;

// Reads pictures from the decoder, converts them to the writer's size and writes them. The decoder
// and writer are borrowed and must outlive the pass.
class VideoPass : public StreamPass {
public:
    VideoPass(SDVideoDecoder* handle, MediaWriter& writer, const Span* span)
        : decoder_(AsVideoDecoder(handle)), writer_(writer),
          converter_(writer.PictureWidth(), writer.PictureHeight())
    {
        const VideoInfo* info = decoder_->GetVideoInfo();
        total_ = info->TotalFrames;
        rate_ = info->FrameRate;
        // With a span, total_ holds the exclusive end index rather than a count: frames 100 to 150
        // give first_ 100 and total_ 150.
        if (span != nullptr) {
            first_ = static_cast<std::int32_t>(span->firstFrame);
            total_ = static_cast<std::int32_t>(span->endFrame);
        }
    }

    bool Done() const override { return done_; }
    // Counted from the start of the range, not of the timeline. The audio pass does the same,
    // which lets the pump compare the two.
    double Seconds() const override { return static_cast<double>(written_) / rate_; }
    std::int64_t Written() const override { return written_; }
    std::int64_t Black() const { return converter_.UnreadableFrames(); }

    // Writes the next frame. The frame at index TotalFrames, which the
    // slide still steps to, lies past the timeline's end and is not
    // written; nor is the first frame past a range. A range starts by a
    // seek, which shows what stepping there would, and each picture keeps
    // its index on the whole timeline, so a segment carries its timestamps.
    bool Step(std::string& error) override
    {
        // The constructor cannot return an error, so a converter that failed to allocate is
        // reported at the first step.
        if (!converter_.Ok()) {
            error = "out of memory";
            return false;
        }
        const std::int32_t index = started_ ? decoder_->NextFrame() : decoder_->SeekFrame(first_, 1);
        started_ = true;
        // A negative index is the decoder's own end; the second test stops at the end of the
        // timeline or range. Neither is an error.
        if (index < 0 || index >= total_) {
            done_ = true;
            return true;
        }
        const AVFrame* picture = converter_.Convert(decoder_->GetFrame());
        if (picture == nullptr) {
            error = "cannot convert frame " + std::to_string(index);
            return false;
        }
        // The timestamp is the start plus the pictures written so far: with first_ at 100, the
        // third picture gets 102.
        if (!writer_.WriteVideo(*picture, first_ + written_)) {
            error = writer_.Error();
            return false;
        }
        ++written_;
        return true;
    }

private:
    VideoDecoder* decoder_;
    MediaWriter& writer_;
    PictureConverter converter_;
    std::int32_t first_ = 0;
    std::int32_t total_ = 0;
    double rate_ = 1.0;
    bool started_ = false;
    bool done_ = false;
    std::int64_t written_ = 0;
};

// Reads interleaved 16-bit samples in blocks and writes them. first_ counts sample frames, while
// left_ and written_ count samples of all channels: a stereo range from 48000 to 96000 sets left_
// to 96000.
class AudioPass : public StreamPass {
public:
    AudioPass(SDAudioDecoder* handle, MediaWriter& writer, const Span* span) : handle_(handle), writer_(writer)
    {
        const AudioInfo* info = SDGetAudioInfo(handle);
        channels_ = info->Channels;
        rate_ = info->SampleRate;
        if (span != nullptr) {
            first_ = span->firstSample;
            left_ = (span->endSample - span->firstSample) * channels_;
        }
    }

    bool Done() const override { return done_; }
    double Seconds() const override { return static_cast<double>(written_ / channels_) / rate_; }
    std::int64_t Written() const override { return written_; }

    bool Step(std::string& error) override
    {
        // Allocated at the first step, where running out of memory can be reported, and reused by
        // later steps.
        if (block_.empty() &&
            !AllocateBlock(block_, static_cast<std::size_t>(kBlockFrames) * static_cast<std::size_t>(channels_), error))
            return false;
        // The slide rounds a seek to the nearest sample, so first / rate
        // reaches sample first exactly.
        if (!started_ && first_ > 0)
            SDSeek(handle_, static_cast<double>(first_) / rate_);
        started_ = true;
        // Caps the last read at the end of the range: with 500 samples left, a stereo block of
        // 2048 is filled only up to 500. Without a span, left_ starts so large that the block size
        // decides.
        const std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(block_.size()), left_);
        // A spent range skips the read and takes the same path as a decoder with nothing more to
        // give.
        const std::int32_t n = want > 0 ? SDGetNextSamples(handle_, block_.data(), static_cast<std::int32_t>(want)) : 0;
        if (n <= 0) {
            done_ = true;
            return true;
        }
        if (!writer_.WriteAudio(block_.data(), n)) {
            error = writer_.Error();
            return false;
        }
        written_ += n;
        left_ -= n;
        return true;
    }

private:
    SDAudioDecoder* handle_;
    MediaWriter& writer_;
    std::int32_t channels_ = 1;
    std::int32_t rate_ = 1;
    std::vector<std::int16_t> block_;
    std::int64_t first_ = 0;                                     // sample frame a range starts at
    std::int64_t left_ = std::numeric_limits<std::int64_t>::max();   // samples still to write
    bool started_ = false;
    bool done_ = false;
    std::int64_t written_ = 0;
};

} // namespace

bool AllocateBlock(std::vector<std::int16_t>& block, std::size_t samples, std::string& error)
{
    try {
        block.resize(samples);
        return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
}

// With both streams null the loop ends at once and the writer is still finished. When goOn stops
// the loop or a step fails, the function returns without finishing the writer.
bool PumpStreams(StreamPass* video, StreamPass* audio, MediaWriter& writer, Progress& progress,
                 const std::function<bool()>& goOn, std::string& error)
{
    for (;;) {
        const bool videoLeft = video != nullptr && !video->Done();
        const bool audioLeft = audio != nullptr && !audio->Done();
        if (!videoLeft && !audioLeft)
            break;
        if (!goOn())
            return false;
        // A tie goes to the video. At 25 fps and 48000 Hz, the first picture brings the video to
        // 0.04 s; audio blocks then reach 0.0213 s and 0.0427 s, and the video is next again.
        const bool videoFirst = videoLeft && (!audioLeft || video->Seconds() <= audio->Seconds());
        if (!(videoFirst ? video->Step(error) : audio->Step(error)))
            return false;
        // An ended stream stands at a huge time, so the minimum follows the one still running. One
        // of the two was left at the top of the loop, so 1e300 itself never reaches the bar.
        const double v = videoLeft ? video->Seconds() : 1e300;
        const double a = audioLeft ? audio->Seconds() : 1e300;
        progress.Update(std::min(v, a));
    }
    progress.Finish();
    if (!writer.Finish()) {
        error = writer.Error();
        return false;
    }
    return true;
}

// The statistics are filled in even when the pump fails or is stopped, and then tell how far each
// stream got.
bool RenderSlides(SDAudioDecoder* audio, SDVideoDecoder* video, MediaWriter& writer, Progress& progress,
                  const Span* span, const std::function<bool()>& goOn, RenderStats& stats, std::string& error)
{
    std::unique_ptr<VideoPass> videoPass;
    std::unique_ptr<AudioPass> audioPass;
    if (video != nullptr)
        videoPass = std::make_unique<VideoPass>(video, writer, span);
    if (audio != nullptr)
        audioPass = std::make_unique<AudioPass>(audio, writer, span);
    const bool ok = PumpStreams(videoPass.get(), audioPass.get(), writer, progress, goOn, error);
    stats.frames = videoPass ? videoPass->Written() : 0;
    stats.blackFrames = videoPass ? videoPass->Black() : 0;
    stats.samples = audioPass ? audioPass->Written() : 0;
    return ok;
}

bool RenderStill(SDVideoDecoder* video, double seconds, const std::filesystem::path& path, std::string& error)
{
    VideoDecoder* decoder = AsVideoDecoder(video);
    const VideoInfo* info = decoder->GetVideoInfo();
    PictureConverter converter(info->Width, info->Height);
    if (!converter.Ok()) {
        error = "out of memory";
        return false;
    }
    // The seek comes first because GetFrame takes no position: it gives the picture the decoder
    // stands on.
    decoder->SeekTime(seconds, 1);
    const AVFrame* picture = converter.Convert(decoder->GetFrame());
    if (picture == nullptr) {
        error = "cannot convert the frame";
        return false;
    }
    return WritePng(path, *picture, error);
}

} // namespace render
