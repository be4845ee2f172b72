#include "audio/MixKernel.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QM_MIX_SSE2 1
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#define QM_MIX_NEON 1
#endif

namespace qm {

// Packed saturating 16-bit adds where the target has them (SSE2 on x86-64,
// NEON on ARM), eight samples at a time; the reference finishes the tail.
// Compilers do not reliably vectorise the clamp on their own.
void MixSaturating(std::int16_t* dst, const std::int16_t* src, std::size_t count) noexcept
{
    std::size_t i = 0;
#if defined(QM_MIX_SSE2)
    for (; i + 8 <= count; i += 8) {
        auto* d = reinterpret_cast<__m128i*>(dst + i);
        const auto* s = reinterpret_cast<const __m128i*>(src + i);
        _mm_storeu_si128(d, _mm_adds_epi16(_mm_loadu_si128(d), _mm_loadu_si128(s)));
    }
#elif defined(QM_MIX_NEON)
    for (; i + 8 <= count; i += 8)
        vst1q_s16(dst + i, vqaddq_s16(vld1q_s16(dst + i), vld1q_s16(src + i)));
#endif
    MixSaturatingReference(dst + i, src + i, count - i);
}

void MixSaturatingReference(std::int16_t* dst, const std::int16_t* src, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i) {
        const int sum = dst[i] + src[i];
        dst[i] = static_cast<std::int16_t>(sum > 32767 ? 32767 : (sum < -32768 ? -32768 : sum));
    }
}

} // namespace qm
