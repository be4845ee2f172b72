/*
 * Answers questions about one unit of output from the track alone, keeping no state. Clips and
 * transitions refer to each other by index: a clip's In and Out point into the track's
 * transitions, negative for none, and a transition's From and To into its clips. For pictures,
 * WhatTrackShows finds the clip and step, and the step then gives a weight or progress; for sound,
 * AudioGain multiplies everything that acts on a sample frame. AudioGainIsUnity tests the same
 * influences over a range, so a new factor in one must be matched in the other.
 */
#include "Timing.h"

#include <algorithm>
#include <cmath>

namespace qm::compose {

Shown WhatTrackShows(const Track& track, std::int64_t frame) noexcept
{
    Shown shown;
    for (std::size_t i = 0; i < track.Clips.size(); ++i) {
        const Clip& clip = track.Clips[i];
        if (clip.First > frame || clip.End() <= frame)
            continue;
        // Indices rise, so `>=` lets the later of two equal starts win; `>` would keep the
        // earlier.
        if (shown.Clip < 0 || clip.First >= track.Clips[static_cast<std::size_t>(shown.Clip)].First)
            shown.Clip = static_cast<int>(i);
    }
    if (shown.Clip < 0)
        return shown;
    const Clip& clip = track.Clips[static_cast<std::size_t>(shown.Clip)];
    if (clip.In >= 0) {
        const Transition& in = track.Transitions[static_cast<std::size_t>(clip.In)];
        if (frame < clip.First + in.Length) {
            shown.From = in.From;
            // Points into the track's own vector, so it holds only while the track's transitions
            // stay unchanged.
            shown.Through = &in;
            shown.Step = frame - clip.First;
        }
    }
    return shown;
}

// The fade filter's factor at `index` units into a fade of `length`:
// index * 65535 / length, in integers.
static std::int32_t RisingFactor(std::int64_t index, std::int64_t length) noexcept
{
    // Length must be above 0. Index 5 of 25 gives 13107, and the last index, 24, gives 62913: the
    // full value comes only on the unit after the fade.
    return static_cast<std::int32_t>(std::min<std::int64_t>(index * 65535 / length, 65535));
}

static FadeFactors SpanFades(std::int64_t first, std::int64_t end, std::int64_t fadeIn, std::int64_t fadeOut,
                             std::int64_t frame) noexcept
{
    FadeFactors factors;
    const std::int64_t sinceStart = frame - first;
    if (fadeIn > 0 && sinceStart < fadeIn)
        factors.In = RisingFactor(sinceStart, fadeIn);
    const std::int64_t intoFadeOut = frame - (end - fadeOut);
    // With an end of 100 and a fade out of 20, frame 80 still has 65535 and frame 99 has 3277, so
    // the last frame is not quite black.
    if (fadeOut > 0 && intoFadeOut >= 0)
        factors.Out = 65535 - RisingFactor(intoFadeOut, fadeOut);
    return factors;
}

FadeFactors VideoFades(const Clip& clip, std::int64_t frame) noexcept
{
    return SpanFades(clip.First, clip.End(), clip.FadeIn, clip.FadeOut, frame);
}

FadeFactors TitleFades(const TitleClip& title, std::int64_t frame) noexcept
{
    return SpanFades(title.First, title.End(), title.FadeIn, title.FadeOut, frame);
}

float OutgoingWeight(const Transition& transition, std::int64_t step) noexcept
{
    const float weight = 1.f - static_cast<float>(step) / static_cast<float>(transition.Length);
    return std::clamp(weight, 0.f, 1.f);
}

float IncomingProgress(const Transition& transition, std::int64_t step) noexcept
{
    const float progress = static_cast<float>(step) / static_cast<float>(transition.Length);
    return std::clamp(progress, 0.f, 1.f);
}

constexpr double kPi = 3.14159265358979323846;

static double Curve(int kind, std::int64_t index, std::int64_t length) noexcept
{
    const double x = std::clamp(static_cast<double>(index) / static_cast<double>(length), 0.0, 1.0);
    // Halfway, equal power gives about 0.707 where the linear curve gives 0.5.
    return kind == CM_CROSSFADE_EQUAL_POWER ? std::sin(x * kPi / 2.0) : x;
}

constexpr Value4 kUnity{1.0, 0.0, 0.0, 0.0};
constexpr double kMinus3Db = 0.70710678118654752440; // 1 / sqrt(2)

double AudioGain(const Track& track, const Clip& clip, std::int64_t frame) noexcept
{
    // The track's gain is looked up by output position, the clip's by position from its own start,
    // so its keyframes move with it.
    double gain = track.Gain.At(frame, kUnity)[0] * clip.Gain.At(frame - clip.First, kUnity)[0];
    if (clip.MonoAtMinus3)
        gain *= kMinus3Db;
    const std::int64_t sinceStart = frame - clip.First;
    if (clip.FadeIn > 0 && sinceStart < clip.FadeIn)
        gain *= Curve(CM_CROSSFADE_LINEAR, sinceStart, clip.FadeIn);
    const std::int64_t intoFadeOut = frame - (clip.End() - clip.FadeOut);
    if (clip.FadeOut > 0 && intoFadeOut >= 0)
        gain *= Curve(CM_CROSSFADE_LINEAR, clip.FadeOut - intoFadeOut, clip.FadeOut);
    if (clip.In >= 0) {
        const Transition& in = track.Transitions[static_cast<std::size_t>(clip.In)];
        if (sinceStart < in.Length)
            gain *= Curve(in.Kind, sinceStart, in.Length);
    }
    if (clip.Out >= 0) {
        const Transition& out = track.Transitions[static_cast<std::size_t>(clip.Out)];
        // A crossfade out is timed from the incoming clip's start, so the index is negative until
        // that clip begins.
        const std::int64_t index = frame - track.Clips[static_cast<std::size_t>(out.To)].First;
        if (index >= out.Length)
            return 0.0;
        // For a linear crossfade of 4 the outgoing clip takes 0.75, 0.5, 0.25 and 0 while the
        // incoming one takes 0, 0.25, 0.5 and 0.75.
        if (index >= 0)
            gain *= Curve(out.Kind, out.Length - 1 - index, out.Length);
    }
    return gain;
}

bool AudioGainIsUnity(const Track& track, const Clip& clip, std::int64_t from, std::int64_t to) noexcept
{
    if (clip.MonoAtMinus3 || !track.Gain.IsConstant(from, to, kUnity) ||
        !clip.Gain.IsConstant(from - clip.First, to - clip.First, kUnity))
        return false;
    if (clip.FadeIn > 0 && from < clip.First + clip.FadeIn)
        return false;
    // `to` is exclusive: with an end of 1000 and a fade out of 200, a range up to 800 passes and
    // one up to 801 does not.
    if (clip.FadeOut > 0 && to > clip.End() - clip.FadeOut)
        return false;
    if (clip.In >= 0 && from < clip.First + track.Transitions[static_cast<std::size_t>(clip.In)].Length)
        return false;
    // No upper limit is needed, since the gain is 0 once the crossfade has ended.
    if (clip.Out >= 0 && to > track.Clips[static_cast<std::size_t>(track.Transitions[static_cast<std::size_t>(clip.Out)].To)].First)
        return false;
    return true;
}

} // namespace qm::compose
