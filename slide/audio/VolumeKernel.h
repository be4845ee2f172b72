// The per-clip volume: one multiply and one division per sample, the
// second largest cost of an audio clip after its converter.
#ifndef QM_AUDIO_VOLUMEKERNEL_H
#define QM_AUDIO_VOLUMEKERNEL_H

#include <cstddef>
#include <cstdint>

namespace qm {

// samples[i] = clamp(trunc(samples[i] * percent / 100), -32767, 32767) for
// i < count, the product formed without overflow; 100 % leaves the samples
// as they are (-32768 included). In the form audio/AudioKernels.h chose for
// this processor: packed where it has the instructions, for volumes of at
// most 32767 % in magnitude; other volumes take the reference.
void ApplyVolume(std::int16_t* samples, std::size_t count, std::int32_t percent) noexcept;

// The same, one sample at a time in 64 bits: the reference every form gives
// the bytes of.
void ApplyVolumeReference(std::int16_t* samples, std::size_t count, std::int32_t percent) noexcept;

using VolumeFn = void (*)(std::int16_t*, std::size_t, std::int32_t) noexcept;

} // namespace qm

#endif // QM_AUDIO_VOLUMEKERNEL_H
