// The AVX-512 form of the converter's inner loop: four frames at a time as
// in the AVX2 form, a block of taps being one 16-lane vector, whose lanes
// are the reference's. Built for AVX-512 F as a whole.
#include "audio/ResampleSteps.h"
#include "audio/x86/ResampleWide.h"
#include "audio/x86/X86Kernels.h"

#include <immintrin.h>

// GCC 12's own AVX-512 intrinsics (a 512-bit value's lower half, an
// extracted half) start from a deliberately undefined value, which its
// -Wmaybe-uninitialized reports at -O3.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace qm {
namespace {
// GCC 12's own AVX-512 intrinsics (a 512-bit value's lower half, an
// extracted half) start from a deliberately undefined value, which its
// -Wmaybe-uninitialized reports at -O3.

// The vector of this form for the driver: sixteen lanes.
struct Avx512 {
    using Vector = __m512;
    struct Sums {
        __m512 left, right;
    };
    static constexpr std::int64_t kLanes = 16;
    // It takes each frame's samples out of the shared blocks by a permute,
    // and reads the rows as they are.
    static constexpr bool kGroupRows = false;
    static __m512 Load(const float* p) noexcept { return _mm512_loadu_ps(p); }
    static __m512 Broadcast(float v) noexcept { return _mm512_set1_ps(v); }
    static __m512 Sub(__m512 a, __m512 b) noexcept { return _mm512_sub_ps(a, b); }
    static __m512 Mul(__m512 a, __m512 b) noexcept { return _mm512_mul_ps(a, b); }
    static __m512 Add(__m512 a, __m512 b) noexcept { return _mm512_add_ps(a, b); }
};
using Sums = Avx512::Sums;

// Four frames' sums reduced together, in output order, clamped and rounded
// to nearest: the eight vectors are transposed and added in halves, eight
// sums ending in one vector, where folding each vector on its own would
// take three times the instructions.
inline __m128i Round4(const Sums* f) noexcept
{
    __m512 half[4];
    for (int j = 0; j < 4; ++j)
        half[j] = _mm512_add_ps(_mm512_shuffle_f32x4(f[j].left, f[j].right, _MM_SHUFFLE(1, 0, 1, 0)),
                                _mm512_shuffle_f32x4(f[j].left, f[j].right, _MM_SHUFFLE(3, 2, 3, 2)));
    // Each 128-bit lane now holds four partial sums of one of the eight.
    const __m512 lanes0 = _mm512_add_ps(_mm512_shuffle_f32x4(half[0], half[1], _MM_SHUFFLE(2, 0, 2, 0)),
                                        _mm512_shuffle_f32x4(half[0], half[1], _MM_SHUFFLE(3, 1, 3, 1)));
    const __m512 lanes1 = _mm512_add_ps(_mm512_shuffle_f32x4(half[2], half[3], _MM_SHUFFLE(2, 0, 2, 0)),
                                        _mm512_shuffle_f32x4(half[2], half[3], _MM_SHUFFLE(3, 1, 3, 1)));
    const __m512 pairs = _mm512_add_ps(_mm512_shuffle_ps(lanes0, lanes1, _MM_SHUFFLE(2, 0, 2, 0)),
                                       _mm512_shuffle_ps(lanes0, lanes1, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m512 sums = _mm512_add_ps(pairs, _mm512_shuffle_ps(pairs, pairs, _MM_SHUFFLE(2, 3, 0, 1)));
    // Sum k of the first four sits at lane k's element 0, of the last four
    // at its element 2.
    const __m512i order = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 14, 10, 6, 2, 12, 8, 4, 0);
    __m256 v = _mm512_castps512_ps256(_mm512_permutexvar_ps(order, sums));
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
    const __m256i words = _mm256_cvtps_epi32(v);
    return _mm_packs_epi32(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

template <bool kStereo, bool kExact>
inline void Accumulate4(const FilterRun& run, const std::int64_t* offset, const std::int64_t* frac, Sums* f,
                        RunShape<kStereo, kExact>) noexcept
{
    __m512 sl[4], sr[4];
    AccumulateLanes4<Avx512, kStereo, kExact>(run, offset, RowsOf4<kExact>(run, frac), 0, sl, sr);
    for (int j = 0; j < 4; ++j)
        f[j] = {sl[j], kStereo ? sr[j] : sl[j]};
}

// One block of taps of the four frames below: each frame's window of
// samples is taken out of the blocks a and b by its shift.
template <bool kStereo, bool kExact>
inline void MultiplyBlock4(const Rows4& rows, const __m512i* shift, std::int32_t i, __m512 la, __m512 lb, __m512 ra,
                           __m512 rb, __m512* sl, __m512* sr) noexcept
{
    for (int j = 0; j < 4; ++j) {
        const __m512 tap = Taps<Avx512, kExact>(rows, j, i);
        const __m512 xl = j == 0 ? la : _mm512_permutex2var_ps(la, shift[j], lb);
        sl[j] = _mm512_add_ps(sl[j], _mm512_mul_ps(tap, xl));
        if (kStereo) {
            const __m512 xr = j == 0 ? ra : _mm512_permutex2var_ps(ra, shift[j], rb);
            sr[j] = _mm512_add_ps(sr[j], _mm512_mul_ps(tap, xr));
        }
    }
}

// The same four frames when they all start within one vector of samples of
// the first: each block of samples is loaded once, and each frame takes its
// window out of two neighbouring blocks by a permute, which halves the loads
// that bound the loop. The samples past the last block are loaded only as
// far as the last frame reads.
template <bool kStereo, bool kExact>
inline void AccumulateShared4(const FilterRun& run, const std::int64_t* offset, const std::int64_t* frac, Sums* f,
                              RunShape<kStereo, kExact>, Grouped<false>) noexcept
{
    const std::int32_t n = run.rowLength;
    const float* l = run.plane[0] + offset[0];
    const float* r = run.plane[1] + offset[0];
    const Rows4 rows = RowsOf4<kExact>(run, frac);
    __m512 sl[4], sr[4];
    __m512i shift[4];
    const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (int j = 0; j < 4; ++j) {
        shift[j] = _mm512_add_epi32(lanes, _mm512_set1_epi32(static_cast<int>(offset[j] - offset[0])));
        sl[j] = sr[j] = _mm512_setzero_ps();
    }
    __m512 la = _mm512_loadu_ps(l);
    __m512 ra = kStereo ? _mm512_loadu_ps(r) : la;
    const auto lastMask = static_cast<__mmask16>((1u << (offset[3] - offset[0])) - 1u);
    // The last block apart, so that the loop has no test for it, and
    // unrolled: about 5 % quicker at 80 taps.
    std::int32_t i = 0;
#pragma GCC unroll 4
    for (; i + 16 < n; i += 16) {
        const __m512 lb = _mm512_loadu_ps(l + i + 16);
        const __m512 rb = kStereo ? _mm512_loadu_ps(r + i + 16) : lb;
        MultiplyBlock4<kStereo, kExact>(rows, shift, i, la, lb, ra, rb, sl, sr);
        la = lb;
        ra = rb;
    }
    const __m512 lb = _mm512_maskz_loadu_ps(lastMask, l + i + 16);
    const __m512 rb = kStereo ? _mm512_maskz_loadu_ps(lastMask, r + i + 16) : lb;
    MultiplyBlock4<kStereo, kExact>(rows, shift, i, la, lb, ra, rb, sl, sr);
    for (int j = 0; j < 4; ++j)
        f[j] = {sl[j], kStereo ? sr[j] : sl[j]};
}

} // namespace

void FilterFramesAvx512(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                        std::int64_t frames) noexcept
{
    FramesInFours<Avx512>(run, offset, frac, out, frames);
}

} // namespace qm
