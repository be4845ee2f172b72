/*
 * Holds a timeline to the tool's maximum length and rates, in two stages. CheckTimelineTimes tests
 * the times written in the timeline and names the field at fault. SlideLimitProblem tests the
 * opened decoders, whose length and rates can come from the sources instead. Both take audio
 * before video and report only the first problem.
 */
#include "Limits.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

namespace render {

namespace {

// %.10g drops trailing zeros, so 3600 reads "3600 s" and 1.5 reads "1.5 s".
std::string Seconds(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.10g s", seconds);
    return text;
}

std::string RaiseHint(double maxSeconds)
{
    return "the maximum length is " + Seconds(maxSeconds) + " (--max-length raises it)";
}

// A template because audio and video sources are separate types that share these four time fields.
// The message carries a path such as video.sources[1].dEnd, the form LocateField splits.
template <class Source>
bool CheckSources(const std::vector<Source>& sources, const char* section, double maxSeconds,
                  const std::string& displayName, std::string& error)
{
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto& p = sources[i].params;
        const std::pair<const char*, double> times[] = {
            {"dStart", p.dStart}, {"dEnd", p.dEnd}, {"dTrimFrom", p.dTrimFrom}, {"dTrimTo", p.dTrimTo}};
        for (const auto& [name, value] : times) {
            // Only the upper bound is tested, so negative times pass here. A NaN fails the
            // comparison and is reported.
            if (value <= maxSeconds)
                continue;
            error = displayName + ": " + section + ".sources[" + std::to_string(i) + "]." + name + ": " +
                    Seconds(value) + " is beyond the timeline's maximum; " + RaiseHint(maxSeconds);
            return false;
        }
    }
    return true;
}

} // namespace

bool CheckTimelineTimes(const Timeline& timeline, double maxSeconds, const std::string& displayName,
                        std::string& error)
{
    if (timeline.audio && !CheckSources(timeline.audio->sources, "audio", maxSeconds, displayName, error))
        return false;
    return !timeline.video || CheckSources(timeline.video->sources, "video", maxSeconds, displayName, error);
}

// Returns an empty string when the slides are within the limits. In each section the rate is
// tested before the length.
std::string SlideLimitProblem(const Slides& slides, double maxSeconds)
{
    char text[256];
    if (slides.audio) {
        const AudioInfo* info = SDGetAudioInfo(slides.audio.get());
        if (info->SampleRate > kMaxSampleRate) {
            std::snprintf(text, sizeof(text),
                          "the audio rate taken from the first source, %d Hz, is above the tool's limit of %d Hz: "
                          "give audio.SampleRate",
                          info->SampleRate, kMaxSampleRate);
            return text;
        }
        // Negating the comparison makes a NaN duration count as too long; "Duration > maxSeconds"
        // would let it through.
        if (!(info->Duration <= maxSeconds))
            return "the audio lasts " + Seconds(info->Duration) + ", longer than allowed; " + RaiseHint(maxSeconds);
    }
    if (slides.video) {
        const VideoInfo* info = AsVideoDecoder(slides.video.get())->GetVideoInfo();
        if (info->FrameRate > kMaxFrameRate) {
            std::snprintf(text, sizeof(text),
                          "the video frame rate taken from the first source, %g fps, is above the tool's limit of "
                          "%g fps: give video.FrameRate",
                          info->FrameRate, kMaxFrameRate);
            return text;
        }
        // A frame count the library capped at the largest int32 stands for a
        // longer video than it describes.
        const bool capped = info->TotalFrames == std::numeric_limits<std::int32_t>::max();
        const double seconds = info->FrameRate > 0.0 ? info->TotalFrames / info->FrameRate : 0.0;
        // A capped count is refused whatever maxSeconds is, because the true length is unknown. At
        // 25 fps, 2147483647 frames come to about 85899346 s, and the message adds "or more".
        if (capped || !(seconds <= maxSeconds))
            return "the video lasts " + Seconds(seconds) + (capped ? " or more" : "") + ", longer than allowed; " +
                   RaiseHint(maxSeconds);
    }
    return {};
}

} // namespace render
