/*
 * Holds times and rates to the tool's upper bounds and words the message when one is broken. Times
 * written in a timeline are walked section by section, each tested with the path of its field at
 * hand, so that the error can point at it; built slides and composition lengths are tested as
 * plain numbers. The walking functions return false and fill error, while the two Problem
 * functions return the message, empty meaning accepted. Comparisons of lengths are written so that
 * NaN counts as too long, and a time equal to the maximum passes.
 */
#include "Limits.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

namespace render {

namespace {

// Ten significant digits keep a value just over the bound apart from it: 86400.0001 prints in
// full, where plain %g would show 86400.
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

// Serves the audio and the video sources alike, as both carry these four times in params. With a
// maximum of 86400, a dEnd of 90000 in the third audio source is reported as
// audio.sources[2].dEnd, since the index counts from 0. Only the first offender in list order is
// named, and no lower bound is tested here.
template <class Source>
bool CheckSources(const std::vector<Source>& sources, const char* section, double maxSeconds,
                  const std::string& displayName, std::string& error)
{
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto& p = sources[i].params;
        const std::pair<const char*, double> times[] = {
            {"dStart", p.dStart}, {"dEnd", p.dEnd}, {"dTrimFrom", p.dTrimFrom}, {"dTrimTo", p.dTrimTo}};
        for (const auto& [name, value] : times) {
            if (value <= maxSeconds)
                continue;
            error = displayName + ": " + section + ".sources[" + std::to_string(i) + "]." + name + ": " +
                    Seconds(value) + " is beyond the timeline's maximum; " + RaiseHint(maxSeconds);
            return false;
        }
    }
    return true;
}

// True means trouble here, the reverse of the Check functions, so the caller returns false on it.
// error is left alone when the value fits.
bool Beyond(double value, double maxSeconds, const std::string& field, const std::string& displayName,
            std::string& error)
{
    if (value <= maxSeconds)
        return false;
    error = displayName + ": " + field + ": " + Seconds(value) + " is beyond the timeline's maximum; " +
            RaiseHint(maxSeconds);
    return true;
}

const char* PropertyField(int property)
{
    switch (property) {
    case CM_PROPERTY_OPACITY:
        return "opacity";
    case CM_PROPERTY_RECT:
        return "rect";
    case CM_PROPERTY_CROP:
        return "crop";
    // Whatever is not one of the three properties above is named as gain.
    default:
        return "gain";
    }
}

// Keyframes are held in the order of their lists, each property's in one.
bool CheckKeyframes(const std::vector<CMKeyframe>& keyframes, const std::string& where, double maxSeconds,
                    const std::string& displayName, std::string& error)
{
    std::size_t inList = 0;
    for (std::size_t k = 0; k < keyframes.size(); ++k) {
        // Restarts the count when the property changes, which relies on each property's keyframes
        // standing together: opacity, opacity, gain gives opacity[0], opacity[1], gain[0]. The
        // test of k keeps the first round from reading before the vector.
        inList = k > 0 && keyframes[k].Property == keyframes[k - 1].Property ? inList + 1 : 0;
        const std::string field = where + "." + PropertyField(keyframes[k].Property) + "[" +
                                  std::to_string(inList) + "].dTime";
        if (Beyond(keyframes[k].dTime, maxSeconds, field, displayName, error))
            return false;
    }
    return true;
}

// The times of every clip, title, transition and keyframe of a composition.
bool CheckComposition(const CompositionSection& composition, double maxSeconds, const std::string& displayName,
                      std::string& error)
{
    // The track's own keyframes come before its clips, and a clip's times before its keyframes,
    // which settles the field that is named when several are too late.
    for (std::size_t t = 0; t < composition.tracks.size(); ++t) {
        const CompositionTrack& track = composition.tracks[t];
        const std::string at = "composition.tracks[" + std::to_string(t) + "]";
        if (!CheckKeyframes(track.keyframes, at, maxSeconds, displayName, error))
            return false;
        for (std::size_t c = 0; c < track.clips.size(); ++c) {
            const CMClipParams& p = track.clips[c].params;
            const std::string clip = at + ".clips[" + std::to_string(c) + "]";
            const std::pair<const char*, double> times[] = {{"dStart", p.dStart},   {"dEnd", p.dEnd},
                                                            {"dTrimFrom", p.dTrimFrom}, {"dTrimTo", p.dTrimTo},
                                                            {"dFadeIn", p.dFadeIn}, {"dFadeOut", p.dFadeOut}};
            for (const auto& [name, value] : times)
                if (Beyond(value, maxSeconds, clip + "." + name, displayName, error))
                    return false;
            if (!CheckKeyframes(track.clips[c].keyframes, clip, maxSeconds, displayName, error))
                return false;
        }
        for (std::size_t c = 0; c < track.titles.size(); ++c)
            if (Beyond(track.titles[c].params.dEnd, maxSeconds, at + ".clips[" + std::to_string(c) + "].dEnd",
                       displayName, error))
                return false;
        for (std::size_t i = 0; i < track.transitions.size(); ++i)
            if (Beyond(track.transitions[i].params.dDuration, maxSeconds,
                       at + ".transitions[" + std::to_string(i) + "].dDuration", displayName, error))
                return false;
    }
    return true;
}

} // namespace

// A section the timeline lacks is passed over; the others are tried in the order audio,
// composition, video, ending at the first failure.
bool CheckTimelineTimes(const Timeline& timeline, double maxSeconds, const std::string& displayName,
                        std::string& error)
{
    if (timeline.audio && !CheckSources(timeline.audio->sources, "audio", maxSeconds, displayName, error))
        return false;
    if (timeline.composition && !CheckComposition(*timeline.composition, maxSeconds, displayName, error))
        return false;
    return !timeline.video || CheckSources(timeline.video->sources, "video", maxSeconds, displayName, error);
}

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
        // A rate of 0 would divide by zero, so such a video counts as 0 s and passes unless
        // capped. At 25 fps a capped count gives 85899345.88 s, a floor instead of the length, and
        // is refused even under a higher --max-length.
        const double seconds = info->FrameRate > 0.0 ? info->TotalFrames / info->FrameRate : 0.0;
        if (capped || !(seconds <= maxSeconds))
            return "the video lasts " + Seconds(seconds) + (capped ? " or more" : "") + ", longer than allowed; " +
                   RaiseHint(maxSeconds);
    }
    return {};
}

// Video is tested first, so when both streams are too long only its length is reported.
std::string CompositionLimitProblem(double videoSeconds, double audioSeconds, double maxSeconds)
{
    if (!(videoSeconds <= maxSeconds))
        return "the composition's video lasts " + Seconds(videoSeconds) + ", longer than allowed; " +
               RaiseHint(maxSeconds);
    if (!(audioSeconds <= maxSeconds))
        return "the composition's audio lasts " + Seconds(audioSeconds) + ", longer than allowed; " +
               RaiseHint(maxSeconds);
    return {};
}

} // namespace render
