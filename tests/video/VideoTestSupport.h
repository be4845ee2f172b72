// Small helpers shared by the video suites: records, a slide handle that
// destroys itself, and a label for whatever frame a test is shown.
#ifndef QM_TEST_VIDEOTESTSUPPORT_H
#define QM_TEST_VIDEOTESTSUPPORT_H

#include "FakeVideo.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace vt {

inline VideoOutputFormat Format(std::int32_t width, std::int32_t height, double rate)
{
    VideoOutputFormat f{};
    f.Width = width;
    f.Height = height;
    f.FrameRate = rate;
    return f;
}

inline VideoSourceParams Source(double start, double end = 0.0, double trimFrom = 0.0,
                                double trimTo = 0.0)
{
    VideoSourceParams p{};
    p.dStart = start;
    p.dEnd = end;
    p.dTrimFrom = trimFrom;
    p.dTrimTo = trimTo;
    return p;
}

inline fake::VideoFile File(double rate, std::int32_t frames, std::int32_t width = 720,
                            std::int32_t height = 576)
{
    fake::VideoFile f;
    f.FrameRate = rate;
    f.TotalFrames = frames;
    f.Width = width;
    f.Height = height;
    return f;
}

// "black" for a black YV12 frame of the library, otherwise the double's
// label ("null", "A#12", "P(A#12)", "other").
inline std::string Shown(const SDBitmapInfoHeader* frame)
{
    if (frame == nullptr || frame->biCompression != SD_FOURCC_YV12)
        return fake::FrameLabel(frame);
    const std::uint8_t* pixels = SDFramePixels(frame);
    const std::uint32_t luma = static_cast<std::uint32_t>(frame->biWidth) *
                               static_cast<std::uint32_t>(frame->biHeight);
    for (std::uint32_t i = 0; i < frame->biSizeImage; ++i)
        if (pixels[i] != (i < luma ? 16 : 128))
            return "other";
    return "black";
}

// The source frame (counted from the trim start) that a clip shows at its
// output frame k, worked out in seconds: the last frame of the played span
// whose time on the clip, with the span stretched over the clip's length,
// is at or before k's time, within the smaller of 1 ms, a tenth of an
// output frame and a tenth of a source frame.
inline std::int64_t ShownSourceFrame(std::int32_t k, double sourceRate, double outputRate, double span,
                                     double length)
{
    const auto frames = static_cast<std::int64_t>(span * sourceRate + 0.5);
    const double stretch = std::abs(length - span) < 1e-6 ? 1.0 : length / span;
    const double sourceFrame = stretch / sourceRate; // seconds from one source frame to the next
    const double tolerance = std::min({0.001, 0.1 / outputRate, 0.1 * sourceFrame});
    std::int64_t s = 0;
    while (s + 1 < frames && (s + 1) * sourceFrame <= k / outputRate + tolerance)
        ++s;
    return s;
}

struct SlideDeleter {
    void operator()(VideoDecoder* slide) const { SDVideoDestroy(slide); }
};
using Slide = std::unique_ptr<VideoDecoder, SlideDeleter>;

inline Slide MakeSlide(const VideoOutputFormat& format)
{
    return Slide(AsVideoDecoder(SDVideoCreate(&format)));
}

inline SDVideoDecoder* Handle(const Slide& slide)
{
    return reinterpret_cast<SDVideoDecoder*>(slide.get());
}

inline std::int32_t Add(const Slide& slide, const char16_t* path, const VideoSourceParams& params)
{
    return SDAddVideoSource(Handle(slide), path, &params);
}

} // namespace vt

#endif
