// The blends sixteen samples at a time with SSE2; the reference finishes
// each tail.
#include "x86/ComposeX86Kernels.h"

#include "BlendKernel.h"

#include <emmintrin.h>

namespace qm::compose {

// Sixteen bytes widened to four vectors of four floats.
static void Widen(__m128i bytes, __m128 out[4]) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    out[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero));
    out[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero));
    out[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero));
    out[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero));
}

// Four vectors of four floats, truncated and packed back into sixteen
// bytes.
static __m128i Narrow(const __m128 in[4]) noexcept
{
    const __m128i low = _mm_packs_epi32(_mm_cvttps_epi32(in[0]), _mm_cvttps_epi32(in[1]));
    const __m128i high = _mm_packs_epi32(_mm_cvttps_epi32(in[2]), _mm_cvttps_epi32(in[3]));
    return _mm_packus_epi16(low, high);
}

// Mixed with the same two products and one sum as the reference (no fused
// multiply-add, which would round differently).
void DissolveSse2(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
                  float weight) noexcept
{
    const __m128 wa = _mm_set1_ps(weight);
    const __m128 wb = _mm_set1_ps(1.f - weight);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128 fa[4], fb[4], out[4];
        Widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)), fa);
        Widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), fb);
        for (int q = 0; q < 4; ++q)
            out[q] = _mm_add_ps(_mm_mul_ps(fa[q], wa), _mm_mul_ps(fb[q], wb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Narrow(out));
    }
    DissolveReference(dst + i, a + i, b + i, count - i, weight);
}

// In the form s * factor + (add - level * factor): both terms are
// non-negative for the fade's constants, so the 32-bit sums and their shift
// are the reference's exactly, and the unsigned 16 x 16-bit products come
// whole from their two halves.
void FadeSse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::int32_t factor,
              std::int32_t level, std::int32_t add) noexcept
{
    std::size_t i = 0;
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
    FadeReference(dst + i, src + i, count - i, factor, level, add);
}

// Each sample's weight from its order as the reference finds it (one
// subtraction, one product, the clamp as a maximum and a minimum, which
// agree with it on every number), then the dissolve's mix with it.
void LumaBlendSse2(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, const std::uint16_t* order,
                   std::size_t count, float edge, float scale) noexcept
{
    const __m128 e = _mm_set1_ps(edge);
    const __m128 s = _mm_set1_ps(scale);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.f);
    const __m128i zero16 = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128 fa[4], fb[4], out[4];
        Widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)), fa);
        Widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), fb);
        const __m128i o0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(order + i));
        const __m128i o1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(order + i + 8));
        const __m128i orders[4] = {_mm_unpacklo_epi16(o0, zero16), _mm_unpackhi_epi16(o0, zero16),
                                   _mm_unpacklo_epi16(o1, zero16), _mm_unpackhi_epi16(o1, zero16)};
        for (int q = 0; q < 4; ++q) {
            const __m128 along = _mm_mul_ps(_mm_sub_ps(e, _mm_cvtepi32_ps(orders[q])), s);
            const __m128 t = _mm_min_ps(_mm_max_ps(along, zero), one);
            out[q] = _mm_add_ps(_mm_mul_ps(fa[q], _mm_sub_ps(one, t)), _mm_mul_ps(fb[q], t));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Narrow(out));
    }
    LumaBlendReference(dst + i, a + i, b + i, order + i, count - i, edge, scale);
}

} // namespace qm::compose
