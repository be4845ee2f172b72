// The converter's input step: interleaved 16-bit source frames into the
// float planes its filter reads, one plane per filtered channel.
#ifndef QM_AUDIO_UNPACKKERNEL_H
#define QM_AUDIO_UNPACKKERNEL_H

#include <cstdint>

namespace qm {

// Writes `frames` frames of `in` (inChannels 1 or 2 samples each) to the
// planes as floats: with two planes, left to first and right to second;
// with one plane, a mono source as it is and a stereo one as left / 2 +
// right / 2, each half truncated toward zero. second is unused with one
// plane. In the form audio/AudioKernels.h chose for this processor: packed
// where it has the instructions.
void UnpackToPlanes(const std::int16_t* in, std::int64_t frames, std::int32_t inChannels, std::int32_t planes,
                    float* first, float* second) noexcept;

// The same, one frame at a time: the reference every form gives the bytes
// of.
void UnpackToPlanesReference(const std::int16_t* in, std::int64_t frames, std::int32_t inChannels,
                             std::int32_t planes, float* first, float* second) noexcept;

using UnpackFn = void (*)(const std::int16_t*, std::int64_t, std::int32_t, std::int32_t, float*, float*) noexcept;

} // namespace qm

#endif // QM_AUDIO_UNPACKKERNEL_H
