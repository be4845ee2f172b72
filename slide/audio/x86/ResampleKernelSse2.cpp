// The SSE2 form of the converter's inner loop, one frame at a time: what
// 32-bit x86 runs (its eight vector registers would not hold the wide
// forms' sums).
#include "audio/ResampleSteps.h"
#include "audio/x86/X86Kernels.h"

#include <emmintrin.h>

namespace qm {
namespace {

inline std::int16_t Round(__m128 v) noexcept
{
    v = _mm_add_ps(v, _mm_movehl_ps(v, v));
    v = _mm_add_ss(v, _mm_shuffle_ps(v, v, 1));
    v = _mm_min_ss(_mm_max_ss(v, _mm_set_ss(-32768.0f)), _mm_set_ss(32767.0f));
    return static_cast<std::int16_t>(_mm_cvtss_si32(v));
}

} // namespace

// A mono run reads its plane twice; both channels share each load of the
// taps.
void FilterFramesSse2(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                      std::int64_t frames) noexcept
{
    const std::int32_t n = run.rowLength;
    for (std::int64_t k = 0; k < frames; ++k, out += run.outChannels) {
        const float* l = run.plane[0] + offset;
        const float* r = run.plane[run.planes - 1] + offset;
        __m128 l0 = _mm_setzero_ps(), l1 = _mm_setzero_ps(), r0 = _mm_setzero_ps(), r1 = _mm_setzero_ps();
        if (run.exact) {
            const float* t = run.rows + frac * n;
            for (std::int32_t i = 0; i < n; i += 8) {
                const __m128 t0 = _mm_loadu_ps(t + i);
                const __m128 t1 = _mm_loadu_ps(t + i + 4);
                l0 = _mm_add_ps(l0, _mm_mul_ps(t0, _mm_loadu_ps(l + i)));
                l1 = _mm_add_ps(l1, _mm_mul_ps(t1, _mm_loadu_ps(l + i + 4)));
                r0 = _mm_add_ps(r0, _mm_mul_ps(t0, _mm_loadu_ps(r + i)));
                r1 = _mm_add_ps(r1, _mm_mul_ps(t1, _mm_loadu_ps(r + i + 4)));
            }
        } else {
            const Blend b = RowsAround(run, frac);
            const __m128 w = _mm_set1_ps(b.weight);
            for (std::int32_t i = 0; i < n; i += 4) {
                const __m128 a = _mm_loadu_ps(b.first + i);
                const __m128 t = _mm_add_ps(a, _mm_mul_ps(w, _mm_sub_ps(_mm_loadu_ps(b.second + i), a)));
                l0 = _mm_add_ps(l0, _mm_mul_ps(t, _mm_loadu_ps(l + i)));
                r0 = _mm_add_ps(r0, _mm_mul_ps(t, _mm_loadu_ps(r + i)));
            }
        }
        Store(run, out, Round(_mm_add_ps(l0, l1)), Round(_mm_add_ps(r0, r1)));
        Step(run, offset, frac);
    }
}

} // namespace qm
