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

// The widest and highest output the timeline may give.
constexpr int kMaxPictureSide = 16384;

// Whether FFmpeg makes pictures of width x height at all: libavutil
// (av_image_check_size) refuses every picture from (width + 128) x
// (height + 128) = INT_MAX / 8 on, so that no plane's size overflows; every
// writer of the tool goes through it. 16255x16255 is the largest square.
constexpr bool FfmpegMakesPicture(int width, int height)
{
    return (static_cast<long long>(width) + 128) * (static_cast<long long>(height) + 128) < 2147483647LL / 8;
}

} // namespace render

#endif
