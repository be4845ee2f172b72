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
    return RoundHalfUp64(std::max(start, 0.0) * rate);
}

Span MeasureVideoClip(const CMOutputFormat& format, const char16_t* path, const CMClipParams& params) noexcept
{
    Span span;
    const VideoSlidePtr slide = CreateVideoSlide(format);
    const VideoSourceParams source = VideoSource(params);
    if (slide == nullptr || SDAddVideoSource(slide.get(), path, &source) != SD_SOURCE_ADDED)
        return span;
    span.First = FirstUnit(params.dStart, format.FrameRate);
    span.Length = slide->lpVtbl->GetVideoInfo(slide.get())->TotalFrames - span.First;
    return span;
}

Span MeasureAudioClip(const CMOutputFormat& format, const char16_t* path, const CMClipParams& params) noexcept
{
    Span span;
    const AudioSlidePtr slide = CreateAudioSlide(format);
    const AudioSourceParams source = AudioSource(params);
    if (slide == nullptr || SDAddAudioSource(slide.get(), path, &source) != SD_SOURCE_ADDED)
        return span;
    span.First = FirstUnit(params.dStart, format.SampleRate);
    span.Length = FirstUnit(SDGetAudioInfo(slide.get())->Duration, format.SampleRate) - span.First;
    return span;
}

} // namespace qm::compose
