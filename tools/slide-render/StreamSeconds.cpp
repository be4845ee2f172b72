/*
 * Turns what the slide decoders report about themselves into lengths in seconds and into a span of
 * frames and samples. A null decoder stands for a stream that is absent and adds nothing to a
 * result. SpanOfSlides gathers the counts and rates and leaves the choice of range to ResolveSpan;
 * SpanSeconds goes the other way, from a span back to time.
 */
#include "StreamSeconds.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <algorithm>
#include <cmath>

namespace render {

double AudioSeconds(SDAudioDecoder* audio)
{
    return audio != nullptr ? SDGetAudioInfo(audio)->Duration : 0.0;
}

double VideoSeconds(SDVideoDecoder* video)
{
    if (video == nullptr)
        return 0.0;
    const VideoInfo* info = AsVideoDecoder(video)->GetVideoInfo();
    // The test keeps a rate of 0 from dividing; 250 frames at 25 per second give 10 seconds.
    return info->FrameRate > 0.0 ? info->TotalFrames / info->FrameRate : 0.0;
}

bool SpanOfSlides(const RangeRequest& request, SDAudioDecoder* audio, SDVideoDecoder* video, Span& span,
                  std::string& error)
{
    std::int64_t frames = 0;
    double frameRate = 0.0;
    if (video != nullptr) {
        const VideoInfo* info = AsVideoDecoder(video)->GetVideoInfo();
        frames = info->TotalFrames;
        frameRate = info->FrameRate;
    }
    std::int64_t samples = 0;
    std::int32_t sampleRate = 0;
    if (audio != nullptr) {
        const AudioInfo* info = SDGetAudioInfo(audio);
        sampleRate = info->SampleRate;
        // As the slide counts its samples: the duration rounded to the
        // nearest sample frame.
        samples = static_cast<std::int64_t>(std::floor(info->Duration * sampleRate + 0.5));
    }
    return ResolveSpan(request, frames, frameRate, samples, sampleRate, span, error);
}

double SpanSeconds(const Span& span, SDAudioDecoder* audio, SDVideoDecoder* video)
{
    double seconds = 0.0;
    if (video != nullptr) {
        const double rate = AsVideoDecoder(video)->GetVideoInfo()->FrameRate;
        seconds = rate > 0.0 ? static_cast<double>(span.endFrame - span.firstFrame) / rate : 0.0;
    }
    // The end lies one past the last sample, so the difference is the count: 0 to 96000 at 48000
    // lasts 2 seconds.
    if (audio != nullptr && SDGetAudioInfo(audio)->SampleRate > 0)
        seconds = std::max(seconds, static_cast<double>(span.endSample - span.firstSample) /
                                        SDGetAudioInfo(audio)->SampleRate);
    return seconds;
}

} // namespace render
