// The saturating mix of one clip's block into the output block.
#ifndef QM_AUDIO_MIXKERNEL_H
#define QM_AUDIO_MIXKERNEL_H

#include <cstddef>
#include <cstdint>

namespace qm {

// dst[i] = clamp(dst[i] + src[i], -32768, 32767) for i < count, in the
// form audio/AudioKernels.h chose for this processor (packed saturating
// adds where it has them). The two ranges must not overlap.
void MixSaturating(std::int16_t* dst, const std::int16_t* src, std::size_t count) noexcept;

// The same, one sample at a time: the reference every form gives the bytes
// of.
void MixSaturatingReference(std::int16_t* dst, const std::int16_t* src, std::size_t count) noexcept;

using MixFn = void (*)(std::int16_t*, const std::int16_t*, std::size_t) noexcept;

} // namespace qm

#endif // QM_AUDIO_MIXKERNEL_H
