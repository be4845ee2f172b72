// The driver of the four-lane forms of the converter's inner loop (SSE2 and
// NEON): one frame at a time, the sixteen lanes of each sum in four
// vectors, each sum in the order of the reference (audio/ResampleKernel.h).
// A form gives its vector as a type V: Vector; Zero, Load, Broadcast, Sub,
// Mul, Add; and Round(lanes), a channel's four vectors of lanes reduced in
// the reference's tree, clamped and rounded to nearest.
// Included by each form's file, built for its instruction set; all of it
// in an unnamed namespace, so that no copy serves another form.
#ifndef QM_AUDIO_RESAMPLENARROW_H
#define QM_AUDIO_RESAMPLENARROW_H

#include "audio/ResampleSteps.h"

#include <cstdint>

namespace qm {
namespace {

template <class V, bool kStereo, bool kExact>
void FramesOneByOne(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                    std::int64_t frames, RunShape<kStereo, kExact>) noexcept
{
    const std::int32_t n = run.rowLength;
    for (std::int64_t k = 0; k < frames; ++k, out += run.outChannels) {
        const float* l = run.plane[0] + offset;
        const float* r = run.plane[run.planes - 1] + offset;
        const Blend b = kExact ? Blend {run.rows + frac * n, nullptr, 0.0f} : RowsAround(run, frac);
        const typename V::Vector w = V::Broadcast(b.weight);
        typename V::Vector sl[4], sr[4];
        for (int q = 0; q < 4; ++q)
            sl[q] = sr[q] = V::Zero();
        for (std::int32_t i = 0; i < n; i += kTapBlock) {
            for (int q = 0; q < 4; ++q) {
                const std::int32_t at = i + 4 * q;
                typename V::Vector tap = V::Load(b.first + at);
                if (!kExact)
                    tap = V::Add(tap, V::Mul(w, V::Sub(V::Load(b.second + at), tap)));
                sl[q] = V::Add(sl[q], V::Mul(tap, V::Load(l + at)));
                if (kStereo)
                    sr[q] = V::Add(sr[q], V::Mul(tap, V::Load(r + at)));
            }
        }
        const std::int16_t left = V::Round(sl);
        Store(run, out, left, kStereo ? V::Round(sr) : left);
        Step(run, offset, frac);
    }
}

template <class V>
void FramesOneByOne(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                    std::int64_t frames) noexcept
{
    ForShape(run, [&](auto shape) { FramesOneByOne<V>(run, offset, frac, out, frames, shape); });
}

} // namespace
} // namespace qm

#endif // QM_AUDIO_RESAMPLENARROW_H
