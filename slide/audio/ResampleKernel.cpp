/*
 * Turns planes of source samples into interleaved 16-bit frames. The reference loop picks a row of
 * taps by phase, sums each plane through Sum, then stores the frame and steps the position.
 * FilterFrames instead hands the run to the form AudioKernels() holds, and both advance the
 * caller's offset and frac, so successive calls continue one stream.
 */
#include "audio/ResampleKernel.h"

#include "audio/AudioKernels.h"
#include "audio/ResampleSteps.h"

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

// One channel's sum in the order every form follows (see the header): the
// lanes of the vector forms, one after the other.
template <class TapAt>
float Sum(TapAt tap, const float* x, std::int32_t rowLength) noexcept
{
    float lane[kTapBlock] = {};
    for (std::int32_t i = 0; i < rowLength; i += kTapBlock) {
        for (std::int32_t k = 0; k < kTapBlock; ++k)
            lane[k] += tap(i + k) * x[i + k];
    }
    // Float addition is not associative, so this grouping is part of the result: q[0] takes lanes
    // 0, 8, 4 and 12, paired in that order.
    float q[4];
    for (int e = 0; e < 4; ++e)
        q[e] = (lane[e] + lane[8 + e]) + (lane[4 + e] + lane[12 + e]);
    return (q[0] + q[1]) + (q[2] + q[3]);
}

} // namespace

void FilterFramesReference(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                           std::int64_t frames) noexcept
{
    for (std::int64_t k = 0; k < frames; ++k, out += run.outChannels) {
        std::int16_t v[2] = {0, 0};
        // With exact phases there is no second row, so the sum below must not read b.second.
        const Blend b = run.exact ? Blend{run.rows + frac * run.rowLength, nullptr, 0.0f} : RowsAround(run, frac);
        for (std::int32_t c = 0; c < run.planes; ++c) {
            const float* x = run.plane[c] + offset;
            const float sum = run.exact
                ? Sum([&](std::int32_t i) { return b.first[i]; }, x, run.rowLength)
                : Sum([&](std::int32_t i) { return b.first[i] + b.weight * (b.second[i] - b.first[i]); }, x,
                      run.rowLength);
            // Clamping comes before the cast, which is undefined for values outside 16 bits; in
            // the default rounding mode 2.5 gives 2 and 3.5 gives 4.
            v[c] = static_cast<std::int16_t>(std::nearbyint(std::min(std::max(sum, -32768.0f), 32767.0f)));
        }
        Store(run, out, v[0], v[1]);
        Step(run, offset, frac);
    }
}

void FilterFrames(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                  std::int64_t frames) noexcept
{
    AudioKernels().filter.run(run, offset, frac, out, frames);
}

const char* FilterKernelName() noexcept
{
    return AudioKernels().filter.name;
}

} // namespace qm
