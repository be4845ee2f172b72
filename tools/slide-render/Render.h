// Pulling the slides through the library and into an output file.
#ifndef SLIDE_RENDER_RENDER_H
#define SLIDE_RENDER_RENDER_H

#include "MediaWriter.h"
#include "Progress.h"
#include "Segment.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace render {

struct RenderStats {
    std::int64_t frames = 0;         // pictures written
    std::int64_t samples = 0;        // samples written (all channels)
    std::int64_t blackFrames = 0;    // frames the tool could not read, written black
};

// One stream of a render, written a step (a picture, a block of samples)
// at a time.
class StreamPass {
public:
    virtual ~StreamPass() = default;
    virtual bool Done() const = 0;
    // The media time written so far.
    virtual double Seconds() const = 0;
    // Pictures, or samples of all channels, written so far.
    virtual std::int64_t Written() const = 0;
    // Writes the next step, or finds the stream's end (Done). False on
    // failure, with error set.
    virtual bool Step(std::string& error) = 0;
};

// Sizes block to hold `samples` samples once. False when memory ran out,
// with error set.
bool AllocateBlock(std::vector<std::int16_t>& block, std::size_t samples, std::string& error);

// Pulls the streams given (either may be null) alternately, whichever is
// behind in time, so that a container receives them interleaved, and then
// finishes the writer. goOn is asked before every step: false stops (false,
// error left empty). False on failure, with error set.
bool PumpStreams(StreamPass* video, StreamPass* audio, MediaWriter& writer, Progress& progress,
                 const std::function<bool()>& goOn, std::string& error);

// Renders the slides given (either may be null) into writer: the video by
// SeekFrame(0), then NextFrame until -1, one picture per frame index below
// TotalFrames; the audio in blocks until a read returns 0. The two are
// pulled alternately, whichever is behind in time, so a container receives
// them interleaved. With a span, only its frames and samples: the video
// from SeekFrame(firstFrame), the audio from SDSeek to firstSample.
// Finishes the writer. goOn is asked before every step:
// false stops the render (false, error left empty). False on failure, with
// error set.
bool RenderSlides(SDAudioDecoder* audio, SDVideoDecoder* video, MediaWriter& writer, Progress& progress,
                  const Span* span, const std::function<bool()>& goOn, RenderStats& stats, std::string& error);

// Writes the video frame at `seconds` as a PNG picture of the output size.
bool RenderStill(SDVideoDecoder* video, double seconds, const std::filesystem::path& path, std::string& error);

} // namespace render

#endif
