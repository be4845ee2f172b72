#include "BlendKernel.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QM_BLEND_SSE2 1
#endif

namespace qm::compose {

// Sixteen samples at a time with SSE2: widened to four vectors of four
// floats, mixed with the same two products and one sum as the reference
// (no fused multiply-add, which would round differently), truncated and
// packed back. The reference finishes the tail.
void Dissolve(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
              float weight) noexcept
{
    std::size_t i = 0;
#if defined(QM_BLEND_SSE2)
    const __m128 wa = _mm_set1_ps(weight);
    const __m128 wb = _mm_set1_ps(1.f - weight);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i a16[2] = {_mm_unpacklo_epi8(va, zero), _mm_unpackhi_epi8(va, zero)};
        const __m128i b16[2] = {_mm_unpacklo_epi8(vb, zero), _mm_unpackhi_epi8(vb, zero)};
        __m128i out16[2];
        for (int h = 0; h < 2; ++h) {
            const __m128 alo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(a16[h], zero));
            const __m128 ahi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(a16[h], zero));
            const __m128 blo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(b16[h], zero));
            const __m128 bhi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(b16[h], zero));
            const __m128i lo = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(alo, wa), _mm_mul_ps(blo, wb)));
            const __m128i hi = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(ahi, wa), _mm_mul_ps(bhi, wb)));
            out16[h] = _mm_packs_epi32(lo, hi);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(out16[0], out16[1]));
    }
#endif
    DissolveReference(dst + i, a + i, b + i, count - i, weight);
}

void DissolveReference(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                       std::size_t count, float weight) noexcept
{
    const float other = 1.f - weight;
    for (std::size_t i = 0; i < count; ++i) {
        const float mixed = static_cast<float>(a[i]) * weight + static_cast<float>(b[i]) * other;
        dst[i] = static_cast<std::uint8_t>(mixed);
    }
}

// Sixteen samples at a time with SSE2, in the form s * factor + (add -
// level * factor): both terms are non-negative for the fade's constants, so
// the 32-bit sums and their shift are the reference's exactly, and the
// unsigned 16 x 16-bit products come whole from their two halves.
void Fade(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::int32_t factor,
          std::int32_t level, std::int32_t add) noexcept
{
    std::size_t i = 0;
#if defined(QM_BLEND_SSE2)
    const std::int32_t offset = add - level * factor;
    if (factor >= 0 && factor <= 65535 && offset >= 0) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i f = _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(factor)));
        const __m128i c = _mm_set1_epi32(offset);
        for (; i + 16 <= count; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            __m128i out16[2];
            for (int h = 0; h < 2; ++h) {
                const __m128i s16 = h == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
                const __m128i low = _mm_mullo_epi16(s16, f);
                const __m128i high = _mm_mulhi_epu16(s16, f);
                const __m128i lo = _mm_srli_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), c), 16);
                const __m128i hi = _mm_srli_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), c), 16);
                out16[h] = _mm_packs_epi32(lo, hi);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(out16[0], out16[1]));
        }
    }
#endif
    FadeReference(dst + i, src + i, count - i, factor, level, add);
}

void FadeReference(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::int32_t factor,
                   std::int32_t level, std::int32_t add) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        dst[i] = static_cast<std::uint8_t>(((src[i] - level) * factor + add) >> 16);
}

} // namespace qm::compose
