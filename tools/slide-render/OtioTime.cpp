/*
 * Turns RationalTime and TimeRange JSON into numbers and back, and sums times without leaving
 * their rates. The readers check the schema first, then the fields, and stop at the first fault
 * with its reason in problem. ReadTimeRange builds on ReadRationalTime, which refuses any rate not
 * above 0, so times read this way can be divided by their rate in TimeSum::Seconds.
 */
#include "OtioTime.h"

#include <cmath>

namespace render {

using nlohmann::json;

TimeSum& TimeSum::Add(const RationalTime& time)
{
    for (auto& [rate, value] : values_) {
        // Rates match only when exactly equal: 48 at 24 plus 12 at 24 is kept as 60 at 24, while
        // 25 at 25 gets an entry of its own.
        if (rate == time.rate) {
            value += time.value;
            return *this;
        }
    }
    values_.emplace_back(time.rate, time.value);
    return *this;
}

TimeSum& TimeSum::Subtract(const RationalTime& time)
{
    return Add(RationalTime{-time.value, time.rate});
}

TimeSum& TimeSum::Add(const TimeSum& other)
{
    // Adding a sum to itself doubles it: each rate is found already, so values_ does not grow
    // while it is being walked.
    for (const auto& [rate, value] : other.values_)
        Add(RationalTime{value, rate});
    return *this;
}

TimeSum& TimeSum::Subtract(const TimeSum& other)
{
    for (const auto& [rate, value] : other.values_)
        Subtract(RationalTime{value, rate});
    return *this;
}

double TimeSum::Seconds() const
{
    double seconds = 0.0;
    for (const auto& [rate, value] : values_)
        seconds += value / rate;
    return seconds;
}

namespace {

bool HasSchema(const json& value, const char* name)
{
    const auto it = value.find("OTIO_SCHEMA");
    // A prefix match accepts any version number; the dot that callers put in name keeps out longer
    // type names.
    return it != value.end() && it->is_string() && it->get<std::string>().rfind(name, 0) == 0;
}

} // namespace

bool ReadRationalTime(const json& value, RationalTime& time, std::string& problem)
{
    if (!value.is_object() || !HasSchema(value, "RationalTime.")) {
        problem = "expected a RationalTime";
        return false;
    }
    const auto v = value.find("value");
    const auto r = value.find("rate");
    if (v == value.end() || r == value.end() || !v->is_number() || !r->is_number()) {
        problem = "a RationalTime needs a value and a rate";
        return false;
    }
    time = RationalTime{v->get<double>(), r->get<double>()};
    // Written as !(rate > 0.0) so that NaN fails too. By now time has been overwritten, even when
    // the result is false.
    if (!(time.rate > 0.0) || !std::isfinite(time.rate) || !std::isfinite(time.value)) {
        problem = "a RationalTime needs a finite value and a rate above 0";
        return false;
    }
    return true;
}

bool ReadTimeRange(const json& value, TimeRange& range, std::string& problem)
{
    if (!value.is_object() || !HasSchema(value, "TimeRange.")) {
        problem = "expected a TimeRange";
        return false;
    }
    const auto start = value.find("start_time");
    const auto duration = value.find("duration");
    if (start == value.end() || duration == value.end()) {
        problem = "a TimeRange needs a start_time and a duration";
        return false;
    }
    if (!ReadRationalTime(*start, range.start, problem) || !ReadRationalTime(*duration, range.duration, problem))
        return false;
    // The rate is known to be positive here, so the value's sign is the duration's. Zero passes,
    // and a start may be negative.
    if (range.duration.value < 0.0) {
        problem = "a TimeRange cannot last less than nothing";
        return false;
    }
    return true;
}

json RationalTimeJson(double seconds, double rate)
{
    double value = seconds * rate;
    // Seconds often come from a division, so the product can just miss a whole frame: 47.9999999
    // becomes 48, but 0.1 seconds at 25 stays 2.5.
    if (std::fabs(value - std::round(value)) < 1e-6)
        value = std::round(value);
    return json{{"OTIO_SCHEMA", "RationalTime.1"}, {"rate", rate}, {"value", value}};
}

json TimeRangeJson(double startSeconds, double durationSeconds, double rate)
{
    return json{{"OTIO_SCHEMA", "TimeRange.1"},
                {"duration", RationalTimeJson(durationSeconds, rate)},
                {"start_time", RationalTimeJson(startSeconds, rate)}};
}

} // namespace render
