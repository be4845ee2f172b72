/*
 * Draws frames and mixed samples out of a composition and hands them to a MediaWriter in small
 * steps. One pass serves video and one serves audio behind the same StreamPass interface; both
 * share the composition and the writer, but each keeps its own position and count. PumpStreams is
 * given whichever passes exist, and their counts become the render's statistics. The passes take
 * their rates, ends and channel count from a CompositionLength, which must therefore cover the
 * streams being rendered. A still goes a shorter way: one read, one conversion, one PNG.
 */
#include "CompositionRender.h"

#include "Picture.h"
#include "PngWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace render {

namespace {

// Audio is read 1024 sample frames at a time, one AAC frame, as for slides.
constexpr std::int32_t kBlockFrames = 1024;

// what completes the sentence "the composition could not ...", so callers pass a verb phrase such
// as "make frame 12". Two causes have words of their own; any other code is shown as its number.
std::string ReadRefused(int code, const char* what)
{
    return std::string("the composition could not ") + what +
           (code == CM_ERROR_NO_MEMORY ? ": out of memory"
            : code == CM_ERROR_SOURCE  ? ": a source could not be opened when the render reached it (deleted or "
                                         "made unreadable since it was added)"
                                       : " (error " + std::to_string(code) + ")");
}

// Frame numbers are the composition's own, also when a span is given: for a span of frames 50 to
// 75 the pass reads and writes 50 to 74, because endFrame is exclusive. Written and Seconds count
// from the span's start, so at 25 fps that pass ends at 25 frames and 1 second.
class CompositionVideoPass : public StreamPass {
public:
    CompositionVideoPass(CMComposition* composition, const CompositionLength& length, MediaWriter& writer,
                         const Span* span)
        : composition_(composition), writer_(writer), converter_(writer.PictureWidth(), writer.PictureHeight()),
          rate_(length.frameRate), next_(span != nullptr ? span->firstFrame : 0),
          end_(span != nullptr ? span->endFrame : length.frames)
    {
    }

    bool Done() const override { return next_ >= end_; }
    double Seconds() const override { return static_cast<double>(written_) / rate_; }
    std::int64_t Written() const override { return written_; }

    bool Step(std::string& error) override
    {
        // The constructor has no way to report that the converter could not be set up, so the
        // first step does it.
        if (!converter_.Ok()) {
            error = "out of memory";
            return false;
        }
        const SDBitmapInfoHeader* frame = nullptr;
        const int read = CMReadVideoFrame(composition_, static_cast<std::int32_t>(next_), &frame);
        if (read < 0) {
            error = ReadRefused(read, ("make frame " + std::to_string(next_)).c_str());
            return false;
        }
        const AVFrame* picture = converter_.Convert(frame);
        if (picture == nullptr || !writer_.WriteVideo(*picture, next_)) {
            // A null picture means the conversion failed and the writer was not called; otherwise
            // the writer holds the reason.
            error = picture == nullptr ? "cannot convert frame " + std::to_string(next_) : writer_.Error();
            return false;
        }
        ++next_;
        ++written_;
        return true;
    }

private:
    CMComposition* composition_;
    MediaWriter& writer_;
    PictureConverter converter_;
    double rate_;
    std::int64_t next_;
    std::int64_t end_;
    std::int64_t written_ = 0;
};

// Two units are in use here: first_ and left_ count sample frames, while written_ counts single
// samples over all channels. A full stereo block takes 1024 from left_ and adds 2048 to written_,
// which is why Seconds divides by channels_ first.
class CompositionAudioPass : public StreamPass {
public:
    CompositionAudioPass(CMComposition* composition, const CompositionLength& length, MediaWriter& writer,
                         const Span* span)
        : composition_(composition), writer_(writer), channels_(length.channels), rate_(length.sampleRate),
          first_(span != nullptr ? span->firstSample : 0),
          left_(span != nullptr ? span->endSample - span->firstSample : length.samples)
    {
    }

    bool Done() const override { return done_; }
    double Seconds() const override { return static_cast<double>(written_ / channels_) / rate_; }
    std::int64_t Written() const override { return written_; }

    bool Step(std::string& error) override
    {
        // An empty block marks the first step. The allocation and the seek happen here, once,
        // since a failure can be reported from a step; later steps read on from where the one
        // before stopped.
        if (block_.empty()) {
            if (!AllocateBlock(block_, static_cast<std::size_t>(kBlockFrames) * static_cast<std::size_t>(channels_),
                               error))
                return false;
            if (first_ > 0 && CMSeekAudio(composition_, first_) != CM_OK) {
                error = ReadRefused(CM_ERROR_ARGUMENT, "seek its audio");
                return false;
            }
        }
        // The last block of a span is cut to what is left, so that no sample past the span's end
        // is written.
        const std::int32_t want = static_cast<std::int32_t>(std::min<std::int64_t>(kBlockFrames, left_));
        const std::int32_t n = want > 0 ? CMReadAudio(composition_, block_.data(), want) : 0;
        if (n < 0) {
            error = ReadRefused(n, "mix its audio");
            return false;
        }
        // The end is reached by a step that writes nothing, either because left_ is used up or
        // because the composition returned no more samples. With 1500 sample frames left, the
        // steps write 1024, then 476, and the third sets done_.
        if (n == 0) {
            done_ = true;
            return true;
        }
        // The read counts sample frames but the writer takes single samples, hence the factor.
        if (!writer_.WriteAudio(block_.data(), n * channels_)) {
            error = writer_.Error();
            return false;
        }
        written_ += static_cast<std::int64_t>(n) * channels_;
        left_ -= n;
        return true;
    }

private:
    CMComposition* composition_;
    MediaWriter& writer_;
    std::int32_t channels_;
    std::int32_t rate_;
    std::vector<std::int16_t> block_;
    std::int64_t first_;
    std::int64_t left_;   // sample frames still to write
    bool done_ = false;
    std::int64_t written_ = 0;
};

} // namespace

// The longer stream decides: 250 frames at 25 fps (10 s) beside 504000 sample frames at 48000 Hz
// (10.5 s) give 10.5. A rate of 0 marks a stream that is not there, which counts 0 seconds and is
// not divided by.
double CompositionLength::Seconds() const
{
    const double video = frameRate > 0.0 ? static_cast<double>(frames) / frameRate : 0.0;
    const double audio = sampleRate > 0 ? static_cast<double>(samples) / sampleRate : 0.0;
    return std::max(video, audio);
}

// The two flags decide which fields are filled in; the others keep their zeros. This matters
// because the format holds filler values for a stream the composition does not have, and those
// must not pass for a real rate.
CompositionLength LengthOf(CMComposition* composition, const CMOutputFormat& format, bool video, bool audio)
{
    CMInfo info{};
    CMGetInfo(composition, &info);
    CompositionLength length;
    if (video) {
        length.frames = info.TotalFrames;
        length.frameRate = format.FrameRate;
    }
    if (audio) {
        length.samples = info.TotalSamples;
        length.sampleRate = format.SampleRate;
        length.channels = format.Channels;
    }
    return length;
}

bool RenderComposition(CMComposition* composition, const CompositionLength& length, bool video, bool audio,
                       MediaWriter& writer, Progress& progress, const Span* span, const std::function<bool()>& goOn,
                       RenderStats& stats, std::string& error)
{
    // A stream that is not rendered has no pass, and the null pointer tells PumpStreams so.
    std::unique_ptr<CompositionVideoPass> videoPass;
    std::unique_ptr<CompositionAudioPass> audioPass;
    if (video)
        videoPass = std::make_unique<CompositionVideoPass>(composition, length, writer, span);
    if (audio)
        audioPass = std::make_unique<CompositionAudioPass>(composition, length, writer, span);
    const bool ok = PumpStreams(videoPass.get(), audioPass.get(), writer, progress, goOn, error);
    // The counts are taken whether or not the pumping succeeded. stats.samples counts over all
    // channels, so a caller wanting sample frames has to divide by the channel count.
    stats.frames = videoPass ? videoPass->Written() : 0;
    stats.samples = audioPass ? audioPass->Written() : 0;
    return ok;
}

bool RenderCompositionStill(CMComposition* composition, const CMOutputFormat& format, std::int32_t frame,
                            const std::filesystem::path& path, std::string& error)
{
    PictureConverter converter(format.Width, format.Height);
    if (!converter.Ok()) {
        error = "out of memory";
        return false;
    }
    const SDBitmapInfoHeader* picture = nullptr;
    const int read = CMReadVideoFrame(composition, frame, &picture);
    if (read < 0) {
        error = ReadRefused(read, ("make frame " + std::to_string(frame)).c_str());
        return false;
    }
    const AVFrame* converted = converter.Convert(picture);
    if (converted == nullptr) {
        error = "cannot convert the frame";
        return false;
    }
    return WritePng(path, *converted, error);
}

} // namespace render
