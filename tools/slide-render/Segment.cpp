/*
 * Turns a range request into exact frame and sample positions, and splits a timeline into parts
 * that can be handled separately. Bounds are parsed from text first and resolved later, once the
 * totals and rates are known. Ranges here are half-open, so the end of one can be the start of the
 * next without a gap or an overlap.
 */
#include "Segment.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace render {

namespace {

// Requiring a digit or a point first keeps out what strtod would accept by itself: leading spaces,
// signs, "inf" and "nan". The whole text must be used up, so "1.5x" fails, and "1e999" fails
// because it overflows to infinity.
bool ParseNumber(const std::string& text, double& value)
{
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value) && value >= 0.0;
}

std::int64_t RoundHalfUp(double value)
{
    return static_cast<std::int64_t>(std::floor(value + 0.5));
}

// The position of bound in the unit of the span: frames with video,
// sample frames with audio alone.
std::int64_t Position(const RangeBound& bound, double rate, std::int64_t total)
{
    switch (bound.unit) {
    case RangeBound::Unit::End:
        return total;
    case RangeBound::Unit::Seconds:
        return std::min(total, RoundHalfUp(bound.value * rate));
    default:
        return std::min<std::int64_t>(total, static_cast<std::int64_t>(bound.value));
    }
}

} // namespace

// The forms are tried in order: "end", then seconds with a trailing s, then a plain frame number.
// "1.5s" is a time and "12" is frame 12, while "1.5" is refused because a frame number takes
// digits only. bound is left untouched on failure.
bool ParseRangeBound(const std::string& text, RangeBound& bound)
{
    if (text == "end") {
        bound = {RangeBound::Unit::End, 0.0};
        return true;
    }
    double value = 0.0;
    if (!text.empty() && text.back() == 's' && ParseNumber(text.substr(0, text.size() - 1), value)) {
        bound = {RangeBound::Unit::Seconds, value};
        return true;
    }
    // Ten digits stay far below 2^53, so the double holds the frame number exactly.
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return false;
    bound = {RangeBound::Unit::Frames, std::strtod(text.c_str(), nullptr)};
    return true;
}

// At 25 fps and 48000 Hz, frame 3 starts at sample 5760. At 30000/1001 fps, frame 1 falls on
// 1601.6 and becomes 1602.
std::int64_t SampleOfFrame(std::int64_t frame, double frameRate, std::int32_t sampleRate)
{
    return RoundHalfUp(static_cast<double>(frame) * sampleRate / frameRate);
}

bool ResolveSpan(const RangeRequest& request, std::int64_t totalFrames, double frameRate, std::int64_t totalSamples,
                 std::int32_t sampleRate, Span& span, std::string& error)
{
    // Without video, the range is measured directly in sample frames, and only times or "end" make
    // sense as bounds.
    if (totalFrames <= 0 || frameRate <= 0.0) {
        if (request.from.unit == RangeBound::Unit::Frames || request.to.unit == RangeBound::Unit::Frames) {
            error = "--range counts frames of the video, and the timeline has none: give times such as 1.5s";
            return false;
        }
        span.firstFrame = span.endFrame = 0;
        span.firstSample = Position(request.from, sampleRate, totalSamples);
        span.endSample = Position(request.to, sampleRate, totalSamples);
        if (span.firstSample >= span.endSample) {
            error = "--range: the range holds no audio (the timeline has " + std::to_string(totalSamples) +
                    " sample frames)";
            return false;
        }
        return true;
    }
    // With video, the bounds are settled in frames first and the samples follow from them, so
    // sound and picture are cut at the same place. From 1s to 2s at 25 fps gives frames 25 to 50
    // and, at 48000 Hz, samples 48000 to 96000.
    span.firstFrame = Position(request.from, frameRate, totalFrames);
    span.endFrame = Position(request.to, frameRate, totalFrames);
    if (span.firstFrame >= span.endFrame) {
        error = "--range: frames " + std::to_string(span.firstFrame) + " to " + std::to_string(span.endFrame) +
                " hold no frame (the timeline has " + std::to_string(totalFrames) + ")";
        return false;
    }
    span.firstSample = std::min(totalSamples, SampleOfFrame(span.firstFrame, frameRate, sampleRate));
    // A range that reaches the last frame takes the audio to its very end, including sound that
    // outlasts the picture. Elsewhere the cut is clamped to the samples there are.
    span.endSample = span.endFrame == totalFrames ? totalSamples
                                                  : std::min(totalSamples, SampleOfFrame(span.endFrame, frameRate,
                                                                                         sampleRate));
    return true;
}

// Cuts total into contiguous ranges from 0 to total, moving a cut to a nearby boundary when there
// is one. A total or part count of zero or less gives no ranges.
std::vector<std::pair<std::int64_t, std::int64_t>> PlanCuts(std::int64_t total, int parts,
                                                            std::vector<std::int64_t> boundaries)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    if (total <= 0 || parts <= 0)
        return ranges;
    // No more parts than units, so that each range can hold at least one.
    const std::int64_t count = std::min<std::int64_t>(parts, total);
    std::sort(boundaries.begin(), boundaries.end());
    const double length = static_cast<double>(total) / static_cast<double>(count);
    // A cut may move by a twentieth of a part. For 1000 in 4 parts, the length is 250 and the
    // reach 12.5: a boundary at 245 takes the first cut, one at 230 does not.
    const double reach = length / 20.0;
    std::int64_t from = 0;
    for (std::int64_t k = 1; k <= count; ++k) {
        // Measured from the start of the timeline, so a moved cut does not shift the ideal place
        // of those after it.
        std::int64_t to = k == count ? total : RoundHalfUp(length * static_cast<double>(k));
        if (k < count) {
            const auto near = std::lower_bound(boundaries.begin(), boundaries.end(), to);
            std::int64_t best = to;
            double distance = reach + 1.0;
            // The closest boundary is either the first at or after the cut or the one just before
            // it. The later one is tried first and the comparison is strict, so it wins a tie.
            for (auto it : {near, near == boundaries.begin() ? near : std::prev(near)}) {
                if (it == boundaries.end())
                    continue;
                const double d = std::fabs(static_cast<double>(*it - to));
                if (d <= reach && d < distance && *it > from && *it < total) {
                    best = *it;
                    distance = d;
                }
            }
            // Keeps the range from being empty, whatever rounding or an earlier moved cut has
            // done.
            to = std::max(best, from + 1);
        }
        ranges.emplace_back(from, to);
        from = to;
    }
    return ranges;
}

} // namespace render
