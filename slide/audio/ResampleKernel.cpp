#include "audio/ResampleKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QM_FIR_SSE2 1
// AVX-512 and AVX2 are chosen at run time on x86-64. On 64-bit Windows the
// stack is aligned to 16 bytes only, and GCC may spill 32- and 64-byte
// vectors there with aligned moves, which would fault: the build has the
// assembler turn every aligned vector move of this file into an unaligned
// one, and says so with QM_FIR_UNALIGNED_MOVES (slide/audio/CMakeLists.txt);
// without it Windows keeps SSE2. 32-bit x86 keeps SSE2 too: it has eight
// vector registers, which the wide forms' eight sums of four frames alone
// would fill, so they would spill at every block of taps.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    (!defined(_WIN32) || defined(QM_FIR_UNALIGNED_MOVES))
#include <immintrin.h>
#define QM_FIR_AVX2 1
#endif
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#define QM_FIR_NEON 1
#endif

namespace qm {
namespace {

// Without a branch: the carry follows the ratio's pattern, which a branch
// predictor would miss often.
inline void Step(const FilterRun& run, std::int64_t& offset, std::int64_t& frac) noexcept
{
    frac += run.fracStep;
    const std::int64_t carry = frac >= run.outRate ? 1 : 0;
    frac -= carry * run.outRate;
    offset += run.wholeStep + carry;
}

// The rows around frac and the weight of the second, for interpolated
// phases.
struct Blend {
    const float* first;
    const float* second;
    float weight;
};
inline Blend RowsAround(const FilterRun& run, std::int64_t frac) noexcept
{
    const std::int64_t at = frac * run.phases;
    const std::int64_t row = at / run.outRate;
    const float* first = run.rows + row * run.rowLength;
    return {first, first + run.rowLength, static_cast<float>(at % run.outRate) / static_cast<float>(run.outRate)};
}

inline float Clamp(float v) noexcept
{
    return std::min(std::max(v, -32768.0f), 32767.0f);
}

inline void Store(const FilterRun& run, std::int16_t* out, std::int16_t left, std::int16_t right) noexcept
{
    out[0] = left;
    if (run.outChannels == 2)
        out[1] = run.planes == 2 ? right : left;
}

} // namespace

void FilterFramesReference(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                           std::int64_t frames) noexcept
{
    for (std::int64_t k = 0; k < frames; ++k, out += run.outChannels) {
        std::int16_t v[2] = {0, 0};
        const Blend b = run.exact ? Blend{run.rows + frac * run.rowLength, nullptr, 0.0f} : RowsAround(run, frac);
        for (std::int32_t c = 0; c < run.planes; ++c) {
            const float* x = run.plane[c] + offset;
            float sum = 0.0f;
            for (std::int32_t i = 0; i < run.rowLength; ++i) {
                const float tap = run.exact ? b.first[i] : b.first[i] + b.weight * (b.second[i] - b.first[i]);
                sum += tap * x[i];
            }
            v[c] = static_cast<std::int16_t>(std::nearbyint(Clamp(sum)));
        }
        Store(run, out, v[0], v[1]);
        Step(run, offset, frac);
    }
}

namespace {

#if defined(QM_FIR_SSE2)
inline std::int16_t Round(__m128 v) noexcept
{
    v = _mm_add_ps(v, _mm_movehl_ps(v, v));
    v = _mm_add_ss(v, _mm_shuffle_ps(v, v, 1));
    v = _mm_min_ss(_mm_max_ss(v, _mm_set_ss(-32768.0f)), _mm_set_ss(32767.0f));
    return static_cast<std::int16_t>(_mm_cvtss_si32(v));
}

// A mono run reads its plane twice; both channels share each load of the
// taps.
void FramesSse2(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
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
#endif

#if defined(QM_FIR_AVX2)
// All in VEX-encoded instructions: SSE code between AVX code would stall on
// the state transition.
#define QM_AVX2 __attribute__((target("avx2,fma")))

// One frame's sums, each still spread over eight lanes.
struct Sums {
    __m256 left, right;
};

// The sums of neighbouring lanes of a and b, per 128-bit half: what
// vhaddps gives, in shuffles that cost less.
QM_AVX2 inline __m256 PairSums(__m256 a, __m256 b) noexcept
{
    return _mm256_add_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Four frames' sums reduced together, in output order (left and right of
// frame 0, then frame 1, ...), clamped and rounded to nearest: the pairwise
// adds cost a quarter of what they cost frame by frame.
QM_AVX2 inline __m128i Round4(const Sums* f) noexcept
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

// The rows of taps of four frames: with interpolated phases also the rows
// after them and the weights of those.
struct Rows4 {
    const float* t[4];
    const float* t2[4];
    __m256 w[4];
};

template <bool kExact>
QM_AVX2 inline Rows4 RowsOf4(const FilterRun& run, const std::int64_t* frac) noexcept
{
    Rows4 rows;
    for (int j = 0; j < 4; ++j) {
        if (kExact) {
            rows.t[j] = run.rows + frac[j] * run.rowLength;
            rows.t2[j] = nullptr;
            rows.w[j] = _mm256_setzero_ps();
        } else {
            const Blend b = RowsAround(run, frac[j]);
            rows.t[j] = b.first;
            rows.t2[j] = b.second;
            rows.w[j] = _mm256_set1_ps(b.weight);
        }
    }
    return rows;
}

// Frame j's eight taps from i on.
template <bool kExact>
QM_AVX2 inline __m256 Taps(const Rows4& rows, int j, std::int32_t i) noexcept
{
    const __m256 a = _mm256_loadu_ps(rows.t[j] + i);
    return kExact ? a : _mm256_fmadd_ps(rows.w[j], _mm256_sub_ps(_mm256_loadu_ps(rows.t2[j] + i), a), a);
}

// The same, the lanes outside mask zero and read from nowhere.
template <bool kExact>
QM_AVX2 inline __m256 TapsMasked(const Rows4& rows, int j, std::int32_t i, __m256i mask) noexcept
{
    const __m256 a = _mm256_maskload_ps(rows.t[j] + i, mask);
    return kExact ? a : _mm256_fmadd_ps(rows.w[j], _mm256_sub_ps(_mm256_maskload_ps(rows.t2[j] + i, mask), a), a);
}

// Four frames at once: their eight sums advance together, so that the
// multiply-adds of one block of taps do not wait on each other, and the
// loop's bookkeeping is shared by four frames. Each frame loads its own
// samples.
template <bool kStereo, bool kExact>
QM_AVX2 inline void Accumulate4(const FilterRun& run, const std::int64_t* offset, const std::int64_t* frac,
                                Sums* f) noexcept
{
    const Rows4 rows = RowsOf4<kExact>(run, frac);
    __m256 sl[4], sr[4];
    for (int j = 0; j < 4; ++j)
        sl[j] = sr[j] = _mm256_setzero_ps();
    for (std::int32_t i = 0; i < run.rowLength; i += 8) {
        for (int j = 0; j < 4; ++j) {
            const __m256 tap = Taps<kExact>(rows, j, i);
            sl[j] = _mm256_fmadd_ps(tap, _mm256_loadu_ps(run.plane[0] + offset[j] + i), sl[j]);
            if (kStereo)
                sr[j] = _mm256_fmadd_ps(tap, _mm256_loadu_ps(run.plane[1] + offset[j] + i), sr[j]);
        }
    }
    for (int j = 0; j < 4; ++j)
        f[j] = {sl[j], kStereo ? sr[j] : sl[j]};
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
// is summed in lane i mod 8 as in Accumulate4: which frames make a group
// depends on where a run starts, and a frame's sum must not, or the stream
// would depend on how a host splits its reads. The masked lanes add exact
// zeros, so each lane then holds the same sum, in the same order, as
// Accumulate4 gives.
template <bool kStereo, bool kExact>
QM_AVX2 inline void AccumulateShared4(const FilterRun& run, const std::int64_t* offset, const std::int64_t* frac,
                                      Sums* f) noexcept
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
        const __m256 tap = j == 0 ? Taps<kExact>(rows, 0, 0) : TapsMasked<kExact>(rows, j, 0, head[j]);
        sl[j] = _mm256_mul_ps(tap, l0);
        sr[j] = kStereo ? _mm256_mul_ps(tap, r0) : sl[j];
    }
#pragma GCC unroll 3
    for (std::int32_t i = 8; i < n; i += 8) {
        const __m256 xl = _mm256_loadu_ps(l + i);
        const __m256 xr = kStereo ? _mm256_loadu_ps(r + i) : xl;
        for (int j = 0; j < 4; ++j) {
            const __m256 tap = Taps<kExact>(rows, j, i);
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

template <bool kStereo, bool kExact>
QM_AVX2 void FramesAvx2Of(const FilterRun& shared, std::int64_t& offsetOut, std::int64_t& fracOut, std::int16_t* out,
                          std::int64_t frames) noexcept
{
    // Local copies: behind references the position and the run's steps may
    // alias each other, and each step would reload and store them.
    const FilterRun run = shared;
    std::int64_t offset = offsetOut, frac = fracOut;
    std::int64_t k = 0;
    for (; k + 4 <= frames; k += 4) {
        std::int64_t offsets[4], fracs[4];
        for (int j = 0; j < 4; ++j) {
            offsets[j] = offset;
            fracs[j] = frac;
            Step(run, offset, frac);
        }
        Sums f[4];
        if (offsets[3] - offsets[0] < 8)
            AccumulateShared4<kStereo, kExact>(run, offsets, fracs, f);
        else
            Accumulate4<kStereo, kExact>(run, offsets, fracs, f);
        const __m128i v = Round4(f);
        if (run.outChannels == 2) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            out += 8;
        } else {
            alignas(16) std::int16_t words[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(words), v);
            for (int i = 0; i < 4; ++i)
                *out++ = words[2 * i];
        }
    }
    if (k < frames) {
        // The last one to three frames: the group is filled up with repeats of
        // the last, whose results are not stored.
        std::int64_t offsets[4], fracs[4];
        const std::int64_t left = frames - k;
        for (int j = 0; j < 4; ++j) {
            offsets[j] = offset;
            fracs[j] = frac;
            if (j < left)
                Step(run, offset, frac);
            else {
                offsets[j] = offsets[j - 1];
                fracs[j] = fracs[j - 1];
            }
        }
        Sums f[4];
        Accumulate4<kStereo, kExact>(run, offsets, fracs, f);
        alignas(16) std::int16_t words[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(words), Round4(f));
        for (std::int64_t j = 0; j < left; ++j) {
            Store(run, out, words[2 * j], words[2 * j + 1]);
            out += run.outChannels;
        }
    }
    offsetOut = offset;
    fracOut = frac;
}

QM_AVX2 void FramesAvx2(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                        std::int64_t frames) noexcept
{
    if (run.planes == 2)
        run.exact ? FramesAvx2Of<true, true>(run, offset, frac, out, frames)
                  : FramesAvx2Of<true, false>(run, offset, frac, out, frames);
    else
        run.exact ? FramesAvx2Of<false, true>(run, offset, frac, out, frames)
                  : FramesAvx2Of<false, false>(run, offset, frac, out, frames);
}

// The AVX-512 form: a block of taps is one 16-lane vector, and four frames
// advance together as in the AVX2 form.
#define QM_AVX512 __attribute__((target("avx512f,avx2,fma")))
// GCC 12's own AVX-512 intrinsics (a 512-bit value's lower half, an
// extracted half) start from a deliberately undefined value, which its
// -Wmaybe-uninitialized reports at -O3.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// One frame's sums, each still spread over sixteen lanes.
struct Sums512 {
    __m512 left, right;
};

// Four frames' sums reduced together, in output order, clamped and rounded
// to nearest: the eight vectors are transposed and added in halves, eight
// sums ending in one vector, where folding each vector on its own would
// take three times the instructions.
QM_AVX512 inline __m128i Round4(const Sums512* f) noexcept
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

// Four frames at once: their eight sums advance together, so that the
// multiply-adds of one block of taps do not wait on each other, and the
// loop's bookkeeping is shared by four frames.
template <bool kStereo, bool kExact>
QM_AVX512 inline void Accumulate512x4(const FilterRun& run, const std::int64_t* offset, const std::int64_t* frac,
                                      Sums512* f) noexcept
{
    const std::int32_t n = run.rowLength;
    const float* l[4];
    const float* r[4];
    const float* t[4];
    const float* t2[4];
    __m512 w[4];
    for (int j = 0; j < 4; ++j) {
        l[j] = run.plane[0] + offset[j];
        r[j] = run.plane[1] + offset[j];
        if (kExact) {
            t[j] = run.rows + frac[j] * n;
            t2[j] = nullptr;
            w[j] = _mm512_setzero_ps();
        } else {
            const Blend b = RowsAround(run, frac[j]);
            t[j] = b.first;
            t2[j] = b.second;
            w[j] = _mm512_set1_ps(b.weight);
        }
    }
    __m512 sl[4], sr[4];
    for (int j = 0; j < 4; ++j)
        sl[j] = sr[j] = _mm512_setzero_ps();
    for (std::int32_t i = 0; i < n; i += 16) {
        for (int j = 0; j < 4; ++j) {
            __m512 tap = _mm512_loadu_ps(t[j] + i);
            if (!kExact)
                tap = _mm512_fmadd_ps(w[j], _mm512_sub_ps(_mm512_loadu_ps(t2[j] + i), tap), tap);
            sl[j] = _mm512_fmadd_ps(tap, _mm512_loadu_ps(l[j] + i), sl[j]);
            if (kStereo)
                sr[j] = _mm512_fmadd_ps(tap, _mm512_loadu_ps(r[j] + i), sr[j]);
        }
    }
    for (int j = 0; j < 4; ++j) {
        f[j].left = sl[j];
        f[j].right = kStereo ? sr[j] : sl[j];
    }
}

// One block of taps of the four frames below: each frame's window of
// samples is taken out of the blocks a and b by its shift.
template <bool kStereo, bool kExact>
QM_AVX512 inline void MultiplyBlock4(const float* const* t, const float* const* t2, const __m512* w,
                                     const __m512i* shift, std::int32_t i, __m512 la, __m512 lb, __m512 ra, __m512 rb,
                                     __m512* sl, __m512* sr) noexcept
{
    for (int j = 0; j < 4; ++j) {
        __m512 tap = _mm512_loadu_ps(t[j] + i);
        if (!kExact)
            tap = _mm512_fmadd_ps(w[j], _mm512_sub_ps(_mm512_loadu_ps(t2[j] + i), tap), tap);
        const __m512 xl = j == 0 ? la : _mm512_permutex2var_ps(la, shift[j], lb);
        sl[j] = _mm512_fmadd_ps(tap, xl, sl[j]);
        if (kStereo) {
            const __m512 xr = j == 0 ? ra : _mm512_permutex2var_ps(ra, shift[j], rb);
            sr[j] = _mm512_fmadd_ps(tap, xr, sr[j]);
        }
    }
}

// The same four frames when they all start within one vector of samples of
// the first: each block of samples is loaded once, and each frame takes its
// window out of two neighbouring blocks by a permute, which halves the loads
// that bound the loop. The samples past the last block are loaded only as
// far as the last frame reads.
template <bool kStereo, bool kExact>
QM_AVX512 inline void AccumulateShared512x4(const FilterRun& run, const std::int64_t* offset, const std::int64_t* frac,
                                            Sums512* f) noexcept
{
    const std::int32_t n = run.rowLength;
    const float* l = run.plane[0] + offset[0];
    const float* r = run.plane[1] + offset[0];
    const float* t[4];
    const float* t2[4];
    __m512 w[4];
    __m512i shift[4];
    const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (int j = 0; j < 4; ++j) {
        shift[j] = _mm512_add_epi32(lanes, _mm512_set1_epi32(static_cast<int>(offset[j] - offset[0])));
        if (kExact) {
            t[j] = run.rows + frac[j] * n;
            t2[j] = nullptr;
            w[j] = _mm512_setzero_ps();
        } else {
            const Blend b = RowsAround(run, frac[j]);
            t[j] = b.first;
            t2[j] = b.second;
            w[j] = _mm512_set1_ps(b.weight);
        }
    }
    __m512 sl[4], sr[4];
    for (int j = 0; j < 4; ++j)
        sl[j] = sr[j] = _mm512_setzero_ps();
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
        MultiplyBlock4<kStereo, kExact>(t, t2, w, shift, i, la, lb, ra, rb, sl, sr);
        la = lb;
        ra = rb;
    }
    const __m512 lb = _mm512_maskz_loadu_ps(lastMask, l + i + 16);
    const __m512 rb = kStereo ? _mm512_maskz_loadu_ps(lastMask, r + i + 16) : lb;
    MultiplyBlock4<kStereo, kExact>(t, t2, w, shift, i, la, lb, ra, rb, sl, sr);
    for (int j = 0; j < 4; ++j) {
        f[j].left = sl[j];
        f[j].right = kStereo ? sr[j] : sl[j];
    }
}

template <bool kStereo, bool kExact>
QM_AVX512 void FramesAvx512Of(const FilterRun& shared, std::int64_t& offsetOut, std::int64_t& fracOut, std::int16_t* out,
                              std::int64_t frames) noexcept
{
    // Local copies: behind references the position and the run's steps may
    // alias each other, and each step would reload and store them.
    const FilterRun run = shared;
    std::int64_t offset = offsetOut, frac = fracOut;
    std::int64_t k = 0;
    for (; k + 4 <= frames; k += 4) {
        std::int64_t offsets[4], fracs[4];
        for (int j = 0; j < 4; ++j) {
            offsets[j] = offset;
            fracs[j] = frac;
            Step(run, offset, frac);
        }
        Sums512 f[4];
        if (offsets[3] - offsets[0] < 16)
            AccumulateShared512x4<kStereo, kExact>(run, offsets, fracs, f);
        else
            Accumulate512x4<kStereo, kExact>(run, offsets, fracs, f);
        const __m128i v = Round4(f);
        if (run.outChannels == 2) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            out += 8;
        } else {
            alignas(16) std::int16_t words[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(words), v);
            for (int i = 0; i < 4; ++i)
                *out++ = words[2 * i];
        }
    }
    if (k < frames) {
        // The last one to three frames: the group is filled up with repeats of
        // the last, whose results are not stored.
        std::int64_t offsets[4], fracs[4];
        const std::int64_t left = frames - k;
        for (int j = 0; j < 4; ++j) {
            offsets[j] = offset;
            fracs[j] = frac;
            if (j < left)
                Step(run, offset, frac);
            else {
                offsets[j] = offsets[j - 1];
                fracs[j] = fracs[j - 1];
            }
        }
        Sums512 f[4];
        Accumulate512x4<kStereo, kExact>(run, offsets, fracs, f);
        alignas(16) std::int16_t words[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(words), Round4(f));
        for (std::int64_t j = 0; j < left; ++j) {
            Store(run, out, words[2 * j], words[2 * j + 1]);
            out += run.outChannels;
        }
    }
    offsetOut = offset;
    fracOut = frac;
}

QM_AVX512 void FramesAvx512(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                            std::int64_t frames) noexcept
{
    if (run.planes == 2)
        run.exact ? FramesAvx512Of<true, true>(run, offset, frac, out, frames)
                  : FramesAvx512Of<true, false>(run, offset, frac, out, frames);
    else
        run.exact ? FramesAvx512Of<false, true>(run, offset, frac, out, frames)
                  : FramesAvx512Of<false, false>(run, offset, frac, out, frames);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef QM_AVX512
#undef QM_AVX2
#endif

#if defined(QM_FIR_NEON)
inline std::int16_t Round(float32x4_t v) noexcept
{
    const float32x2_t s = vadd_f32(vget_low_f32(v), vget_high_f32(v));
    return static_cast<std::int16_t>(std::nearbyint(Clamp(vget_lane_f32(vpadd_f32(s, s), 0))));
}

void FramesNeon(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                std::int64_t frames) noexcept
{
    const std::int32_t n = run.rowLength;
    for (std::int64_t k = 0; k < frames; ++k, out += run.outChannels) {
        const float* l = run.plane[0] + offset;
        const float* r = run.plane[run.planes - 1] + offset;
        float32x4_t l0 = vdupq_n_f32(0.0f), l1 = l0, r0 = l0, r1 = l0;
        if (run.exact) {
            const float* t = run.rows + frac * n;
            for (std::int32_t i = 0; i < n; i += 8) {
                const float32x4_t t0 = vld1q_f32(t + i);
                const float32x4_t t1 = vld1q_f32(t + i + 4);
                l0 = vmlaq_f32(l0, t0, vld1q_f32(l + i));
                l1 = vmlaq_f32(l1, t1, vld1q_f32(l + i + 4));
                r0 = vmlaq_f32(r0, t0, vld1q_f32(r + i));
                r1 = vmlaq_f32(r1, t1, vld1q_f32(r + i + 4));
            }
        } else {
            const Blend b = RowsAround(run, frac);
            for (std::int32_t i = 0; i < n; i += 4) {
                const float32x4_t a = vld1q_f32(b.first + i);
                const float32x4_t t = vmlaq_n_f32(a, vsubq_f32(vld1q_f32(b.second + i), a), b.weight);
                l0 = vmlaq_f32(l0, t, vld1q_f32(l + i));
                r0 = vmlaq_f32(r0, t, vld1q_f32(r + i));
            }
        }
        Store(run, out, Round(vaddq_f32(l0, l1)), Round(vaddq_f32(r0, r1)));
        Step(run, offset, frac);
    }
}
#endif

// The forms this machine can run, fastest first.
std::int32_t Available(FilterKernel (&kernels)[kMaxFilterKernels]) noexcept
{
    std::int32_t n = 0;
#if defined(QM_FIR_AVX2)
    // The compiler runtime's checks read XGETBV as well as CPUID: a form is
    // offered only where the system saves its registers on a switch (YMM
    // state for AVX2; opmask and ZMM state too for AVX-512). Initialised
    // here in case a host converts before the runtime's own constructor ran.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        if (__builtin_cpu_supports("avx512f"))
            kernels[n++] = {&FramesAvx512, "avx512"};
        kernels[n++] = {&FramesAvx2, "avx2"};
    }
#endif
#if defined(QM_FIR_SSE2)
    kernels[n++] = {&FramesSse2, "sse2"};
#elif defined(QM_FIR_NEON)
    kernels[n++] = {&FramesNeon, "neon"};
#endif
    kernels[n++] = {&FilterFramesReference, "reference"};
    return n;
}

FilterKernel& Chosen() noexcept
{
    static FilterKernel kernel = [] {
        FilterKernel all[kMaxFilterKernels];
        Available(all);
        return all[0];
    }();
    return kernel;
}

} // namespace

void FilterFrames(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                  std::int64_t frames) noexcept
{
    Chosen().frames(run, offset, frac, out, frames);
}

const char* FilterKernelName() noexcept
{
    return Chosen().name;
}

std::int32_t FilterKernels(FilterKernel (&kernels)[kMaxFilterKernels]) noexcept
{
    return Available(kernels);
}

bool UseFilterKernel(const char* name) noexcept
{
    FilterKernel all[kMaxFilterKernels];
    const std::int32_t n = Available(all);
    for (std::int32_t i = 0; i < n; ++i) {
        if (name != nullptr && std::strcmp(all[i].name, name) == 0) {
            Chosen() = all[i];
            return true;
        }
    }
    return false;
}

} // namespace qm
