// The NEON forms of the audio kernels (64-bit ARM, where NEON is always
// there). audio/AudioKernels.cpp offers them; each does what the kernel's
// reference does (the converter's inner loop: see audio/AudioKernels.h).
#ifndef QM_AUDIO_ARM_NEONKERNELS_H
#define QM_AUDIO_ARM_NEONKERNELS_H

#include "audio/ResampleKernel.h"

#include <cstddef>
#include <cstdint>

namespace qm {

void FilterFramesNeon(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                      std::int64_t frames) noexcept;

void MixSaturatingNeon(std::int16_t* dst, const std::int16_t* src, std::size_t count) noexcept;

void ApplyVolumeNeon(std::int16_t* samples, std::size_t count, std::int32_t percent) noexcept;

} // namespace qm

#endif // QM_AUDIO_ARM_NEONKERNELS_H
