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

// Whole time records (start, end, trim from, trim to, in the field order
// of both source records) that no real media reaches, each paired with
// values that make it reach far: huge trims on a short file, a huge start
// with an ordinary length, lengths beyond 64-bit sample counts, and the
// non-finite values together.
struct TimeRecord {
    const char* name;
    double start;
    double end;
    double trimFrom;
    double trimTo;
};

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline constexpr TimeRecord kHostileTimeRecords[] = {
    {"huge trims", 0.0, 0.0, 1e14, 1e16},
    {"huge trim from, short span", 0.0, 0.0, 1e14, 1e14 + 5.0},
    {"trim from past 2^63 samples, short span", 0.0, 0.0, 3e14, 3e14 + 5.0},
    {"1e308 trims", 0.0, 0.0, 1e308, DBL_MAX},
    {"huge trim to only", 0.0, 0.0, 0.0, 1e308},
    {"huge start, ordinary length", 1e14, 0.0, 0.0, 0.0},
    {"1e308 start and end", 1e308, DBL_MAX, 0.0, 0.0},
    {"huge end", 0.0, 1e16, 0.0, 0.0},
    {"huge end and trims", 1e14, 1e16, 1e14, 1e16},
    {"negative huge trims", 0.0, 0.0, -1e16, -1e14},
    {"negative huge start and end", -1e308, -1e14, 0.0, 0.0},
    {"start past its end", 1e16, 1e14, 0.0, 0.0},
    {"infinite trims", 0.0, 0.0, kInf, kInf},
    {"infinite end", 0.0, kInf, 0.0, 0.0},
    {"infinite start", kInf, 0.0, 0.0, 0.0},
    {"NaN everywhere", kNaN, kNaN, kNaN, kNaN},
    {"NaN trim to after a huge trim from", 0.0, 0.0, 1e14, kNaN},
    {"negative infinite trim from, huge trim to", 0.0, 0.0, -kInf, 1e16},
};

// Seek targets far along such timelines.
inline constexpr double kHostileSeeks[] = {1e14, 1e16, 1e308, -1e308, 9.3e18, kInf, -kInf, kNaN, 5.0};

} // namespace hardening

#endif // QM_HARDENING_HOSTILEVALUES_H
