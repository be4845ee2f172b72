// The AVX2 form of the converter's inner loop: four frames at a time, in
// eight-lane blocks of taps. Built for AVX2 and FMA as a whole, so that
// every instruction is VEX-encoded: SSE code between AVX code would stall
// on the state transition.
#include "audio/ResampleSteps.h"
#include "audio/x86/ResampleWide.h"
#include "audio/x86/X86Kernels.h"

#include <immintrin.h>

namespace qm {
namespace {

// The vector of this form for the driver: eight lanes.
struct Avx2 {
    using Vector = __m256;
    struct Sums {
        __m256 left, right;
    };
    static constexpr std::int64_t kLanes = 8;
    static __m256 Zero() noexcept { return _mm256_setzero_ps(); }
    static __m256 Load(const float* p) noexcept { return _mm256_loadu_ps(p); }
    static __m256 Broadcast(float v) noexcept { return _mm256_set1_ps(v); }
    static __m256 Sub(__m256 a, __m256 b) noexcept { return _mm256_sub_ps(a, b); }
    static __m256 MulAdd(__m256 a, __m256 b, __m256 c) noexcept { return _mm256_fmadd_ps(a, b, c); }
};
using Sums = Avx2::Sums;

// The sums of neighbouring lanes of a and b, per 128-bit half: what
// vhaddps gives, in shuffles that cost less.
inline __m256 PairSums(__m256 a, __m256 b) noexcept
{
    return _mm256_add_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Four frames' sums reduced together, in output order (left and right of
// frame 0, then frame 1, ...), clamped and rounded to nearest: the pairwise
// adds cost a quarter of what they cost frame by frame.
inline __m128i Round4(const Sums* f) noexcept
{
    const __m256 h01 = PairSums(f[0].left, f[0].right);
    const __m256 h23 = PairSums(f[1].left, f[1].right);
    const __m256 h45 = PairSums(f[2].left, f[2].right);
    const __m256 h67 = PairSums(f[3].left, f[3].right);
    const __m256 h0123 = PairSums(h01, h23);
    const __m256 h4567 = PairSums(h45, h67);
    __m256 sums = _mm256_add_ps(_mm256_permute2f128_ps(h0123, h4567, 0x20), _mm256_permute2f128_ps(h0123, h4567, 0x31));
    sums = _mm256_min_ps(_mm256_max_ps(sums, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
    const __m256i words = _mm256_cvtps_epi32(sums);
    return _mm_packs_epi32(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

// Frame j's eight taps from i on, the lanes outside mask zero and read
// from nowhere.
template <bool kExact>
inline __m256 TapsMasked(const Rows4& rows, int j, std::int32_t i, __m256i mask) noexcept
{
    const __m256 a = _mm256_maskload_ps(rows.t[j] + i, mask);
    const __m256 next = kExact ? a : _mm256_maskload_ps(rows.t2[j] + i, mask);
    return kExact ? a : _mm256_fmadd_ps(_mm256_set1_ps(rows.w[j]), _mm256_sub_ps(next, a), a);
}

// The same four frames when they start within eight source frames of the
// first: each block of samples is loaded once for all four, and each frame
// reads its row of taps shifted back by its distance from the first, so
// that its taps meet its samples. AVX2 has no two-source permute that would
// shift the samples instead (vpermps and a blend per frame and channel
// would cost more than the loads they save); the shifted taps serve both
// channels. A shifted row reaches one block further: the lanes before its
// start and after its end are masked out, and so are the samples of that
// block beyond the last frame's window, so that nothing outside the rows
// and the frames' windows is read.
// At the end each frame's sums are rotated back by its shift, so that tap i
// is summed in lane i mod 8 as in Accumulate4 (x86/ResampleWide.h): which frames make a group
// depends on where a run starts, and a frame's sum must not, or the stream
// would depend on how a host splits its reads. The masked lanes add exact
// zeros, so each lane then holds the same sum, in the same order, as
// Accumulate4 gives.
template <bool kStereo, bool kExact>
inline void AccumulateShared4(const FilterRun& run, const std::int64_t* offset, const std::int64_t* frac, Sums* f,
                              RunShape<kStereo, kExact>) noexcept
{
    const std::int32_t n = run.rowLength;
    const float* l = run.plane[0] + offset[0];
    const float* r = run.plane[1] + offset[0];
    Rows4 rows = RowsOf4<kExact>(run, frac);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i head[4], tail[4];
    for (int j = 0; j < 4; ++j) {
        const auto shift = static_cast<int>(offset[j] - offset[0]);
        rows.t[j] -= shift;
        if (!kExact)
            rows.t2[j] -= shift;
        head[j] = _mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(shift - 1));
        tail[j] = _mm256_cmpgt_epi32(_mm256_set1_epi32(shift), lanes);
    }
    __m256 sl[4], sr[4];
    const __m256 l0 = _mm256_loadu_ps(l);
    const __m256 r0 = kStereo ? _mm256_loadu_ps(r) : l0;
    for (int j = 0; j < 4; ++j) {
        const __m256 tap = j == 0 ? Taps<Avx2, kExact>(rows, 0, 0) : TapsMasked<kExact>(rows, j, 0, head[j]);
        sl[j] = _mm256_mul_ps(tap, l0);
        sr[j] = kStereo ? _mm256_mul_ps(tap, r0) : sl[j];
    }
#pragma GCC unroll 3
    for (std::int32_t i = 8; i < n; i += 8) {
        const __m256 xl = _mm256_loadu_ps(l + i);
        const __m256 xr = kStereo ? _mm256_loadu_ps(r + i) : xl;
        for (int j = 0; j < 4; ++j) {
            const __m256 tap = Taps<Avx2, kExact>(rows, j, i);
            sl[j] = _mm256_fmadd_ps(tap, xl, sl[j]);
            if (kStereo)
                sr[j] = _mm256_fmadd_ps(tap, xr, sr[j]);
        }
    }
    // The first frame's row ends at n; the others reach into this block.
    const __m256 xl = _mm256_maskload_ps(l + n, tail[3]);
    const __m256 xr = kStereo ? _mm256_maskload_ps(r + n, tail[3]) : xl;
    for (int j = 1; j < 4; ++j) {
        const __m256 tap = TapsMasked<kExact>(rows, j, n, tail[j]);
        sl[j] = _mm256_fmadd_ps(tap, xl, sl[j]);
        if (kStereo)
            sr[j] = _mm256_fmadd_ps(tap, xr, sr[j]);
    }
    // Lanes s to s + 7, mod 8, from s on.
    alignas(64) static constexpr std::int32_t kRotations[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
    f[0] = {sl[0], kStereo ? sr[0] : sl[0]};
    for (int j = 1; j < 4; ++j) {
        const __m256i back = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kRotations + (offset[j] - offset[0])));
        const __m256 left = _mm256_permutevar8x32_ps(sl[j], back);
        f[j] = {left, kStereo ? _mm256_permutevar8x32_ps(sr[j], back) : left};
    }
}

} // namespace

void FilterFramesAvx2(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                      std::int64_t frames) noexcept
{
    FramesInFours<Avx2>(run, offset, frac, out, frames);
}

} // namespace qm
