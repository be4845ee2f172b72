// What every form of the converter's inner loop shares: the step from one
// output frame to the next, the rows of taps of a frame, and the store of
// its samples. In an unnamed namespace: the forms are built for different
// instruction sets, and a copy built for one must not stand in for
// another's at link time.
#ifndef QM_AUDIO_RESAMPLESTEPS_H
#define QM_AUDIO_RESAMPLESTEPS_H

#include "audio/ResampleKernel.h"

#include <cstdint>

namespace qm {
namespace {

// Without a branch: the carry follows the ratio's pattern, which a branch
// predictor would miss often.
inline void Step(const FilterRun& run, std::int64_t& offset, std::int64_t& frac) noexcept
{
    frac += run.fracStep;
    const std::int64_t carry = frac >= run.outRate ? 1 : 0;
    frac -= carry * run.outRate;
    offset += run.wholeStep + carry;
}

// The rows around frac and the weight of the second, for interpolated
// phases.
struct Blend {
    const float* first;
    const float* second;
    float weight;
};
inline Blend RowsAround(const FilterRun& run, std::int64_t frac) noexcept
{
    const std::int64_t at = frac * run.phases;
    const std::int64_t row = at / run.outRate;
    const float* first = run.rows + row * run.rowLength;
    return {first, first + run.rowLength, static_cast<float>(at % run.outRate) / static_cast<float>(run.outRate)};
}

// A run's layout, as a type: two planes or one, exact or interpolated
// phases.
template <bool kStereo, bool kExact>
struct RunShape {
};

// Calls frames(RunShape<...>) for the run's layout, so that a form has a
// loop of its own for each.
template <class Frames>
inline void ForShape(const FilterRun& run, Frames frames) noexcept
{
    if (run.planes == 2)
        run.exact ? frames(RunShape<true, true> {}) : frames(RunShape<true, false> {});
    else
        run.exact ? frames(RunShape<false, true> {}) : frames(RunShape<false, false> {});
}

inline void Store(const FilterRun& run, std::int16_t* out, std::int16_t left, std::int16_t right) noexcept
{
    out[0] = left;
    if (run.outChannels == 2)
        out[1] = run.planes == 2 ? right : left;
}

} // namespace
} // namespace qm

#endif // QM_AUDIO_RESAMPLESTEPS_H
