// The saturating mix in packed 16-bit adds, eight samples at a time.
#include "audio/MixKernel.h"
#include "audio/arm/NeonKernels.h"

#include <arm_neon.h>

namespace qm {

void MixSaturatingNeon(std::int16_t* dst, const std::int16_t* src, std::size_t count) noexcept
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        vst1q_s16(dst + i, vqaddq_s16(vld1q_s16(dst + i), vld1q_s16(src + i)));
    MixSaturatingReference(dst + i, src + i, count - i);
}

} // namespace qm
