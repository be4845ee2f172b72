// The bounds slide-render holds a timeline to, so that no timeline and no
// source can make a render endless: a maximum length, and the highest rates
// the tool writes. docs/render.md states each of them; the timeline reader
// holds the timeline's own fields to them, Limits.h the slides the library
// built.
#ifndef SLIDE_RENDER_BOUNDS_H
#define SLIDE_RENDER_BOUNDS_H

namespace render {

// 24 hours; --max-length raises or lowers it.
constexpr double kDefaultMaxSeconds = 86400.0;
// The highest output frame rate and sample rate, whether the timeline
// gives them or the first source does.
constexpr double kMaxFrameRate = 1000.0;
constexpr int kMaxSampleRate = 384000;

} // namespace render

#endif
