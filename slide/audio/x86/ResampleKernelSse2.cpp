// The SSE2 form of the converter's inner loop, one frame at a time: what
// 32-bit x86 runs (its eight vector registers would not hold the wide
// forms' sums).
#include "audio/ResampleNarrow.h"
#include "audio/x86/X86Kernels.h"

#include <emmintrin.h>

namespace qm {
namespace {

struct Sse2 {
    using Vector = __m128;
    static __m128 Zero() noexcept { return _mm_setzero_ps(); }
    static __m128 Load(const float* p) noexcept { return _mm_loadu_ps(p); }
    static __m128 Broadcast(float v) noexcept { return _mm_set1_ps(v); }
    static __m128 Sub(__m128 a, __m128 b) noexcept { return _mm_sub_ps(a, b); }
    static __m128 Mul(__m128 a, __m128 b) noexcept { return _mm_mul_ps(a, b); }
    static __m128 Add(__m128 a, __m128 b) noexcept { return _mm_add_ps(a, b); }
    static std::int16_t Round(const __m128* s) noexcept
    {
        const __m128 q = _mm_add_ps(_mm_add_ps(s[0], s[2]), _mm_add_ps(s[1], s[3]));
        const __m128 pairs = _mm_add_ps(q, _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 3, 0, 1)));
        __m128 v = _mm_add_ss(pairs, _mm_movehl_ps(pairs, pairs));
        v = _mm_min_ss(_mm_max_ss(v, _mm_set_ss(-32768.0f)), _mm_set_ss(32767.0f));
        return static_cast<std::int16_t>(_mm_cvtss_si32(v));
    }
};

} // namespace

void FilterFramesSse2(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                      std::int64_t frames) noexcept
{
    FramesOneByOne<Sse2>(run, offset, frac, out, frames);
}

} // namespace qm
