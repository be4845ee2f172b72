/*
 * Sends each mix through the kernel table, whose fallback is the plain loop defined here.
 */
#include "audio/MixKernel.h"

#include "audio/AudioKernels.h"

namespace qm {

void MixSaturating(std::int16_t* dst, const std::int16_t* src, std::size_t count) noexcept
{
    AudioKernels().mix.run(dst, src, count);
}

void MixSaturatingReference(std::int16_t* dst, const std::int16_t* src, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i) {
        // Summed as int, so 30000 + 10000 reaches the clamp as 40000 and is stored as 32767, not
        // wrapped.
        const int sum = dst[i] + src[i];
        dst[i] = static_cast<std::int16_t>(sum > 32767 ? 32767 : (sum < -32768 ? -32768 : sum));
    }
}

} // namespace qm
