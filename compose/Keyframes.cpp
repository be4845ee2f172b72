/*
 * Keeps a property's keyframes sorted by unit and works out its value between them. Add maintains
 * the order and the one-per-unit rule that the binary search and the division in At rely on.
 */
#include "Keyframes.h"

#include <QM_SlideDecoder/QM_Compose.h>

#include <algorithm>

namespace qm::compose {

void Curve::Add(const Keyframe& keyframe)
{
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), keyframe.Unit,
                                     [](const Keyframe& key, std::int64_t unit) { return key.Unit < unit; });
    if (at != keys_.end() && at->Unit == keyframe.Unit)
        *at = keyframe;
    else
        keys_.insert(at, keyframe);
}

// Smoothstep for CM_EASE_IN_OUT, linear for any other value: t = 0.25 gives 0.0625 * 2.5 =
// 0.15625, while 0, 0.5 and 1 stay put.
double Eased(int easing, double t) noexcept
{
    return easing == CM_EASE_IN_OUT ? t * t * (3.0 - 2.0 * t) : t;
}

Value4 Curve::At(std::int64_t unit, const Value4& fallback) const noexcept
{
    if (keys_.empty())
        return fallback;
    if (unit <= keys_.front().Unit)
        return keys_.front().Value;
    if (unit >= keys_.back().Unit)
        return keys_.back().Value;
    // The returns above leave a unit strictly inside the keyframes, so next is neither the first
    // nor the end. With keyframes at 10 and 20, unit 15 gives t = 0.5 before easing.
    const auto next = std::upper_bound(keys_.begin(), keys_.end(), unit,
                                       [](std::int64_t u, const Keyframe& key) { return u < key.Unit; });
    const Keyframe& from = *(next - 1);
    const double t = Eased(from.Easing, static_cast<double>(unit - from.Unit) /
                                            static_cast<double>(next->Unit - from.Unit));
    Value4 value;
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = from.Value[i] + (next->Value[i] - from.Value[i]) * t;
    return value;
}

bool Curve::IsConstant(std::int64_t from, std::int64_t to, const Value4& value) const noexcept
{
    if (keys_.empty())
        return true;
    // Between keyframes the value lies between theirs, so the keyframes
    // that bound [from, to) saying `value` is enough.
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        // A keyframe has no say in the range if its successor is already at or before `from`.
        const bool before = i + 1 < keys_.size() && keys_[i + 1].Unit <= from;
        const bool after = i > 0 && keys_[i - 1].Unit >= to;
        if (!before && !after && keys_[i].Value != value)
            return false;
    }
    return true;
}

} // namespace qm::compose
