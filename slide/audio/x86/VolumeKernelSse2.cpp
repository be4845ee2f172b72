// The volume eight samples at a time: 16x16 -> 32-bit products, an exact
// division by 100, a saturating pack and the lower clamp at -32767.
#include "audio/VolumeDivision.h"
#include "audio/VolumeKernel.h"
#include "audio/x86/X86Kernels.h"

#include <emmintrin.h>

namespace qm {
namespace {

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

} // namespace

// Volumes beyond 16 bits and the tail take the reference.
void ApplyVolumeSse2(std::int16_t* samples, std::size_t count, std::int32_t percent) noexcept
{
    if (percent == 100)
        return;
    std::size_t i = 0;
    if (percent >= -32767 && percent <= 32767) {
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
    }
    ApplyVolumeReference(samples + i, count - i, percent);
}

} // namespace qm
