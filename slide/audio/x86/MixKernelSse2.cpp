// The saturating mix in packed 16-bit adds, eight samples at a time:
// compilers do not reliably vectorise the clamp on their own.
#include "audio/MixKernel.h"
#include "audio/x86/X86Kernels.h"

#include <emmintrin.h>

namespace qm {

void MixSaturatingSse2(std::int16_t* dst, const std::int16_t* src, std::size_t count) noexcept
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        auto* d = reinterpret_cast<__m128i*>(dst + i);
        const auto* s = reinterpret_cast<const __m128i*>(src + i);
        _mm_storeu_si128(d, _mm_adds_epi16(_mm_loadu_si128(d), _mm_loadu_si128(s)));
    }
    MixSaturatingReference(dst + i, src + i, count - i);
}

} // namespace qm
