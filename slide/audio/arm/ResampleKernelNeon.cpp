// The NEON form of the converter's inner loop, one frame at a time.
#include "audio/ResampleSteps.h"
#include "audio/arm/NeonKernels.h"

#include <arm_neon.h>

#include <cmath>

namespace qm {
namespace {

inline std::int16_t Round(float32x4_t v) noexcept
{
    const float32x2_t s = vadd_f32(vget_low_f32(v), vget_high_f32(v));
    const float sum = vget_lane_f32(vpadd_f32(s, s), 0);
    return static_cast<std::int16_t>(std::nearbyint(sum < -32768.0f ? -32768.0f : (sum > 32767.0f ? 32767.0f : sum)));
}

} // namespace

void FilterFramesNeon(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                      std::int64_t frames) noexcept
{
    const std::int32_t n = run.rowLength;
    for (std::int64_t k = 0; k < frames; ++k, out += run.outChannels) {
        const float* l = run.plane[0] + offset;
        const float* r = run.plane[run.planes - 1] + offset;
        float32x4_t l0 = vdupq_n_f32(0.0f), l1 = l0, r0 = l0, r1 = l0;
        if (run.exact) {
            const float* t = run.rows + frac * n;
            for (std::int32_t i = 0; i < n; i += 8) {
                const float32x4_t t0 = vld1q_f32(t + i);
                const float32x4_t t1 = vld1q_f32(t + i + 4);
                l0 = vmlaq_f32(l0, t0, vld1q_f32(l + i));
                l1 = vmlaq_f32(l1, t1, vld1q_f32(l + i + 4));
                r0 = vmlaq_f32(r0, t0, vld1q_f32(r + i));
                r1 = vmlaq_f32(r1, t1, vld1q_f32(r + i + 4));
            }
        } else {
            const Blend b = RowsAround(run, frac);
            for (std::int32_t i = 0; i < n; i += 4) {
                const float32x4_t a = vld1q_f32(b.first + i);
                const float32x4_t t = vmlaq_n_f32(a, vsubq_f32(vld1q_f32(b.second + i), a), b.weight);
                l0 = vmlaq_f32(l0, t, vld1q_f32(l + i));
                r0 = vmlaq_f32(r0, t, vld1q_f32(r + i));
            }
        }
        Store(run, out, Round(vaddq_f32(l0, l1)), Round(vaddq_f32(r0, r1)));
        Step(run, offset, frac);
    }
}

} // namespace qm
