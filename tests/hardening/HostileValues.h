// Values a careless or hostile host may put in any field of a record.
#ifndef QM_HARDENING_HOSTILEVALUES_H
#define QM_HARDENING_HOSTILEVALUES_H

#include <cfloat>
#include <cstdint>
#include <limits>

namespace hardening {

inline constexpr double kHostileDoubles[] = {
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    DBL_MAX,
    -DBL_MAX,
    1e300,
    -1e300,
    3e9,  // beyond int32 once multiplied by a rate
    -3e9,
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    DBL_MIN,
    0.0,
    -0.0,
    1e-7,  // within the zero tolerance
    -1e-7,
    0.0005,  // shorter than a playable source
    -5.0,
    0.5,
    2.0,
};

inline constexpr std::int32_t kHostileInts[] = {
    std::numeric_limits<std::int32_t>::min(),
    std::numeric_limits<std::int32_t>::min() + 1,
    -65536,
    -1,
    0,
    1,
    2,
    3,
    7,
    65535,
    65536,
    std::numeric_limits<std::int32_t>::max() - 1,
    std::numeric_limits<std::int32_t>::max(),
};

} // namespace hardening

#endif // QM_HARDENING_HOSTILEVALUES_H
