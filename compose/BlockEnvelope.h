// A gain known per block of sample frames (1 where a block asks nothing),
// held over each block that asks less and returning to 1 in a straight
// line over `Attack` sample frames before it and `Release` after it; at a
// sample frame, the lowest of what the blocks near it ask. It depends on
// the blocks within reach only, so it is the same read on from anywhere:
// the limiter's and the ducking's shape.
#ifndef QM_COMPOSE_BLOCKENVELOPE_H
#define QM_COMPOSE_BLOCKENVELOPE_H

#include <cstdint>
#include <vector>

namespace qm::compose {

struct BlockEnvelope {
    std::int32_t Block = 1;
    std::int64_t Attack = 1;
    std::int64_t Release = 1;
    std::vector<float> Needs;

    double At(std::int64_t frame) const noexcept;
};

} // namespace qm::compose

#endif // QM_COMPOSE_BLOCKENVELOPE_H
