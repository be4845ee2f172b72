/*
 * Scales samples in place by a percentage, through the kernel table or one by one.
 */
#include "audio/VolumeKernel.h"

#include "audio/AudioKernels.h"

#include <algorithm>

namespace qm {

void ApplyVolume(std::int16_t* samples, std::size_t count, std::int32_t percent) noexcept
{
    AudioKernels().volume.run(samples, count, percent);
}

void ApplyVolumeReference(std::int16_t* samples, std::size_t count, std::int32_t percent) noexcept
{
    // Without this return the clamp below would turn -32768 into -32767.
    if (percent == 100)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        // Truncates toward zero: -5 at 50 gives -250 / 100 = -2.
        const std::int64_t scaled = static_cast<std::int64_t>(samples[i]) * percent / 100;
        samples[i] = static_cast<std::int16_t>(std::clamp<std::int64_t>(scaled, -32767, 32767));
    }
}

} // namespace qm
