// The title's blend sixteen samples at a time with AVX2: the SSE2 form's
// unsigned 16-bit lanes, sixteen to a vector, the same operations in the
// same order; the reference finishes the tail.
#include "x86/ComposeX86Kernels.h"

#include "TitleKernel.h"

#include <immintrin.h>

namespace qm::compose {

void BlendOverAvx2(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* alpha, std::size_t count,
                   std::int32_t opacity) noexcept
{
    const __m256i scale = _mm256_set1_epi16(static_cast<short>(opacity));
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i half = _mm256_set1_epi16(128);
    const auto widen = [](const std::uint8_t* at) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    };
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i s16 = widen(src + i);
        const __m256i d16 = widen(dst + i);
        const __m256i e = _mm256_srli_epi16(_mm256_mullo_epi16(widen(alpha + i), scale), 8);
        const __m256i t = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(s16, e), _mm256_mullo_epi16(d16, _mm256_sub_epi16(full, e))), half);
        const __m256i out16 = _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(out16), _mm256_extracti128_si256(out16, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), bytes);
    }
    BlendOverReference(dst + i, src + i, alpha + i, count - i, opacity);
}

} // namespace qm::compose
