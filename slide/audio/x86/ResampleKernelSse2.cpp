// The SSE2 form of the converter's inner loop, one frame at a time: what
// 32-bit x86 runs (its eight vector registers would not hold the wide
// forms' sums). The sixteen lanes of a sum are four vectors.
#include "audio/ResampleSteps.h"
#include "audio/x86/X86Kernels.h"

#include <emmintrin.h>

namespace qm {
namespace {

// A channel's four vectors of lanes added up in the order of the
// reference, clamped and rounded to nearest.
inline std::int16_t Round(const __m128* s) noexcept
{
    const __m128 q = _mm_add_ps(_mm_add_ps(s[0], s[2]), _mm_add_ps(s[1], s[3]));
    const __m128 pairs = _mm_add_ps(q, _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 3, 0, 1)));
    __m128 v = _mm_add_ss(pairs, _mm_movehl_ps(pairs, pairs));
    v = _mm_min_ss(_mm_max_ss(v, _mm_set_ss(-32768.0f)), _mm_set_ss(32767.0f));
    return static_cast<std::int16_t>(_mm_cvtss_si32(v));
}

template <bool kStereo, bool kExact>
void FramesOf(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out, std::int64_t frames,
              RunShape<kStereo, kExact>) noexcept
{
    const std::int32_t n = run.rowLength;
    for (std::int64_t k = 0; k < frames; ++k, out += run.outChannels) {
        const float* l = run.plane[0] + offset;
        const float* r = run.plane[run.planes - 1] + offset;
        const Blend b = kExact ? Blend {run.rows + frac * n, nullptr, 0.0f} : RowsAround(run, frac);
        const __m128 w = _mm_set1_ps(b.weight);
        __m128 sl[4], sr[4];
        for (int q = 0; q < 4; ++q)
            sl[q] = sr[q] = _mm_setzero_ps();
        for (std::int32_t i = 0; i < n; i += kTapBlock) {
            for (int q = 0; q < 4; ++q) {
                const std::int32_t at = i + 4 * q;
                __m128 tap = _mm_loadu_ps(b.first + at);
                if (!kExact)
                    tap = _mm_add_ps(tap, _mm_mul_ps(w, _mm_sub_ps(_mm_loadu_ps(b.second + at), tap)));
                sl[q] = _mm_add_ps(sl[q], _mm_mul_ps(tap, _mm_loadu_ps(l + at)));
                if (kStereo)
                    sr[q] = _mm_add_ps(sr[q], _mm_mul_ps(tap, _mm_loadu_ps(r + at)));
            }
        }
        const std::int16_t left = Round(sl);
        Store(run, out, left, kStereo ? Round(sr) : left);
        Step(run, offset, frac);
    }
}

} // namespace

void FilterFramesSse2(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                      std::int64_t frames) noexcept
{
    ForShape(run, [&](auto shape) { FramesOf(run, offset, frac, out, frames, shape); });
}

} // namespace qm
