#include "TitleKernel.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QM_TITLE_SSE2 1
#endif

namespace qm::compose {

// Sixteen samples at a time with SSE2, in unsigned 16-bit lanes: alpha
// times an opacity of at most 256 fits (65280), and so does t (at most
// 255 * 255 + 128) with its own high byte added, so every step is the
// reference's exactly. The reference finishes the tail.
void BlendOver(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* alpha, std::size_t count,
               std::int32_t opacity) noexcept
{
    std::size_t i = 0;
#if defined(QM_TITLE_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i scale = _mm_set1_epi16(static_cast<short>(opacity));
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    for (; i + 16 <= count; i += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
        __m128i out16[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i s16 = h == 0 ? _mm_unpacklo_epi8(s, zero) : _mm_unpackhi_epi8(s, zero);
            const __m128i d16 = h == 0 ? _mm_unpacklo_epi8(d, zero) : _mm_unpackhi_epi8(d, zero);
            const __m128i a16 = h == 0 ? _mm_unpacklo_epi8(a, zero) : _mm_unpackhi_epi8(a, zero);
            const __m128i e = _mm_srli_epi16(_mm_mullo_epi16(a16, scale), 8);
            const __m128i t = _mm_add_epi16(
                _mm_add_epi16(_mm_mullo_epi16(s16, e), _mm_mullo_epi16(d16, _mm_sub_epi16(full, e))), half);
            out16[h] = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(out16[0], out16[1]));
    }
#endif
    BlendOverReference(dst + i, src + i, alpha + i, count - i, opacity);
}

void BlendOverReference(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* alpha, std::size_t count,
                        std::int32_t opacity) noexcept
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t e = (alpha[i] * opacity) >> 8;
        const std::int32_t t = src[i] * e + dst[i] * (255 - e) + 128;
        dst[i] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
    }
}

} // namespace qm::compose
