// The scaling's row mix eight samples at a time with SSE2; the reference
// finishes the tail.
#include "x86/ComposeX86Kernels.h"

#include "ScaleKernel.h"

#include <emmintrin.h>

namespace qm::compose {

// Widened to 16 bits; each product and their sum stay below 65536, so the
// low halves of the 16-bit products are exact.
void MixRowsSse2(std::uint16_t* mixed, const std::uint8_t* top, const std::uint8_t* bottom, std::int32_t count,
                 std::int32_t down) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i up = _mm_set1_epi16(static_cast<short>(256 - down));
    const __m128i weight = _mm_set1_epi16(static_cast<short>(down));
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + i)), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + i)), zero);
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, up), _mm_mullo_epi16(b, weight));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mixed + i), sum);
    }
    MixRowsReference(mixed + i, top + i, bottom + i, count - i, down);
}

} // namespace qm::compose
