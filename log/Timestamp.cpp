/*
 * Turns a system clock time into UTC text with integer arithmetic: the milliseconds since 1970 are
 * split into a day number and a time of day, and the day number into a calendar date.
 */
#include "Timestamp.h"

#include <cstdio>

namespace qm {
namespace {

// Rounds towards minus infinity where plain division rounds towards zero, so times before 1970
// work: -1 ms gives day -1 and 86399999 ms of day, which prints as 1969-12-31T23:59:59.999Z.
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct CivilDate {
    long long year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to a calendar date (the classic era-based
// conversion: 400-year eras of 146097 days, years starting in March).
CivilDate CivilFromDays(long long days)
{
    const long long z = days + 719468;
    const long long era = FloorDiv(z, 146097);
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const unsigned day = static_cast<unsigned>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February close a year that began in March, so they take the next year's number:
    // day 0 has yearOfEra 369 in era 4 and month 1, giving 369 + 1600 + 1 = 1970.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

} // namespace

std::string UtcTimestamp(std::chrono::system_clock::time_point t)
{
    constexpr long long kMsPerDay = 86400000;
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    const long long days = FloorDiv(ms, kMsPerDay);
    const long long msOfDay = ms - days * kMsPerDay;
    const CivilDate date = CivilFromDays(days);
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                                date.year, date.month, date.day, msOfDay / 3600000,
                                msOfDay / 60000 % 60, msOfDay / 1000 % 60, msOfDay % 1000);
    return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

} // namespace qm
