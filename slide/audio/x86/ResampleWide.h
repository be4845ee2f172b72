// The driver of the wide forms of the converter's inner loop (AVX2 and
// AVX-512): frames in groups of four, each group summed by the form's own
// code, together when its four frames start within one vector of samples
// of the first, and rounded together, each sum in the order of the
// reference (audio/ResampleKernel.h). A form gives its vector as a type V
// (Vector; Sums, one frame's sums still spread over the lanes; kLanes, the
// span a group may share; kGroupRows, whether it reads the run's rows for
// groups of four, so that its groups must start where those rows place
// them; Load, Broadcast, Sub, Mul, Add), and beside
// it, found by argument-dependent lookup on V::Sums:
//   Accumulate4(run, offsets, fracs, sums, RunShape<kStereo, kExact>)
//   AccumulateShared4(..., Grouped<g>)  the sums of four frames, each
//                           loading its own samples or sharing the loads,
//                           from the rows for groups where g;
//   Round4(sums)            their samples, in output order.
// Included by each form's file, built for its instruction set; all of it
// in an unnamed namespace, so that no copy serves another form.
#ifndef QM_AUDIO_X86_RESAMPLEWIDE_H
#define QM_AUDIO_X86_RESAMPLEWIDE_H

#include "audio/ResampleSteps.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace qm {
namespace {

// The rows of taps of four frames: with interpolated phases also the rows
// after them and the weights of those.
struct Rows4 {
    const float* t[4];
    const float* t2[4];
    float w[4];
};

template <bool kExact>
inline Rows4 RowsOf4(const FilterRun& run, const std::int64_t* frac) noexcept
{
    Rows4 rows;
    for (int j = 0; j < 4; ++j) {
        if (kExact) {
            rows.t[j] = run.rows + frac[j] * run.rowLength;
            rows.t2[j] = nullptr;
            rows.w[j] = 0.0f;
        } else {
            const Blend b = RowsAround(run, frac[j]);
            rows.t[j] = b.first;
            rows.t2[j] = b.second;
            rows.w[j] = b.weight;
        }
    }
    return rows;
}

// Frame j's taps from i on.
template <class V, bool kExact>
inline typename V::Vector Taps(const Rows4& rows, int j, std::int32_t i) noexcept
{
    const typename V::Vector a = V::Load(rows.t[j] + i);
    if (kExact)
        return a;
    return V::Add(a, V::Mul(V::Broadcast(rows.w[j]), V::Sub(V::Load(rows.t2[j] + i), a)));
}

// Four frames' lanes from the taps `part` on, a vector of every block of
// taps, each frame loading its own samples: all the lanes where a vector
// holds a block, the lanes from `part` on where it holds a part of one.
// The frames' eight sums advance together, so that the multiplies and adds
// of one block do not wait on each other, and the loop's bookkeeping is
// shared by four frames.
template <class V, bool kStereo, bool kExact>
inline void AccumulateLanes4(const FilterRun& run, const std::int64_t* offset, const Rows4& rows, std::int32_t part,
                             typename V::Vector* sl, typename V::Vector* sr) noexcept
{
    // The first products start the lanes: an add to zero would give them
    // unchanged.
    for (int j = 0; j < 4; ++j) {
        const typename V::Vector tap = Taps<V, kExact>(rows, j, part);
        sl[j] = V::Mul(tap, V::Load(run.plane[0] + offset[j] + part));
        sr[j] = kStereo ? V::Mul(tap, V::Load(run.plane[1] + offset[j] + part)) : sl[j];
    }
    for (std::int32_t i = part + kTapBlock; i < run.rowLength; i += kTapBlock) {
        for (int j = 0; j < 4; ++j) {
            const typename V::Vector tap = Taps<V, kExact>(rows, j, i);
            sl[j] = V::Add(sl[j], V::Mul(tap, V::Load(run.plane[0] + offset[j] + i)));
            if (kStereo)
                sr[j] = V::Add(sr[j], V::Mul(tap, V::Load(run.plane[1] + offset[j] + i)));
        }
    }
}

// Whether a run's shared groups read its rows for groups of four: a loop of
// its own for each, with no test in it.
template <bool kGrouped>
using Grouped = std::bool_constant<kGrouped>;

template <bool kStereo, bool kExact>
constexpr bool ExactShape(RunShape<kStereo, kExact>) noexcept
{
    return kExact;
}

// One to three frames, as a group filled up with repeats of the last,
// whose results are not stored; returns where the next frame goes.
template <class V, bool kStereo, bool kExact>
std::int16_t* FramesBelowFour(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                              std::int64_t frames) noexcept
{
    std::int64_t offsets[4], fracs[4];
    for (int j = 0; j < 4; ++j) {
        offsets[j] = offset;
        fracs[j] = frac;
        if (j < frames)
            Step(run, offset, frac);
        else {
            offsets[j] = offsets[j - 1];
            fracs[j] = fracs[j - 1];
        }
    }
    typename V::Sums f[4];
    Accumulate4(run, offsets, fracs, f, RunShape<kStereo, kExact> {});
    alignas(16) std::int16_t words[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), Round4(f));
    for (std::int64_t j = 0; j < frames; ++j) {
        Store(run, out, words[2 * j], words[2 * j + 1]);
        out += run.outChannels;
    }
    return out;
}

template <class V, bool kStereo, bool kExact, bool kGrouped>
void FramesInFoursOf(const FilterRun& shared, std::int64_t& offsetOut, std::int64_t& fracOut, std::int16_t* out,
                     std::int64_t frames, RunShape<kStereo, kExact>, Grouped<kGrouped>) noexcept
{
    // Local copies: behind references the position and the run's steps may
    // alias each other, and each step would reload and store them.
    const FilterRun run = shared;
    std::int64_t offset = offsetOut, frac = fracOut;
    std::int64_t k = 0;
    if (kGrouped) {
        // The frames before the first whose index is a multiple of four.
        k = std::min<std::int64_t>((4 - run.groupPlace) % 4, frames);
        if (k > 0)
            out = FramesBelowFour<V, kStereo, kExact>(run, offset, frac, out, k);
    }
    for (; k + 4 <= frames; k += 4) {
        std::int64_t offsets[4], fracs[4];
        for (int j = 0; j < 4; ++j) {
            offsets[j] = offset;
            fracs[j] = frac;
            Step(run, offset, frac);
        }
        typename V::Sums f[4];
        if (offsets[3] - offsets[0] < V::kLanes)
            AccumulateShared4(run, offsets, fracs, f, RunShape<kStereo, kExact> {}, Grouped<kGrouped> {});
        else
            Accumulate4(run, offsets, fracs, f, RunShape<kStereo, kExact> {});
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
    if (k < frames)
        FramesBelowFour<V, kStereo, kExact>(run, offset, frac, out, frames - k);
    offsetOut = offset;
    fracOut = frac;
}

template <class V>
void FramesInFours(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                   std::int64_t frames) noexcept
{
    ForShape(run, [&](auto shape) {
        if constexpr (V::kGroupRows && ExactShape(decltype(shape) {})) {
            if (run.groupRows != nullptr) {
                FramesInFoursOf<V>(run, offset, frac, out, frames, shape, Grouped<true> {});
                return;
            }
        }
        FramesInFoursOf<V>(run, offset, frac, out, frames, shape, Grouped<false> {});
    });
}

} // namespace
} // namespace qm

#endif // QM_AUDIO_X86_RESAMPLEWIDE_H
