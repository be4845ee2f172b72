// OpenTimelineIO's times: a RationalTime is a value counted at a rate (48
// at 24 is two seconds), a TimeRange a start and a duration. Times of one
// rate are added as their values, exactly when the values are whole, and
// a sum becomes seconds once, when the composition needs a number.
#ifndef SLIDE_RENDER_OTIOTIME_H
#define SLIDE_RENDER_OTIOTIME_H

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace render {

// The key under which slide-render keeps, in an item's metadata, what an
// OpenTimelineIO item cannot hold of its own.
constexpr const char* kOtioToolKey = "slide-render";
// The generator_kind of a title's generated media.
constexpr const char* kOtioTitleGenerator = "slide-render title";

struct RationalTime {
    double value = 0.0;
    double rate = 1.0;
};

struct TimeRange {
    RationalTime start;
    RationalTime duration;
};

// A sum of times, kept as one value per rate.
class TimeSum {
public:
    TimeSum() = default;
    explicit TimeSum(const RationalTime& time) { Add(time); }

    TimeSum& Add(const RationalTime& time);
    TimeSum& Subtract(const RationalTime& time);
    TimeSum& Add(const TimeSum& other);
    TimeSum& Subtract(const TimeSum& other);
    double Seconds() const;
    // Seconds of time counted at rate 1, for lengths that come as seconds
    // (a media file's length as its description gives it).
    static TimeSum OfSeconds(double seconds) { return TimeSum(RationalTime{seconds, 1.0}); }

private:
    std::vector<std::pair<double, double>> values_;   // rate, value
};

// Reads a RationalTime.1 object; false with a reason in problem.
bool ReadRationalTime(const nlohmann::json& value, RationalTime& time, std::string& problem);
// Reads a TimeRange.1 object; false with a reason in problem.
bool ReadTimeRange(const nlohmann::json& value, TimeRange& range, std::string& problem);

// seconds as a RationalTime at rate: a whole number of frames when it is
// within a millionth of one, else the exact fraction.
nlohmann::json RationalTimeJson(double seconds, double rate);
nlohmann::json TimeRangeJson(double startSeconds, double durationSeconds, double rate);

} // namespace render

#endif
