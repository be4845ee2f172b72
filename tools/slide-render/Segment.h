// A span of the timeline rendered on its own (--range), and the cuts of a
// timeline into spans of about equal cost (--plan).
#ifndef SLIDE_RENDER_SEGMENT_H
#define SLIDE_RENDER_SEGMENT_H

#include <cstdint>
#include <string>
#include <vector>

namespace render {

// One end of --range as written: "250" is an output frame, "10s" or
// "2.5s" a time in seconds, "end" the end of the timeline.
struct RangeBound {
    enum class Unit { Frames, Seconds, End };
    Unit unit = Unit::Frames;
    double value = 0.0;
};

struct RangeRequest {
    RangeBound from;
    RangeBound to;
};

// False when text is none of the forms above.
bool ParseRangeBound(const std::string& text, RangeBound& bound);

// What a range renders: output frames [firstFrame, endFrame) and sample
// frames (one sample per channel) [firstSample, endSample).
struct Span {
    std::int64_t firstFrame = 0;
    std::int64_t endFrame = 0;
    std::int64_t firstSample = 0;
    std::int64_t endSample = 0;
};

// The first sample frame of output frame `frame`: the boundary two
// neighbouring segments share, so that their audio tiles the whole render's
// without a sample twice or missing.
std::int64_t SampleOfFrame(std::int64_t frame, double frameRate, std::int32_t sampleRate);

// The span of request on a timeline of totalFrames video frames at
// frameRate (0 frames and rate without video) and totalSamples sample
// frames at sampleRate (0 without audio). A time becomes the frame it
// falls in (rounded to the nearest frame start), or with audio alone the
// nearest sample. The range that reaches the video's end takes the audio
// to its end too, so the last segment holds a longer audio's tail. False
// with error set for a range that is empty, backwards or frames without
// video.
bool ResolveSpan(const RangeRequest& request, std::int64_t totalFrames, double frameRate, std::int64_t totalSamples,
                 std::int32_t sampleRate, Span& span, std::string& error);

// Cuts [0, total) into `parts` ranges of about equal length, each cut moved
// onto the nearest of `boundaries` (clip starts and ends) when one lies
// within a twentieth of a part from it. Never returns an empty range:
// fewer parts than asked when total is smaller than parts.
std::vector<std::pair<std::int64_t, std::int64_t>> PlanCuts(std::int64_t total, int parts,
                                                            std::vector<std::int64_t> boundaries);

} // namespace render

#endif
