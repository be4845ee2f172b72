// The NEON form of the converter's inner loop, one frame at a time.
// Products and sums are separate instructions (vmul, vadd), as the
// reference rounds them.
#include "audio/ResampleNarrow.h"
#include "audio/arm/NeonKernels.h"

#include <arm_neon.h>

#include <cmath>

namespace qm {
namespace {

struct Neon {
    using Vector = float32x4_t;
    static float32x4_t Zero() noexcept { return vdupq_n_f32(0.0f); }
    static float32x4_t Load(const float* p) noexcept { return vld1q_f32(p); }
    static float32x4_t Broadcast(float v) noexcept { return vdupq_n_f32(v); }
    static float32x4_t Sub(float32x4_t a, float32x4_t b) noexcept { return vsubq_f32(a, b); }
    static float32x4_t Mul(float32x4_t a, float32x4_t b) noexcept { return vmulq_f32(a, b); }
    static float32x4_t Add(float32x4_t a, float32x4_t b) noexcept { return vaddq_f32(a, b); }
    static std::int16_t Round(const float32x4_t* s) noexcept
    {
        const float32x4_t q = vaddq_f32(vaddq_f32(s[0], s[2]), vaddq_f32(s[1], s[3]));
        const float32x4_t pairs = vpaddq_f32(q, q);
        const float sum = vgetq_lane_f32(pairs, 0) + vgetq_lane_f32(pairs, 1);
        return static_cast<std::int16_t>(
            std::nearbyint(sum < -32768.0f ? -32768.0f : (sum > 32767.0f ? 32767.0f : sum)));
    }
};

} // namespace

void FilterFramesNeon(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                      std::int64_t frames) noexcept
{
    FramesOneByOne<Neon>(run, offset, frac, out, frames);
}

} // namespace qm
