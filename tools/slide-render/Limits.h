// The timeline and the slides held to the bounds of Bounds.h.
#ifndef SLIDE_RENDER_LIMITS_H
#define SLIDE_RENDER_LIMITS_H

#include "Bounds.h"
#include "Slides.h"
#include "Timeline.h"

#include <string>

namespace render {

// Every time of every source (dStart, dEnd, dTrimFrom, dTrimTo), and of
// every clip, title, transition and keyframe of a composition, must not
// exceed maxSeconds. False with error naming the first field that does,
// prefixed with displayName.
bool CheckTimelineTimes(const Timeline& timeline, double maxSeconds, const std::string& displayName,
                        std::string& error);

// The slides as the library built them: rates taken from the sources within
// the limits above, and a length, audio and video, of at most maxSeconds
// (a video frame count the library had to cap counts as too long). Empty
// when they may be rendered, else why not.
std::string SlideLimitProblem(const Slides& slides, double maxSeconds);

// A composition's streams, as long as the library makes them, held to the
// same length.
std::string CompositionLimitProblem(double videoSeconds, double audioSeconds, double maxSeconds);

} // namespace render

#endif
