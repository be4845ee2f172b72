// The volume eight samples at a time: 16x16 -> 32-bit products, an exact
// division by 100, a saturating narrow and the lower clamp at -32767.
#include "audio/VolumeDivision.h"
#include "audio/VolumeKernel.h"
#include "audio/arm/NeonKernels.h"

#include <arm_neon.h>

namespace qm {
namespace {

// Signed magic division: the quotient rounds toward minus infinity and is
// raised by one for negative products.
inline int32x4_t DivideBy100(int32x4_t x) noexcept
{
    const int32x2_t magic = vdup_n_s32(static_cast<std::int32_t>(kDiv100Magic));
    const int64x2_t lo = vshrq_n_s64(vmull_s32(vget_low_s32(x), magic), kDiv100Shift);
    const int64x2_t hi = vshrq_n_s64(vmull_s32(vget_high_s32(x), magic), kDiv100Shift);
    const int32x4_t q = vcombine_s32(vmovn_s64(lo), vmovn_s64(hi));
    return vsubq_s32(q, vshrq_n_s32(x, 31));
}

} // namespace

// Volumes beyond 16 bits and the tail take the reference.
void ApplyVolumeNeon(std::int16_t* samples, std::size_t count, std::int32_t percent) noexcept
{
    if (percent == 100)
        return;
    std::size_t i = 0;
    if (percent >= -32767 && percent <= 32767) {
        const int16x4_t factor = vdup_n_s16(static_cast<std::int16_t>(percent));
        const int16x8_t floor = vdupq_n_s16(-32767);
        for (; i + 8 <= count; i += 8) {
            const int16x8_t s = vld1q_s16(samples + i);
            const int32x4_t q0 = DivideBy100(vmull_s16(vget_low_s16(s), factor));
            const int32x4_t q1 = DivideBy100(vmull_s16(vget_high_s16(s), factor));
            vst1q_s16(samples + i, vmaxq_s16(vcombine_s16(vqmovn_s32(q0), vqmovn_s32(q1)), floor));
        }
    }
    ApplyVolumeReference(samples + i, count - i, percent);
}

} // namespace qm
