// The NEON form of the converter's inner loop, one frame at a time. The
// sixteen lanes of a sum are four vectors; products and sums are separate
// instructions (vmul, vadd), as the reference rounds them.
#include "audio/ResampleSteps.h"
#include "audio/arm/NeonKernels.h"

#include <arm_neon.h>

#include <cmath>

namespace qm {
namespace {

// A channel's four vectors of lanes added up in the order of the
// reference, clamped and rounded to nearest.
inline std::int16_t Round(const float32x4_t* s) noexcept
{
    const float32x4_t q = vaddq_f32(vaddq_f32(s[0], s[2]), vaddq_f32(s[1], s[3]));
    const float32x4_t pairs = vpaddq_f32(q, q);
    const float sum = vgetq_lane_f32(pairs, 0) + vgetq_lane_f32(pairs, 1);
    return static_cast<std::int16_t>(std::nearbyint(sum < -32768.0f ? -32768.0f : (sum > 32767.0f ? 32767.0f : sum)));
}

template <bool kStereo, bool kExact>
void FramesOf(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out, std::int64_t frames,
              RunShape<kStereo, kExact>) noexcept
{
    const std::int32_t n = run.rowLength;
    for (std::int64_t k = 0; k < frames; ++k, out += run.outChannels) {
        const float* l = run.plane[0] + offset;
        const float* r = run.plane[run.planes - 1] + offset;
        const Blend b = kExact ? Blend {run.rows + frac * n, nullptr, 0.0f} : RowsAround(run, frac);
        float32x4_t sl[4], sr[4];
        for (int q = 0; q < 4; ++q)
            sl[q] = sr[q] = vdupq_n_f32(0.0f);
        for (std::int32_t i = 0; i < n; i += kTapBlock) {
            for (int q = 0; q < 4; ++q) {
                const std::int32_t at = i + 4 * q;
                float32x4_t tap = vld1q_f32(b.first + at);
                if (!kExact)
                    tap = vaddq_f32(tap, vmulq_n_f32(vsubq_f32(vld1q_f32(b.second + at), tap), b.weight));
                sl[q] = vaddq_f32(sl[q], vmulq_f32(tap, vld1q_f32(l + at)));
                if (kStereo)
                    sr[q] = vaddq_f32(sr[q], vmulq_f32(tap, vld1q_f32(r + at)));
            }
        }
        const std::int16_t left = Round(sl);
        Store(run, out, left, kStereo ? Round(sr) : left);
        Step(run, offset, frac);
    }
}

} // namespace

void FilterFramesNeon(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                      std::int64_t frames) noexcept
{
    ForShape(run, [&](auto shape) { FramesOf(run, offset, frac, out, frames, shape); });
}

} // namespace qm
