// The bounds slide-render holds a timeline to, so that no timeline and no
// source can make a render endless: a maximum length, and the highest rates
// the tool writes. docs/render.md states each of them.
#ifndef SLIDE_RENDER_LIMITS_H
#define SLIDE_RENDER_LIMITS_H

#include "Slides.h"
#include "Timeline.h"

#include <string>

namespace render {

// 24 hours; --max-length raises or lowers it.
constexpr double kDefaultMaxSeconds = 86400.0;
// The highest output frame rate and sample rate, whether the timeline
// gives them or the first source does.
constexpr double kMaxFrameRate = 1000.0;
constexpr int kMaxSampleRate = 384000;

// Every time of every source (dStart, dEnd, dTrimFrom, dTrimTo) must not
// exceed maxSeconds. False with error naming the first field that does,
// prefixed with displayName.
bool CheckTimelineTimes(const Timeline& timeline, double maxSeconds, const std::string& displayName,
                        std::string& error);

// The slides as the library built them: rates taken from the sources within
// the limits above, and a length, audio and video, of at most maxSeconds
// (a video frame count the library had to cap counts as too long). Empty
// when they may be rendered, else why not.
std::string SlideLimitProblem(const Slides& slides, double maxSeconds);

} // namespace render

#endif
