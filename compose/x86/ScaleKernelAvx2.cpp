// The scaling's row mix sixteen samples at a time with AVX2; the reference
// finishes the tail.
#include "x86/ComposeX86Kernels.h"

#include "ScaleKernel.h"

#include <immintrin.h>

namespace qm::compose {

// As the SSE2 form: 16-bit products whose sum stays below 65536.
void MixRowsAvx2(std::uint16_t* mixed, const std::uint8_t* top, const std::uint8_t* bottom, std::int32_t count,
                 std::int32_t down) noexcept
{
    const __m256i up = _mm256_set1_epi16(static_cast<short>(256 - down));
    const __m256i weight = _mm256_set1_epi16(static_cast<short>(down));
    std::int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i)));
        const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i)));
        const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, up), _mm256_mullo_epi16(b, weight));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mixed + i), sum);
    }
    MixRowsReference(mixed + i, top + i, bottom + i, count - i, down);
}

} // namespace qm::compose
