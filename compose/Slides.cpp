/*
 * Learns how the slide library treats a media file by putting it alone on a fresh slide: the span
 * it covers, its first picture or its channel count. Each probe creates a slide, adds the source
 * and only then asks its question. The slide is destroyed when the probe returns, so answers leave
 * as plain values or copied bytes. A slide that can't be made and a file that is refused give the
 * same negative answer.
 */
#include "Slides.h"

#include <common/Numeric.h>

#include <algorithm>

namespace qm::compose {

VideoSlidePtr CreateVideoSlide(const CMOutputFormat& format) noexcept
{
    VideoOutputFormat out{};
    out.Width = format.Width;
    out.Height = format.Height;
    out.FrameRate = format.FrameRate;
    return VideoSlidePtr(SDVideoCreate(&out));
}

AudioSlidePtr CreateAudioSlide(const CMOutputFormat& format) noexcept
{
    AudioOutputFormat out{};
    out.SampleRate = format.SampleRate;
    out.Channels = format.Channels;
    out.BitsPerSample = 16;
    return AudioSlidePtr(SDAudioCreate(&out));
}

VideoSourceParams VideoSource(const CMClipParams& params) noexcept
{
    VideoSourceParams source{};
    source.dStart = params.dStart;
    source.dEnd = params.dEnd;
    source.dTrimFrom = params.dTrimFrom;
    source.dTrimTo = params.dTrimTo;
    return source;
}

AudioSourceParams AudioSource(const CMClipParams& params) noexcept
{
    AudioSourceParams source{};
    source.dStart = params.dStart;
    source.dEnd = params.dEnd;
    source.dTrimFrom = params.dTrimFrom;
    source.dTrimTo = params.dTrimTo;
    source.Volum = params.Volum;
    return source;
}

// The slide's own rule for a clip's first frame or sample: its start, a
// negative start counting as 0, on the unit it lands on.
static std::int64_t FirstUnit(double start, double rate) noexcept
{
    // At 30 units a second a start of 1.5 lands on unit 45, and a start of -2 on unit 0.
    return RoundHalfUp64(std::max(start, 0.0) * rate);
}

// The span from a clip's first unit to `end`, the slide's end of it.
static Span SpanEndingAt(double start, double rate, std::int64_t end) noexcept
{
    const std::int64_t first = FirstUnit(start, rate);
    // The end counts from output time 0, so the empty stretch before the clip is taken off: at 25
    // frames a second, a start of 2 and a total of 175 frames give First 50 and Length 125.
    return Span{first, end - first};
}

Span MeasureVideoClip(const CMOutputFormat& format, const char16_t* path, const CMClipParams& params) noexcept
{
    const VideoSlidePtr slide = CreateVideoSlide(format);
    const VideoSourceParams source = VideoSource(params);
    if (slide == nullptr || SDAddVideoSource(slide.get(), path, &source) != SD_SOURCE_ADDED)
        return Span{};
    return SpanEndingAt(params.dStart, format.FrameRate, slide->lpVtbl->GetVideoInfo(slide.get())->TotalFrames);
}

Span MeasureAudioClip(const CMOutputFormat& format, const char16_t* path, const CMClipParams& params) noexcept
{
    const AudioSlidePtr slide = CreateAudioSlide(format);
    const AudioSourceParams source = AudioSource(params);
    if (slide == nullptr || SDAddAudioSource(slide.get(), path, &source) != SD_SOURCE_ADDED)
        return Span{};
    const double end = SDGetAudioInfo(slide.get())->Duration;
    // The duration is in seconds and goes through the same rounding as the start, which keeps both
    // ends on one sample grid.
    return SpanEndingAt(params.dStart, format.SampleRate, FirstUnit(end, format.SampleRate));
}

bool ReadFirstPicture(const CMOutputFormat& format, const char16_t* path, std::vector<std::uint8_t>& pixels)
{
    const VideoSlidePtr slide = CreateVideoSlide(format);
    const VideoSourceParams source{};
    if (slide == nullptr || SDAddVideoSource(slide.get(), path, &source) != SD_SOURCE_ADDED ||
        slide->lpVtbl->SeekFrame(slide.get(), 0, 1) != 0)
        return false;
    const SDBitmapInfoHeader* frame = slide->lpVtbl->GetFrame(slide.get());
    const std::uint64_t bytes = SDYV12ImageBytes(format.Width, format.Height);
    // The copy below reads `bytes` bytes after the header, so the frame must have exactly this
    // size and layout. On any mismatch `pixels` stays as it was.
    if (frame == nullptr || frame->biWidth != format.Width || frame->biHeight != format.Height ||
        frame->biCompression != SD_FOURCC_YV12 || frame->biSizeImage != bytes)
        return false;
    const std::uint8_t* picture = SDFramePixels(frame);
    pixels.assign(picture, picture + bytes);
    return true;
}

bool IsMono(const char16_t* path, const CMClipParams& params) noexcept
{
    AudioOutputFormat out{};
    out.BitsPerSample = 16;
    const AudioSlidePtr slide(SDAudioCreate(&out));
    const AudioSourceParams source = AudioSource(params);
    // False also covers a slide or file that failed, so it does not prove that there are several
    // channels.
    return slide != nullptr && SDAddAudioSource(slide.get(), path, &source) == SD_SOURCE_ADDED &&
           SDGetAudioInfo(slide.get())->Channels == 1;
}

} // namespace qm::compose
