/*
 * Finds the gain at one frame by looking at just the blocks whose hold or ramps can reach it and
 * keeping the lowest.
 */
#include "BlockEnvelope.h"

#include <algorithm>

namespace qm::compose {

double BlockEnvelope::At(std::int64_t frame) const noexcept
{
    const std::int64_t blocks = static_cast<std::int64_t>(Needs.size());
    const std::int64_t first = std::max<std::int64_t>(0, (frame - Release) / Block);
    // With no blocks this is -1, so the loop does not run and the gain stays 1.
    const std::int64_t last = std::min<std::int64_t>(blocks - 1, (frame + Attack) / Block);
    double gain = 1.0;
    for (std::int64_t b = first; b <= last; ++b) {
        const double need = Needs[static_cast<std::size_t>(b)];
        if (need >= 1.0)
            continue;
        const std::int64_t start = b * Block;
        const std::int64_t end = start + Block;
        // With Attack 4, a block from frame 10 and a need of 0.5, frame 8 has a share of 2/5 and
        // so a gain of 0.7.
        double share = 0.0; // of the way back to 1
        if (frame < start)
            share = static_cast<double>(start - frame) / static_cast<double>(Attack + 1);
        else if (frame >= end)
            share = static_cast<double>(frame - end + 1) / static_cast<double>(Release + 1);
        if (share < 1.0)
            gain = std::min(gain, need + (1.0 - need) * share);
    }
    return gain;
}

} // namespace qm::compose
