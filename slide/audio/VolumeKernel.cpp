#include "audio/VolumeKernel.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QM_VOLUME_SSE2 1
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#define QM_VOLUME_NEON 1
#endif

namespace qm {
namespace {

// n / 100 == (n * kDiv100Magic) >> kDiv100Shift for every n below 2^32: the
// multiply-and-shift compilers emit for an unsigned division by 100. The
// products below are at most 2^30 in magnitude, so this is exact for them.
constexpr std::uint32_t kDiv100Magic = 1374389535u;
constexpr int kDiv100Shift = 37;

#if defined(QM_VOLUME_SSE2)
// trunc(x / 100) for four int32 lanes of magnitude below 2^31: the quotient
// of |x|, with the sign put back (SSE2 has only the unsigned 32x32 multiply).
__m128i DivideBy100(__m128i x) noexcept
{
    const __m128i sign = _mm_srai_epi32(x, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(x, sign), sign);
    const __m128i magic = _mm_set1_epi32(static_cast<int>(kDiv100Magic));
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(magnitude, magic), kDiv100Shift);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(magnitude, 32), magic), kDiv100Shift);
    const __m128i quotient = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    return _mm_sub_epi32(_mm_xor_si128(quotient, sign), sign);
}
#endif

} // namespace

// Eight samples at a time: 16x16 -> 32-bit products, an exact division by
// 100, a saturating pack and the lower clamp at -32767; the reference
// finishes the tail.
void ApplyVolume(std::int16_t* samples, std::size_t count, std::int32_t percent) noexcept
{
    if (percent == 100)
        return;
    std::size_t i = 0;
#if defined(QM_VOLUME_SSE2) || defined(QM_VOLUME_NEON)
    if (percent >= -32767 && percent <= 32767) {
#if defined(QM_VOLUME_SSE2)
        const __m128i factor = _mm_set1_epi16(static_cast<std::int16_t>(percent));
        const __m128i floor = _mm_set1_epi16(-32767);
        for (; i + 8 <= count; i += 8) {
            auto* p = reinterpret_cast<__m128i*>(samples + i);
            const __m128i s = _mm_loadu_si128(p);
            const __m128i lo = _mm_mullo_epi16(s, factor);
            const __m128i hi = _mm_mulhi_epi16(s, factor);
            const __m128i q0 = DivideBy100(_mm_unpacklo_epi16(lo, hi));
            const __m128i q1 = DivideBy100(_mm_unpackhi_epi16(lo, hi));
            _mm_storeu_si128(p, _mm_max_epi16(_mm_packs_epi32(q0, q1), floor));
        }
#else
        const int16x4_t factor = vdup_n_s16(static_cast<std::int16_t>(percent));
        const int32x2_t magic = vdup_n_s32(static_cast<std::int32_t>(kDiv100Magic));
        const int16x8_t floor = vdupq_n_s16(-32767);
        // Signed magic division: the quotient rounds toward minus infinity
        // and is raised by one for negative products.
        auto divide = [&](int32x4_t x) {
            const int64x2_t lo = vshrq_n_s64(vmull_s32(vget_low_s32(x), magic), kDiv100Shift);
            const int64x2_t hi = vshrq_n_s64(vmull_s32(vget_high_s32(x), magic), kDiv100Shift);
            const int32x4_t q = vcombine_s32(vmovn_s64(lo), vmovn_s64(hi));
            return vsubq_s32(q, vshrq_n_s32(x, 31));
        };
        for (; i + 8 <= count; i += 8) {
            const int16x8_t s = vld1q_s16(samples + i);
            const int32x4_t q0 = divide(vmull_s16(vget_low_s16(s), factor));
            const int32x4_t q1 = divide(vmull_s16(vget_high_s16(s), factor));
            vst1q_s16(samples + i, vmaxq_s16(vcombine_s16(vqmovn_s32(q0), vqmovn_s32(q1)), floor));
        }
#endif
    }
#endif
    ApplyVolumeReference(samples + i, count - i, percent);
}

void ApplyVolumeReference(std::int16_t* samples, std::size_t count, std::int32_t percent) noexcept
{
    if (percent == 100)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t scaled = static_cast<std::int64_t>(samples[i]) * percent / 100;
        samples[i] = static_cast<std::int16_t>(std::clamp<std::int64_t>(scaled, -32767, 32767));
    }
}

} // namespace qm
