// The x86 forms of the audio kernels, each in its own file built for its
// instruction set. audio/AudioKernels.cpp offers them where the processor
// has that set; each does what the kernel's reference does, byte for byte
// (the converter's inner loop: see audio/AudioKernels.h).
#ifndef QM_AUDIO_X86_X86KERNELS_H
#define QM_AUDIO_X86_X86KERNELS_H

#include "audio/ResampleKernel.h"

#include <cstddef>
#include <cstdint>

namespace qm {

void FilterFramesSse2(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                      std::int64_t frames) noexcept;
void FilterFramesAvx2(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                      std::int64_t frames) noexcept;
void FilterFramesAvx512(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                        std::int64_t frames) noexcept;

void MixSaturatingSse2(std::int16_t* dst, const std::int16_t* src, std::size_t count) noexcept;

void ApplyVolumeSse2(std::int16_t* samples, std::size_t count, std::int32_t percent) noexcept;

void UnpackToPlanesSse2(const std::int16_t* in, std::int64_t frames, std::int32_t inChannels, std::int32_t planes,
                        float* first, float* second) noexcept;

} // namespace qm

#endif // QM_AUDIO_X86_X86KERNELS_H
