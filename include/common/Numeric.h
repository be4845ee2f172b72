// Conversions from double that are defined for every input. Records come
// from hosts and files, so NaN, infinities and huge values reach every time
// computation; they must never turn into undefined behaviour.
#ifndef QM_COMMON_NUMERIC_H
#define QM_COMMON_NUMERIC_H

#include <cmath>
#include <cstdint>
#include <limits>

namespace qm {

// Truncation toward zero. NaN gives 0; values outside the range clamp.
template <class Int>
constexpr Int TruncTo(double x) noexcept
{
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    // max() is not representable for 64 bits; 2^63 (or 2^31) is the first
    // value out of range.
    constexpr double hi = -lo;
    if (!(x == x))
        return 0;
    if (x <= lo)
        return std::numeric_limits<Int>::min();
    if (x >= hi)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(x);
}

inline std::int64_t TruncToInt64(double x) noexcept { return TruncTo<std::int64_t>(x); }
inline std::int32_t TruncToInt32(double x) noexcept { return TruncTo<std::int32_t>(x); }

// trunc(x + 0.5): the rounding rule of every time-to-position conversion.
inline std::int64_t RoundHalfUp64(double x) noexcept { return TruncToInt64(x + 0.5); }
inline std::int32_t RoundHalfUp32(double x) noexcept { return TruncToInt32(x + 0.5); }

// A time within 1e-6 of zero counts as not given.
inline bool IsZeroTime(double t) noexcept { return t > -1e-6 && t < 1e-6; }

// 64-bit arithmetic that clamps instead of wrapping.
inline std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

inline std::int64_t SaturatingSub(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

inline std::int64_t SaturatingMul(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        return ((a < 0) != (b < 0)) ? std::numeric_limits<std::int64_t>::min()
                                    : std::numeric_limits<std::int64_t>::max();
    return r;
}

// v clamped to the int32 range.
inline std::int32_t ClampToInt32(std::int64_t v) noexcept
{
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Sample position of t seconds: trunc(rate * t + 0.5) * channels.
inline std::int64_t SamplePosition(double seconds, std::int32_t rate, std::int32_t channels) noexcept
{
    return SaturatingMul(RoundHalfUp64(static_cast<double>(rate) * seconds), channels);
}

// Frame index of t seconds: trunc(rate * t + 0.5) as int32.
inline std::int32_t FrameIndex(double seconds, double rate) noexcept
{
    return RoundHalfUp32(seconds * rate);
}

} // namespace qm

#endif // QM_COMMON_NUMERIC_H
