// Keyframed properties: values of up to four numbers at units of output
// (frames or sample frames), interpolated between keyframes.
#ifndef QM_COMPOSE_KEYFRAMES_H
#define QM_COMPOSE_KEYFRAMES_H

#include <array>
#include <cstdint>
#include <vector>

namespace qm::compose {

using Value4 = std::array<double, 4>;

struct Keyframe {
    std::int64_t Unit = 0;
    Value4 Value{};
    int Easing = 0; // CM_EASE_*, towards the next keyframe
};

// The keyframes of one property in unit order, one per unit at most.
class Curve {
public:
    // Adds a keyframe, replacing one at the same unit. May throw
    // std::bad_alloc, leaving the curve as it was.
    void Add(const Keyframe& keyframe);
    bool Empty() const noexcept { return keys_.empty(); }
    // The value at `unit`: the first keyframe's before it, the last one's
    // after, interpolated in between; `fallback` without keyframes.
    Value4 At(std::int64_t unit, const Value4& fallback) const noexcept;
    // Whether the value is `value` over all of [from, to).
    bool IsConstant(std::int64_t from, std::int64_t to, const Value4& value) const noexcept;

private:
    std::vector<Keyframe> keys_;
};

// The eased share of the way from one keyframe to the next, for the
// linear share t (0 to 1).
double Eased(int easing, double t) noexcept;

} // namespace qm::compose

#endif // QM_COMPOSE_KEYFRAMES_H
