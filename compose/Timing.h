// What a track gives at one unit of output (a frame of a video track, a
// sample frame of an audio track): which clips, at which step of a
// transition, with which fade.
#ifndef QM_COMPOSE_TIMING_H
#define QM_COMPOSE_TIMING_H

#include "Model.h"

#include <cstdint>

namespace qm::compose {

// The clip a video track shows at a frame: of the clips that cover it, the
// one that starts last (of equal starts, the one added last), as a slide
// shows them. Inside that clip's transition in, From is the outgoing clip
// and Step counts the transition's frames from 0.
struct Shown {
    int Clip = -1; // -1: the track shows nothing there
    int From = -1;
    const Transition* Through = nullptr;
    std::int64_t Step = 0;
};
Shown WhatTrackShows(const Track& track, std::int64_t frame) noexcept;

// The fade filter's factors of a clip at a frame, 0 (black) to 65535 (the
// clip as it is): the fade in's, then the fade out's.
struct FadeFactors {
    std::int32_t In = 65535;
    std::int32_t Out = 65535;
};
FadeFactors VideoFades(const Clip& clip, std::int64_t frame) noexcept;
// The same factors for a title clip, from transparent and to it.
FadeFactors TitleFades(const TitleClip& title, std::int64_t frame) noexcept;

// The share of a transition's outgoing clip at a step, as xfade computes
// it: 1 - step / length in single precision.
float OutgoingWeight(const Transition& transition, std::int64_t step) noexcept;

// The incoming clip's share at a step of a luma wipe: step / length in
// single precision.
float IncomingProgress(const Transition& transition, std::int64_t step) noexcept;

// The gain of an audio clip at a sample frame inside its span: its track's
// and its own keyframed gains, its mono level, its fades and its
// crossfades multiplied, 0 once a crossfade out has ended. Each is
// the curve of FFmpeg's afade and acrossfade filters: fade in index / n,
// fade out (n - index) / n, crossfade in curve(index / n), crossfade out
// curve((n - 1 - index) / n).
double AudioGain(const Track& track, const Clip& clip, std::int64_t frame) noexcept;

// Whether a clip's gain is 1 over all of [from, to): no fade or crossfade
// reaches into it.
bool AudioGainIsUnity(const Track& track, const Clip& clip, std::int64_t from, std::int64_t to) noexcept;

} // namespace qm::compose

#endif // QM_COMPOSE_TIMING_H
