// The ranges of --range and the cuts of --plan.
#include "Options.h"
#include "Plan.h"
#include "Segment.h"

#include <gtest/gtest.h>

namespace {

using render::RangeBound;
using Unit = render::RangeBound::Unit;

// Unit and value are compared only in rows marked ok, so the Frames and 0 of a refused row are
// fillers. The values are compared exactly, which works because each accepted one has an exact
// double.
TEST(RangeBound, ReadsFramesSecondsAndEnd)
{
    // A bare number counts frames and must be whole, so "2.5" is refused while "2.5s" passes.
    // "nans" guards against a number reader that takes "nan" as a value and the s as its unit.
    const struct {
        const char* text;
        bool ok;
        Unit unit;
        double value;
    } table[] = {
        {"250", true, Unit::Frames, 250},
        {"0", true, Unit::Frames, 0},
        {"10s", true, Unit::Seconds, 10},
        {"2.5s", true, Unit::Seconds, 2.5},
        {".5s", true, Unit::Seconds, 0.5},
        {"1e3s", true, Unit::Seconds, 1000},
        {"end", true, Unit::End, 0},
        {"", false, Unit::Frames, 0},
        {"-1", false, Unit::Frames, 0},
        {"2.5", false, Unit::Frames, 0},
        {"s", false, Unit::Frames, 0},
        {"12345678901", false, Unit::Frames, 0},
        {"10 s", false, Unit::Frames, 0},
        {"nans", false, Unit::Frames, 0},
    };
    for (const auto& c : table) {
        RangeBound bound;
        EXPECT_EQ(render::ParseRangeBound(c.text, bound), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bound.unit, c.unit) << c.text;
            EXPECT_EQ(bound.value, c.value) << c.text;
        }
    }
}

// Lets a test write each bound as a braced unit and value.
render::RangeRequest Request(RangeBound from, RangeBound to)
{
    return render::RangeRequest{from, to};
}

// Ranges rendered separately must join without a lost or doubled sample, so each one's first
// sample has to equal the end sample of the one before.
TEST(Span, NeighbouringRangesShareTheirSampleBoundary)
{
    // 29.97 fps and 44.1 kHz: a frame is no whole number of samples.
    const double fps = 30000.0 / 1001.0;
    // One frame lasts 44100 * 1001 / 30000 = 1471.47 samples, so the video ends at sample 1471470
    // and the audio runs 530 samples past it.
    const std::int64_t frames = 1000;
    const std::int64_t samples = 1472000;   // a little longer than the video
    std::int64_t next = 0;
    for (std::int64_t from = 0; from < frames; from += 137) {
        render::Span span;
        std::string error;
        // Starts run 0, 137, ... 959. The last range asks for End instead of frame 1000, since
        // only End takes in the audio past the video.
        const bool last = from + 137 >= frames;
        const RangeBound to = last ? RangeBound{Unit::End, 0} : RangeBound{Unit::Frames, double(from + 137)};
        ASSERT_TRUE(render::ResolveSpan(Request({Unit::Frames, double(from)}, to), frames, fps, samples, 44100, span,
                                        error));
        EXPECT_EQ(span.firstFrame, from);
        // For the first range this requires sample 0, the initial value of next.
        EXPECT_EQ(span.firstSample, next);
        next = span.endSample;
    }
    EXPECT_EQ(next, samples);   // the last range holds the audio's tail
}

TEST(Span, TimesFallOnTheNearestFrameAndAudioAloneOnTheNearestSample)
{
    render::Span span;
    std::string error;
    // At 25 fps, 1.01 s is frame 25.25 and goes to 25, and 2.03 s is 50.75 and goes to 51. The
    // samples follow the rounded frame: 25 / 25 * 48000 = 48000, not 1.01 * 48000 = 48480. Frame
    // 51 would be sample 97920, so the end is held to 96000.
    ASSERT_TRUE(render::ResolveSpan(Request({Unit::Seconds, 1.01}, {Unit::Seconds, 2.03}), 100, 25, 96000, 48000,
                                    span, error));
    EXPECT_EQ(span.firstFrame, 25);
    EXPECT_EQ(span.endFrame, 51);
    EXPECT_EQ(span.firstSample, 48000);
    EXPECT_EQ(span.endSample, 96000);   // frame 51 lies past the audio's end
    // Without frames there is no grid to round to: 0.5 s is directly sample 24000.
    ASSERT_TRUE(render::ResolveSpan(Request({Unit::Seconds, 0.5}, {Unit::End, 0}), 0, 0, 96000, 48000, span, error));
    EXPECT_EQ(span.firstSample, 24000);
    EXPECT_EQ(span.endSample, 96000);
    // A position in frames has no meaning without video, even frame 0.
    EXPECT_FALSE(render::ResolveSpan(Request({Unit::Frames, 0}, {Unit::End, 0}), 0, 0, 96000, 48000, span, error));
    EXPECT_NE(error.find("the timeline has none"), std::string::npos) << error;
    // A range that ends before it starts is refused.
    EXPECT_FALSE(render::ResolveSpan(Request({Unit::Frames, 80}, {Unit::Frames, 40}), 100, 25, 0, 0, span, error));
}

TEST(Plan, CutsIntoEqualPartsAndMovesCutsOntoNearbyClipBoundaries)
{
    using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // Ranges are half-open, each end being the next start. With 1000 frames in 4 parts the cuts
    // start at 250, 500 and 750; 240 and 490 are 10 away and attract theirs, while 990 is too far
    // from 750. In 2 parts, 430 is 70 from the cut at 500 and leaves it alone.
    const struct {
        const char* name;
        std::int64_t total;
        int parts;
        std::vector<std::int64_t> boundaries;
        Ranges expected;
    } table[] = {
        {"even", 1000, 4, {}, {{0, 250}, {250, 500}, {500, 750}, {750, 1000}}},
        {"boundaries near", 1000, 4, {0, 240, 490, 990}, {{0, 240}, {240, 490}, {490, 750}, {750, 1000}}},
        {"boundary too far", 1000, 2, {430}, {{0, 500}, {500, 1000}}},
        {"nearest of two", 1000, 2, {480, 510}, {{0, 510}, {510, 1000}}},
        {"more parts than frames", 3, 8, {}, {{0, 1}, {1, 2}, {2, 3}}},
        {"one part", 77, 1, {10}, {{0, 77}}},
        {"nothing", 0, 4, {}, {}},
    };
    for (const auto& c : table)
        EXPECT_EQ(render::PlanCuts(c.total, c.parts, c.boundaries), c.expected) << c.name;
}

TEST(Plan, QuotesForTheShell)
{
    EXPECT_EQ(render::ShellQuote("show.part01.mkv"), "show.part01.mkv");
    EXPECT_EQ(render::ShellQuote("my show.json"), "'my show.json'");
    // A single quote cannot stand inside single quotes, so the text is closed, an escaped quote
    // added and the text reopened.
    EXPECT_EQ(render::ShellQuote("it's"), "'it'\\''s'");
    // Unquoted, an empty argument would vanish from the command line.
    EXPECT_EQ(render::ShellQuote(""), "''");
}

TEST(SegmentOptions, ReadTheRangeThePlanAndTheJoin)
{
    render::Options o;
    std::string error;
    ASSERT_TRUE(render::ParseOptions({"t.json", "p.mkv", "--range", "10s", "end"}, o, error)) << error;
    ASSERT_TRUE(o.range.has_value());
    EXPECT_EQ(o.range->from.unit, Unit::Seconds);
    EXPECT_EQ(o.range->to.unit, Unit::End);
    EXPECT_EQ(o.output, "p.mkv");

    // Start from defaults, so that nothing left by the previous parse can satisfy the checks
    // below.
    o = {};
    ASSERT_TRUE(render::ParseOptions({"--join", "out.mp4", "a.mkv", "b.mkv", "--audio-codec", "aac"}, o, error)) << error;
    EXPECT_EQ(o.mode, render::Mode::Join);
    EXPECT_EQ(o.output, "out.mp4");
    // The first file after --join is the output, and the option that follows the parts is not
    // taken for one.
    EXPECT_EQ(o.joinParts, (std::vector<std::filesystem::path>{"a.mkv", "b.mkv"}));

    o = {};
    ASSERT_TRUE(render::ParseOptions({"t.json", "--plan", "6"}, o, error)) << error;
    EXPECT_EQ(o.planParts, 6);
    // With no output given, the name comes from the timeline's, with .mkv as extension.
    EXPECT_EQ(o.output, "t.mkv");
}

TEST(SegmentOptions, SayInOneLineWhatIsWrong)
{
    // Each error is a fragment looked for anywhere in the message, so wording around it may
    // change. The first row shows that end is refused as a start, though it is valid as the second
    // position.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"t.json", "p.mkv", "--range", "end", "10"}, "--range: 'end' is not a frame (250), a time (10s)"},
        {{"t.json", "p.mkv", "--range", "1", "x"}, "--range: 'x' is not a frame (250), a time (10s) or end"},
        {{"t.json", "p.mkv", "--range", "1"}, "--range needs two positions"},
        {{"t.json", "--sheet", "s.png", "--range", "0", "5"}, "--range needs a rendered file, not --sheet"},
        {{"t.json", "--plan", "0"}, "--plan: '0' is not a number of parts (1 or more)"},
        {{"t.json", "--plan", "2", "p.mp4"}, "--plan writes its segments as .mkv files"},
        {{"--join", "out.wav", "a.mkv"}, "--join writes a container (.mp4, .m4v, .mov, .mkv, .webm), not 'out.wav'"},
        {{"--join", "out.mp4"}, "--join needs the segments to join after the output"},
        {{"--join", "out.mp4", "a.mkv", "--crf", "20"}, "--join copies the segments' video"},
    };
    for (const auto& c : cases) {
        render::Options o;
        std::string error;
        EXPECT_FALSE(render::ParseOptions(c.args, o, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

} // namespace
