#include "audio/ResampleKernel.h"

#include "audio/AudioKernels.h"
#include "audio/ResampleSteps.h"

#include <algorithm>
#include <cmath>

namespace qm {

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
            v[c] = static_cast<std::int16_t>(std::nearbyint(std::min(std::max(sum, -32768.0f), 32767.0f)));
        }
        Store(run, out, v[0], v[1]);
        Step(run, offset, frac);
    }
}

void FilterFrames(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                  std::int64_t frames) noexcept
{
    AudioKernels().filter.run(run, offset, frac, out, frames);
}

const char* FilterKernelName() noexcept
{
    return AudioKernels().filter.name;
}

} // namespace qm
