// The AVX2 form of the converter's inner loop: four frames at a time. A
// vector holds half a block of taps, so each frame's sixteen lanes are two
// vectors: the first halves of the blocks are summed in one pass over the
// row, the second halves in another, each pass with the eight sums of four
// frames in registers. Built for AVX2 as a whole, so that every
// instruction is VEX-encoded: SSE code between AVX code would stall on the
// state transition.
#include "audio/ResampleSteps.h"
#include "audio/x86/ResampleWide.h"
#include "audio/x86/X86Kernels.h"

#include <immintrin.h>

namespace qm {
namespace {

// The vector of this form for the driver: eight lanes.
struct Avx2 {
    using Vector = __m256;
    // Lanes 0 to 7 of each sum already added to lanes 8 to 15, the first
    // adds of the reference's reduction, and turned by `shift` lanes: lane
    // k holds the reference's lanes (k - shift) mod 8 and 8 on from there.
    struct Sums {
        __m256 left, right;
        std::int32_t shift;
    };
    static constexpr std::int64_t kLanes = 8;
    // Its shared groups read each frame's row shifted: from the run's rows
    // for groups where it has them, at 32-byte boundaries.
    static constexpr bool kGroupRows = true;
    static __m256 Load(const float* p) noexcept { return _mm256_loadu_ps(p); }
    static __m256 Broadcast(float v) noexcept { return _mm256_set1_ps(v); }
    static __m256 Sub(__m256 a, __m256 b) noexcept { return _mm256_sub_ps(a, b); }
    static __m256 Mul(__m256 a, __m256 b) noexcept { return _mm256_mul_ps(a, b); }
    static __m256 Add(__m256 a, __m256 b) noexcept { return _mm256_add_ps(a, b); }
};
using Sums = Avx2::Sums;

// The sums of neighbouring lanes of a and b, per 128-bit half: what
// vhaddps gives, in shuffles that cost less.
inline __m256 PairSums(__m256 a, __m256 b) noexcept
{
    return _mm256_add_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// The four q of the reference's reduction of a in the lower half, of b in
// the upper one: the lanes of each added to those four on. Lane k + 4 of a
// sum turned by s holds the reference's lane 4 on from lane k's, mod 8, so
// the q come out turned by s mod 4 (a q is the same sum whichever of its
// two halves comes first).
inline __m256 Quarters(__m256 a, __m256 b) noexcept
{
    return _mm256_add_ps(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31));
}

// The q of two frames, turned by their shifts, turned further so that
// neighbouring lanes pair q0 with q1 and q2 with q3, as the reduction adds
// them: a turn by an even number of lanes pairs them already (the two
// pairs swapped at most, whose sum is the same), an odd one needs one
// lane more.
inline __m256 Paired(__m256 q, std::int32_t lowShift, std::int32_t highShift) noexcept
{
    alignas(32) static constexpr std::int32_t kTurns[4][8] = {{0, 1, 2, 3, 0, 1, 2, 3},
                                                                {1, 2, 3, 0, 0, 1, 2, 3},
                                                                {0, 1, 2, 3, 1, 2, 3, 0},
                                                                {1, 2, 3, 0, 1, 2, 3, 0}};
    const std::int32_t turn = (lowShift & 1) | (highShift & 1) << 1;
    return _mm256_permutevar_ps(q, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kTurns[turn])));
}

// Four frames' sums reduced together, clamped and rounded to nearest: the
// adds cost a quarter of what they cost frame by frame. The sums are paired
// so that they end in output order (left and right of frame 0, then frame
// 1, ...).
inline __m128i Round4(const Sums* f) noexcept
{
    const __m256 a = Paired(Quarters(f[0].left, f[2].left), f[0].shift, f[2].shift);
    const __m256 b = Paired(Quarters(f[0].right, f[2].right), f[0].shift, f[2].shift);
    const __m256 c = Paired(Quarters(f[1].left, f[3].left), f[1].shift, f[3].shift);
    const __m256 d = Paired(Quarters(f[1].right, f[3].right), f[1].shift, f[3].shift);
    __m256 sums = PairSums(PairSums(a, b), PairSums(c, d));
    sums = _mm256_min_ps(_mm256_max_ps(sums, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
    const __m256i words = _mm256_cvtps_epi32(sums);
    return _mm_packs_epi32(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

template <bool kStereo, bool kExact>
inline void Accumulate4(const FilterRun& run, const std::int64_t* offset, const std::int64_t* frac, Sums* f,
                        RunShape<kStereo, kExact>) noexcept
{
    const Rows4 rows = RowsOf4<kExact>(run, frac);
    __m256 fl[4], fr[4], sl[4], sr[4];
    AccumulateLanes4<Avx2, kStereo, kExact>(run, offset, rows, 0, fl, fr);
    AccumulateLanes4<Avx2, kStereo, kExact>(run, offset, rows, 8, sl, sr);
    for (int j = 0; j < 4; ++j) {
        const __m256 left = _mm256_add_ps(fl[j], sl[j]);
        f[j] = {left, kStereo ? _mm256_add_ps(fr[j], sr[j]) : left, 0};
    }
}

// Frame j's eight taps from i on, the lanes outside mask zero and read
// from nowhere.
template <bool kExact>
inline __m256 TapsMasked(const Rows4& rows, int j, std::int32_t i, __m256i mask) noexcept
{
    const __m256 a = _mm256_maskload_ps(rows.t[j] + i, mask);
    if (kExact)
        return a;
    const __m256 next = _mm256_maskload_ps(rows.t2[j] + i, mask);
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_set1_ps(rows.w[j]), _mm256_sub_ps(next, a)));
}

// Adds the products of taps and samples to sums.
template <bool kStereo>
inline void AddProducts(__m256 tap, __m256 xl, __m256 xr, __m256& sl, __m256& sr) noexcept
{
    sl = _mm256_add_ps(sl, _mm256_mul_ps(tap, xl));
    if (kStereo)
        sr = _mm256_add_ps(sr, _mm256_mul_ps(tap, xr));
}

// The same four frames when they start within eight source frames of the
// first: each half block of samples is loaded once for all four, and each
// frame reads its row of taps shifted back by its distance s from the
// first, so that its taps meet its samples. AVX2 has no two-source permute
// that would shift the samples instead (vpermps and a blend per frame and
// channel would cost more than the loads they save); the shifted taps serve
// both channels.
// Lane k of the pass over the half blocks at `part` then sums the taps of
// the reference's lane (part + k - s) mod 16, in the reference's order.
// The shifted row reaches one half block further on the first pass, which
// starts one before the row: the lanes before its start and after its end
// are masked out (they add exact zeros), and so are the samples of that
// block beyond the last frame's window, so that nothing outside the rows
// and the frames' windows is read. Where the run has rows for groups of
// four (the driver then starts the groups where those rows place them),
// each frame reads its row shifted already, zeros around it, at 32-byte
// boundaries: no load of taps crosses a cache line, and none is masked.
// Which frames make a group depends on where a run starts; a frame's sums
// do not.
template <bool kStereo, bool kExact, bool kGrouped>
inline void AccumulateShared4(const FilterRun& run, const std::int64_t* offset, const std::int64_t* frac, Sums* f,
                              RunShape<kStereo, kExact>, Grouped<kGrouped>) noexcept
{
    const std::int32_t n = run.rowLength;
    const float* l = run.plane[0] + offset[0];
    const float* r = run.plane[1] + offset[0];
    constexpr bool grouped = kExact && kGrouped;
    Rows4 rows = RowsOf4<kExact>(run, frac);
    // Eight lanes from 8 - s on of these are the lanes from s on, and
    // those before s: one load each, within one cache line, where a compare
    // would first need s in every lane.
    alignas(64) static constexpr std::int32_t kFrom[16] = {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1};
    alignas(64) static constexpr std::int32_t kBefore[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    __m256i head[4], tail[4];
    for (int j = 0; j < 4; ++j) {
        const auto shift = static_cast<int>(offset[j] - offset[0]);
        if constexpr (grouped) {
            const std::int64_t row = run.groupRowsPerPhase == 1 ? frac[j] : frac[j] * 4 + j;
            rows.t[j] = run.groupRows + row * (n + kGroupPad);
        } else {
            rows.t[j] -= shift;
            if (!kExact)
                rows.t2[j] -= shift;
        }
        head[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFrom + 8 - shift));
        tail[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kBefore + 8 - shift));
    }
    __m256 first[4][2], second[4][2];
    // The first pass: the half blocks at 0, 16, ..., and the one at n. The
    // first products start the lanes, as in AccumulateLanes4.
    {
        __m256 sl[4], sr[4];
        const __m256 xl = _mm256_loadu_ps(l);
        const __m256 xr = kStereo ? _mm256_loadu_ps(r) : xl;
        for (int j = 0; j < 4; ++j) {
            const __m256 tap =
                j == 0 || grouped ? Taps<Avx2, kExact>(rows, j, 0) : TapsMasked<kExact>(rows, j, 0, head[j]);
            sl[j] = _mm256_mul_ps(tap, xl);
            sr[j] = kStereo ? _mm256_mul_ps(tap, xr) : sl[j];
        }
#pragma GCC unroll 2
        for (std::int32_t i = kTapBlock; i < n; i += kTapBlock) {
            const __m256 yl = _mm256_loadu_ps(l + i);
            const __m256 yr = kStereo ? _mm256_loadu_ps(r + i) : yl;
            for (int j = 0; j < 4; ++j)
                AddProducts<kStereo>(Taps<Avx2, kExact>(rows, j, i), yl, yr, sl[j], sr[j]);
        }
        // The first frame's row ends at n; the others reach into this block.
        const __m256 zl = _mm256_maskload_ps(l + n, tail[3]);
        const __m256 zr = kStereo ? _mm256_maskload_ps(r + n, tail[3]) : zl;
        for (int j = 1; j < 4; ++j)
            AddProducts<kStereo>(grouped ? Taps<Avx2, kExact>(rows, j, n) : TapsMasked<kExact>(rows, j, n, tail[j]),
                                 zl, zr, sl[j], sr[j]);
        for (int j = 0; j < 4; ++j) {
            first[j][0] = sl[j];
            first[j][1] = sr[j];
        }
    }
    // The second pass: the half blocks at 8, 24, ..., all inside the rows.
    {
        __m256 sl[4], sr[4];
        const __m256 xl = _mm256_loadu_ps(l + kTapBlock / 2);
        const __m256 xr = kStereo ? _mm256_loadu_ps(r + kTapBlock / 2) : xl;
        for (int j = 0; j < 4; ++j) {
            const __m256 tap = Taps<Avx2, kExact>(rows, j, kTapBlock / 2);
            sl[j] = _mm256_mul_ps(tap, xl);
            sr[j] = kStereo ? _mm256_mul_ps(tap, xr) : sl[j];
        }
#pragma GCC unroll 2
        for (std::int32_t i = kTapBlock + kTapBlock / 2; i < n; i += kTapBlock) {
            const __m256 yl = _mm256_loadu_ps(l + i);
            const __m256 yr = kStereo ? _mm256_loadu_ps(r + i) : yl;
            for (int j = 0; j < 4; ++j)
                AddProducts<kStereo>(Taps<Avx2, kExact>(rows, j, i), yl, yr, sl[j], sr[j]);
        }
        for (int j = 0; j < 4; ++j) {
            second[j][0] = sl[j];
            second[j][1] = sr[j];
        }
    }
    // Lane k of the reference's lanes 0 to 7 and lane k of its lanes 8 to
    // 15 come one from each pass, turned by s: the first adds of the
    // reduction need not know which, and Round4 turns the rest.
    for (int j = 0; j < 4; ++j) {
        const __m256 left = _mm256_add_ps(first[j][0], second[j][0]);
        f[j] = {left, kStereo ? _mm256_add_ps(first[j][1], second[j][1]) : left,
                static_cast<std::int32_t>(offset[j] - offset[0])};
    }
}

} // namespace

void FilterFramesAvx2(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                      std::int64_t frames) noexcept
{
    FramesInFours<Avx2>(run, offset, frac, out, frames);
}

} // namespace qm
