// The blends sixteen samples at a time with AVX2: eight floats or 32-bit
// integers to a vector, the same operations as the SSE2 forms and the
// references in the same order; the reference finishes each tail.
#include "x86/ComposeX86Kernels.h"

#include "BlendKernel.h"

#include <immintrin.h>

namespace qm::compose {

// Eight bytes widened to eight floats.
static __m256 Widen8(const std::uint8_t* at) noexcept
{
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))));
}

// Two vectors of eight 32-bit integers in 0 to 255 packed into sixteen
// bytes in order (the packs work within each 128-bit half, which the
// permute undoes).
static void Store16(std::uint8_t* at, __m256i low, __m256i high) noexcept
{
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
}

void DissolveAvx2(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
                  float weight) noexcept
{
    const __m256 wa = _mm256_set1_ps(weight);
    const __m256 wb = _mm256_set1_ps(1.f - weight);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i out[2];
        for (int h = 0; h < 2; ++h) {
            const std::size_t at = i + 8 * static_cast<std::size_t>(h);
            const __m256 mixed = _mm256_add_ps(_mm256_mul_ps(Widen8(a + at), wa), _mm256_mul_ps(Widen8(b + at), wb));
            out[h] = _mm256_cvttps_epi32(mixed);
        }
        Store16(dst + i, out[0], out[1]);
    }
    DissolveReference(dst + i, a + i, b + i, count - i, weight);
}

// s * factor + (add - level * factor) in 32-bit lanes, as the SSE2 form has
// it: the same sums, whole, and their shift.
void FadeAvx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::int32_t factor,
              std::int32_t level, std::int32_t add) noexcept
{
    std::size_t i = 0;
    const std::int32_t offset = add - level * factor;
    if (factor >= 0 && factor <= 65535 && offset >= 0) {
        const __m256i f = _mm256_set1_epi32(factor);
        const __m256i c = _mm256_set1_epi32(offset);
        for (; i + 16 <= count; i += 16) {
            __m256i out[2];
            for (int h = 0; h < 2; ++h) {
                const __m256i s = _mm256_cvtepu8_epi32(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i + 8 * static_cast<std::size_t>(h))));
                out[h] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(s, f), c), 16);
            }
            Store16(dst + i, out[0], out[1]);
        }
    }
    FadeReference(dst + i, src + i, count - i, factor, level, add);
}

void LumaBlendAvx2(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, const std::uint16_t* order,
                   std::size_t count, float edge, float scale) noexcept
{
    const __m256 e = _mm256_set1_ps(edge);
    const __m256 s = _mm256_set1_ps(scale);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.f);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i out[2];
        for (int h = 0; h < 2; ++h) {
            const std::size_t at = i + 8 * static_cast<std::size_t>(h);
            const __m256 o = _mm256_cvtepi32_ps(
                _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(order + at))));
            const __m256 t = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(e, o), s), zero), one);
            const __m256 mixed =
                _mm256_add_ps(_mm256_mul_ps(Widen8(a + at), _mm256_sub_ps(one, t)), _mm256_mul_ps(Widen8(b + at), t));
            out[h] = _mm256_cvttps_epi32(mixed);
        }
        Store16(dst + i, out[0], out[1]);
    }
    LumaBlendReference(dst + i, a + i, b + i, order + i, count - i, edge, scale);
}

} // namespace qm::compose
