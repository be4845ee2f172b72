/*
 * Splits interleaved 16-bit samples into float planes, through the form held in the kernel table
 * or by plain scalar loops.
 */
#include "audio/UnpackKernel.h"

#include "audio/AudioKernels.h"

namespace qm {

void UnpackToPlanes(const std::int16_t* in, std::int64_t frames, std::int32_t inChannels, std::int32_t planes,
                    float* first, float* second) noexcept
{
    AudioKernels().unpack.run(in, frames, inChannels, planes, first, second);
}

void UnpackToPlanesReference(const std::int16_t* in, std::int64_t frames, std::int32_t inChannels,
                             std::int32_t planes, float* first, float* second) noexcept
{
    // Two planes imply a stereo source, since the converter passes the fewer of its two channel
    // counts.
    if (planes == 2) {
        for (std::int64_t i = 0; i < frames; ++i) {
            first[i] = in[2 * i];
            second[i] = in[2 * i + 1];
        }
    } else if (inChannels == 2) {
        // Integer halves, as in MonoOf: 3 and 5 give 1 + 2 = 3, not 4.
        for (std::int64_t i = 0; i < frames; ++i)
            first[i] = static_cast<float>(in[2 * i] / 2 + in[2 * i + 1] / 2);
    } else {
        for (std::int64_t i = 0; i < frames; ++i)
            first[i] = in[i];
    }
}

} // namespace qm
