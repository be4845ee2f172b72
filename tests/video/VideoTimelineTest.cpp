// The video timeline end to end: stepping through clips and gaps, seeking,
// seeking back into played clips, rate conversion, and the release of every
// decoder and processing object.
#include "FakeDataProcess.h"
#include "FakeLog.h"
#include "VideoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using vt::Shown;

// What the slide shows at its current position and at every position
// stepping reaches until the end, with the decoders alive at each.
struct Stepped {
    // Entry i belongs to position start + i, so a run that begins at 125 is read as shown[p -
    // 125].
    Strings shown;
    // Sampled after each successful step. The position the run starts from is not counted, and the
    // value stays 0 when there is no step to take.
    int mostLiveDecoders = 0;
};

// Leaves the slide at its end, so a test that wants to look at an earlier frame afterwards has to
// seek. From position s of a timeline of n frames the result holds n - s + 1 labels.
Stepped StepToEnd(VideoDecoder& slide)
{
    Stepped s;
    // Taken before any step. On a slide that was never sought this is "null", which is why tests
    // that compare frame 0 call SeekFrame(0) first.
    s.shown.push_back(Shown(slide.GetFrame()));
    std::int32_t expected = slide.GetFrameIndex() + 1;
    // NextFrame returns the position it reached, or -1 at the end. Checking it against a running
    // count catches a skipped or repeated position at the step where it happens.
    for (std::int32_t p; (p = slide.NextFrame()) != -1; ++expected) {
        EXPECT_EQ(p, expected);
        s.shown.push_back(Shown(slide.GetFrame()));
        s.mostLiveDecoders = std::max(s.mostLiveDecoders, fake::VideoDecoderTally().live);
    }
    // The end is a position of its own, one past the last frame, and it has been recorded as well.
    EXPECT_EQ(slide.GetFrameIndex(), slide.GetVideoInfo()->TotalFrames);
    return s;
}

// Builds a label in the form Shown gives for an unprocessed source frame: Of("A", 12) is "A#12".
std::string Of(const char* file, int index) { return std::string(file) + "#" + std::to_string(index); }

TEST(VideoTimeline, OneClipSteppedFromTheStart)
{
    fake::AddVideoFile(u"A", vt::File(25, 250));
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
    ASSERT_EQ(vt::Add(slide, u"A", vt::Source(0)), 1);
    EXPECT_EQ(slide->GetVideoInfo()->TotalFrames, 250);
    const Stepped s = StepToEnd(*slide);
    // 250 frames at 25 per second make positions 0 to 249, and the end position 250 makes 251
    // labels.
    ASSERT_EQ(s.shown.size(), 251u);
    EXPECT_EQ(s.shown[0], "null");  // the clip is current but not yet opened
    // Starts at 1 because plain stepping moves to frame 1 before the clip is opened; A#0 is not
    // seen in this run.
    for (int p = 1; p < 250; ++p)
        EXPECT_EQ(s.shown[p], Of("A", p));
    EXPECT_EQ(s.shown[250], "black");  // the end of the timeline, past the clip
    // Stepping again at the end keeps returning -1 instead of wrapping round or moving on.
    EXPECT_EQ(slide->NextFrame(), -1);
    EXPECT_EQ(fake::VideoDecoderTally().created, 1);
}

class TwoClips : public ::testing::Test {
protected:
    // B is added before A on purpose: the order on the timeline must come from the start times,
    // not from the order of adding. A covers 0-99 and B, at 6.0 s * 25, covers 150-199.
    void SetUp() override
    {
        fake::AddVideoFile(u"A", vt::File(25, 100));
        fake::AddVideoFile(u"B", vt::File(25, 50));
        ASSERT_EQ(vt::Add(slide, u"B", vt::Source(6.0)), 1);
        ASSERT_EQ(vt::Add(slide, u"A", vt::Source(0)), 1);
    }
    // Built with the fixture, before SetUp runs, so the clips can be added there. Each test gets a
    // fresh slide.
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
};

// Frames 100-149 lie between A's end and B's start: black, as a seek there
// shows. B's first frame is shown at its start frame, 150.
TEST_F(TwoClips, ShowsBlackInTheGapAndBFromItsStartFrame)
{
    // B ends at 6 s + 2 s = 8 s, and 8 * 25 = 200. The gap counts towards the total.
    EXPECT_EQ(slide->GetVideoInfo()->TotalFrames, 200);
    const Stepped s = StepToEnd(*slide);
    ASSERT_EQ(s.shown.size(), 201u);
    for (int p = 1; p < 100; ++p)
        EXPECT_EQ(s.shown[p], Of("A", p));
    for (int p = 100; p < 150; ++p)
        EXPECT_EQ(s.shown[p], "black") << p;
    for (int p = 150; p < 200; ++p)
        EXPECT_EQ(s.shown[p], Of("B", p - 150));
    EXPECT_EQ(s.shown[200], "black");
    // Only the current clip holds a decoder; A's went back at the switch.
    EXPECT_EQ(s.mostLiveDecoders, 1);
    // The double numbers decoders in the order they are made, so d1 is A's and d2 is B's. Both
    // iterators point into the same journal, so comparing them compares the order of the two
    // calls.
    const Strings& j = fake::VideoJournal();
    const auto aBack = std::find(j.begin(), j.end(), "DestroyVideoDecoder(d1)");
    const auto bMade = std::find(j.begin(), j.end(), "CreateVideoDecoder(B)=d2");
    EXPECT_LT(aBack, bMade);
}

TEST_F(TwoClips, ASeekIntoTheGapShowsBlackUntilBStarts)
{
    // 5.0 s * 25 = 125, inside the gap. SeekTime returns the time it landed on.
    EXPECT_EQ(slide->SeekTime(5.0, 1), 5.0);
    EXPECT_EQ(slide->GetFrameIndex(), 125);
    EXPECT_EQ(Shown(slide->GetFrame()), "black");
    const Stepped s = StepToEnd(*slide);
    for (int p = 125; p < 150; ++p)
        EXPECT_EQ(s.shown[p - 125], "black") << p;
    EXPECT_EQ(s.shown[150 - 125], "B#0");
    EXPECT_EQ(s.shown[151 - 125], "B#1");
    // The one decoder is B's. Landing in the gap does not open A, although A is the clip before
    // it.
    EXPECT_EQ(fake::VideoDecoderTally().created, 1);
}

TEST_F(TwoClips, ASeekPastTheEndLandsOnTheEnd)
{
    // The timeline is 200 / 25 = 8 s long, so 10 s is cut to 8.0. SeekFrame cuts its target in the
    // same way below.
    EXPECT_EQ(slide->SeekTime(10.0, 1), 8.0);
    EXPECT_EQ(slide->GetFrameIndex(), 200);
    EXPECT_EQ(Shown(slide->GetFrame()), "black");
    EXPECT_EQ(slide->NextFrame(), -1);
    EXPECT_EQ(slide->SeekFrame(5000, 1), 200);
}

TEST_F(TwoClips, SeekFrameToTheStartOfBShowsItsFirstFrame)
{
    EXPECT_EQ(slide->SeekFrame(150, 1), 150);
    EXPECT_EQ(Shown(slide->GetFrame()), "B#0");
    // The seek has already delivered B#0, so the next step must move on to B#1 and not show the
    // first frame twice.
    EXPECT_EQ(slide->NextFrame(), 151);
    EXPECT_EQ(Shown(slide->GetFrame()), "B#1");
}

TEST_F(TwoClips, NegativeSeeksCountAsZeroAndNanMovesNothing)
{
    EXPECT_EQ(slide->SeekTime(-2.0, 1), 0.0);
    EXPECT_EQ(slide->GetFrameIndex(), 0);
    // Unlike plain stepping from a new slide, a seek to 0 opens the clip, so its first frame is
    // there at once.
    EXPECT_EQ(Shown(slide->GetFrame()), "A#0");
    EXPECT_EQ(slide->SeekFrame(-7, 1), 0);
    EXPECT_EQ(slide->SeekFrame(30, 1), 30);
    // Counting the journal before and after the NaN seek shows that it makes no decoder call at
    // all, not merely that the position stays put.
    const std::size_t calls = fake::VideoJournal().size();
    // The time returned is that of the position kept: 30 / 25 = 1.2 s.
    EXPECT_DOUBLE_EQ(slide->SeekTime(std::nan(""), 1), 1.2);
    EXPECT_EQ(slide->GetFrameIndex(), 30);
    EXPECT_EQ(Shown(slide->GetFrame()), "A#30");
    EXPECT_EQ(fake::VideoJournal().size(), calls);
    EXPECT_EQ(slide->NextFrame(), 31);
}

TEST(VideoTimeline, AClipJustAfterTheSeekTargetIsSoughtToItsStart)
{
    fake::AddVideoFile(u"A", vt::File(25, 100));
    fake::AddVideoFile(u"B", vt::File(25, 50));
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
    ASSERT_EQ(vt::Add(slide, u"A", vt::Source(0)), 1);
    // 6.01 s * 25 = 150.25 rounds to frame 150, the very frame that a seek to 6.0 s lands on. B
    // therefore covers the target although its start lies 10 ms after it.
    ASSERT_EQ(vt::Add(slide, u"B", vt::Source(6.01)), 1);
    EXPECT_EQ(slide->SeekTime(6.0, 1), 6.0);
    EXPECT_EQ(Shown(slide->GetFrame()), "B#0");
    // The whole journal is compared, so this also shows that A was not opened. The decoder is
    // asked for frame 0, not for a frame before the file's start.
    EXPECT_EQ(fake::VideoJournal(),
              (Strings{"CreateVideoDecoder(B)=d1", "d1.SeekFrame(0,1)", "d1.SeekFrame(0,1)"}));
}

class BackToBack : public ::testing::Test {
protected:
    // A covers 0-99 and B 100-149, so the switch from one to the other has no black frame between.
    void SetUp() override
    {
        fake::AddVideoFile(u"A", vt::File(25, 100));
        fake::AddVideoFile(u"B", vt::File(25, 50));
        ASSERT_EQ(vt::Add(slide, u"A", vt::Source(0)), 1);
        ASSERT_EQ(vt::Add(slide, u"B", vt::Source(4.0)), 1);
    }
    // Steps forward only, and does nothing when the slide is already at or past the position. The
    // assertion also ends the loop at the end of the timeline, where the index no longer grows. It
    // leaves this helper alone, not the test that called it.
    void StepTo(std::int32_t position)
    {
        while (slide->GetFrameIndex() < position)
            ASSERT_NE(slide->NextFrame(), -1);
    }
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
};

TEST_F(BackToBack, ASeekBackIntoAPlayedClipShowsItsFramesAgain)
{
    StepTo(120);
    EXPECT_EQ(Shown(slide->GetFrame()), "B#20");
    // 1.0 s * 25 = 25, so the seek goes back from B into A, whose decoder was given back at the
    // switch. A has to be opened a second time.
    EXPECT_EQ(slide->SeekTime(1.0, 1), 1.0);
    EXPECT_EQ(Shown(slide->GetFrame()), "A#25");
    EXPECT_EQ(fake::VideoDecoderTally().live, 1);
    StepTo(99);
    EXPECT_EQ(Shown(slide->GetFrame()), "A#99");
    // B, left behind by the seek, plays from its start as the first time.
    StepTo(101);
    EXPECT_EQ(Shown(slide->GetFrame()), "B#1");
    // A, B, then A again after the seek and B again after the second switch: four decoders made,
    // one alive at a time.
    EXPECT_EQ(fake::VideoDecoderTally().created, 4);
    EXPECT_EQ(fake::VideoDecoderTally().live, 1);
}

TEST_F(BackToBack, AClipASeekLeavesPlaysFromItsStartWhenSteppedInto)
{
    EXPECT_EQ(slide->SeekTime(4.4, 1), 4.4);
    EXPECT_EQ(Shown(slide->GetFrame()), "B#10");
    EXPECT_EQ(slide->SeekFrame(0, 1), 0);
    EXPECT_EQ(Shown(slide->GetFrame()), "A#0");
    EXPECT_EQ(fake::VideoDecoderTally().live, 1);
    // B was left at its frame 10. Position 103 must show B#3, counted from B's start at 100, with
    // nothing carried over from the earlier visit.
    StepTo(103);
    EXPECT_EQ(Shown(slide->GetFrame()), "B#3");
}

TEST_F(BackToBack, SeekingWithinTheCurrentClipKeepsItsDecoder)
{
    slide->SeekTime(1.0, 1);
    slide->SeekFrame(80, 1);
    slide->SeekTime(0.5, 1);
    // 0.5 s * 25 = 12.5 rounds up to 13. All three seeks stay inside A, the second forward and the
    // third back, so one decoder serves them all.
    EXPECT_EQ(Shown(slide->GetFrame()), "A#13");
    EXPECT_EQ(fake::VideoDecoderTally().created, 1);
}

// Rate conversion on every clip: for each output frame, a seek shows what
// stepping from the start shows, a clip's first frame at its start frame
// included.
TEST(VideoTimeline, SeekingMatchesSteppingWithRateConversion)
{
    // At 25 output frames per second A's 3 s cover 0-74 and B's 2 s cover 75-124. C's 2.5 s less
    // 0.5 s of trim cover 125-174, which gives the total of 175.
    fake::AddVideoFile(u"A", vt::File(30, 90));
    fake::AddVideoFile(u"B", vt::File(50, 100));
    fake::AddVideoFile(u"C", vt::File(24, 60));
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
    ASSERT_EQ(vt::Add(slide, u"A", vt::Source(0)), 1);
    ASSERT_EQ(vt::Add(slide, u"B", vt::Source(3.0)), 1);
    ASSERT_EQ(vt::Add(slide, u"C", vt::Source(5.0, 0, 0.5)), 1);
    const std::int32_t total = slide->GetVideoInfo()->TotalFrames;
    ASSERT_EQ(total, 175);

    // Opens A so that the first stepped label is a real frame. Without it entry 0 would be "null"
    // and could not match the seek to frame 0 below.
    ASSERT_EQ(slide->SeekFrame(0, 1), 0);
    const Strings stepped = StepToEnd(*slide).shown;
    ASSERT_EQ(stepped.size(), static_cast<std::size_t>(total) + 1);
    EXPECT_EQ(stepped[1], "A#1");
    // 74 / 25 = 2.96 s, and 2.96 * 30 = 88.8, so source frame 88 is the last one due by then.
    EXPECT_EQ(stepped[74], "A#88");
    EXPECT_EQ(stepped[75], "B#0");
    // B runs at twice the output rate, so every second source frame is dropped.
    EXPECT_EQ(stepped[76], "B#2");
    EXPECT_EQ(stepped[77], "B#4");
    // The trim skips 0.5 s * 24 = 12 frames. One output frame later 0.04 * 24 = 0.96 of a source
    // frame has passed, so C#12 is repeated; after two it is 1.92 and C#13 is due.
    EXPECT_EQ(stepped[125], "C#12");
    EXPECT_EQ(stepped[126], "C#12");
    EXPECT_EQ(stepped[127], "C#13");

    for (std::int32_t f = 0; f <= total; ++f) {
        EXPECT_EQ(slide->SeekFrame(f, 1), f);
        EXPECT_EQ(Shown(slide->GetFrame()), stepped[f]) << "SeekFrame " << f;
        // A seek can show the right frame yet leave the decoder or the rate conversion out of
        // place. Up to three further steps bring that to light, across clip borders too.
        for (std::int32_t next = f + 1; next <= total && next <= f + 3; ++next) {
            EXPECT_EQ(slide->NextFrame(), next);
            EXPECT_EQ(Shown(slide->GetFrame()), stepped[next]) << "step after SeekFrame " << f;
        }
        // The steps above have moved the slide on, so this is a seek backwards, sometimes into the
        // clip before. At the end position it stays in place.
        slide->SeekTime(f / 25.0, 1);
        EXPECT_EQ(slide->GetFrameIndex(), f);
        EXPECT_EQ(Shown(slide->GetFrame()), stepped[f]) << "SeekTime " << f;
    }
    EXPECT_LE(fake::VideoDecoderTally().live, 1);
}

// A timeline of cuts, gaps, overlaps, equal starts, stretched clips and
// rate conversion. Every frame shows, by stepping and by seeking alike,
// the clip that starts last of those covering it (black where none does),
// at the source frame its own rate and span give.
struct TimelineClip {
    const char16_t* path;
    double rate;
    std::int32_t frames;
    // As Expected reads them, a dEnd of 0 means the clip lasts as long as its played span, and a
    // dTrimTo of 0 means it plays to the end of the file.
    VideoSourceParams params;
};

struct TimelineCase {
    // Becomes the end of the test's name, so it has to be unique among the cases and made of
    // letters, digits or underscores.
    const char* name;
    double outputRate;
    std::vector<TimelineClip> clips;
};

// GoogleTest prints the parameter through this operator when it reports a test; without it the
// output would be the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const TimelineCase& c) { return os << c.name; }

// The label of what frame p shows, worked out from the records alone.
std::string Expected(const TimelineCase& c, std::int32_t p)
{
    const TimelineClip* shown = nullptr;
    std::int32_t shownFirst = 0;
    // The clips are visited in the order they are added. That is what lets the >= below settle
    // equal starts in favour of the later one.
    for (const TimelineClip& clip : c.clips) {
        const VideoSourceParams& r = clip.params;
        // Seconds of the source that are played. 48 frames at 24 per second with a trim of 0.25 s
        // give 2 - 0.25 = 1.75 s.
        const double span = r.dTrimTo != 0 ? r.dTrimTo - r.dTrimFrom : clip.frames / clip.rate - r.dTrimFrom;
        // Seconds taken up on the timeline. When this differs from the span the clip is stretched
        // or squeezed: 4 s of source with an end at 2.0 play in 2 s.
        const double length = r.dEnd != 0 ? r.dEnd - r.dStart : span;
        // Start and length are each rounded to the nearest output frame, half up. A start of 4.2 s
        // at 25 gives 105, and 1.75 s give 43.75, so 44 frames: the clip covers 105-148.
        const auto first = static_cast<std::int32_t>(r.dStart * c.outputRate + 0.5);
        const auto frames = static_cast<std::int32_t>(length * c.outputRate + 0.5);
        // Later starts win; of equal starts, the clip added later.
        if (first <= p && p < first + frames && (shown == nullptr || first >= shownFirst)) {
            shown = &clip;
            shownFirst = first;
        }
    }
    if (shown == nullptr)
        return "black";
    const VideoSourceParams& r = shown->params;
    const double span = r.dTrimTo != 0 ? r.dTrimTo - r.dTrimFrom : shown->frames / shown->rate - r.dTrimFrom;
    const double length = r.dEnd != 0 ? r.dEnd - r.dStart : span;
    // The position is passed relative to the clip's first frame, while span and length stay in
    // unrounded seconds, so the source frame does not inherit the rounding of the length.
    const std::int64_t s = vt::ShownSourceFrame(p - shownFirst, shown->rate, c.outputRate, span, length);
    const std::int64_t source = static_cast<std::int64_t>(r.dTrimFrom * shown->rate + 0.5) + s;
    // Narrows each UTF-16 unit to a char, which keeps the text only for ASCII names such as the
    // single letters used here.
    const std::string file(shown->path, shown->path + std::char_traits<char16_t>::length(shown->path));
    // Trim start and span are rounded separately and can together pass the file's end. With 10
    // frames and a trim of 2.5 frames, the start rounds to 3 and the span to 8, giving 3 + 7 = 10;
    // the last frame, 9, is used instead.
    return Of(file.c_str(), static_cast<int>(std::min<std::int64_t>(source, shown->frames - 1)));
}

class TimelineComparison : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(TimelineComparison, EveryFrameShowsTheSameBySteppingAndSeeking)
{
    const TimelineCase& c = GetParam();
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, c.outputRate));
    for (const TimelineClip& clip : c.clips) {
        fake::AddVideoFile(clip.path, vt::File(clip.rate, clip.frames));
        ASSERT_EQ(vt::Add(slide, clip.path, clip.params), 1);
    }
    const std::int32_t total = slide->GetVideoInfo()->TotalFrames;
    // Opens the clip at position 0, so that the first label can be compared with Expected like all
    // the others.
    ASSERT_EQ(slide->SeekFrame(0, 1), 0);
    const Stepped s = StepToEnd(*slide);
    ASSERT_EQ(s.shown.size(), static_cast<std::size_t>(total) + 1);
    EXPECT_LE(s.mostLiveDecoders, 1);
    // The end position lies outside the loop below, which compares the frames before it with
    // Expected.
    EXPECT_EQ(s.shown[total], "black");
    for (std::int32_t f = 0; f < total; ++f)
        EXPECT_EQ(s.shown[f], Expected(c, f)) << "stepping to " << f;

    // Seeking is compared with the stepped labels, which have just been checked against Expected,
    // so both ways are held to the same answer.
    for (std::int32_t f = 0; f <= total; ++f) {
        EXPECT_EQ(slide->SeekFrame(f, 1), f);
        EXPECT_EQ(Shown(slide->GetFrame()), s.shown[f]) << "SeekFrame " << f;
        if (f + 1 <= total) {
            EXPECT_EQ(slide->NextFrame(), f + 1);
            EXPECT_EQ(Shown(slide->GetFrame()), s.shown[f + 1]) << "step after SeekFrame " << f;
        }
        // At 30000/1001 frames per second f / rate is not exact in binary and may fall just below
        // the frame's time. The seek must still land on f, not on f - 1.
        slide->SeekTime(f / c.outputRate, 1);
        EXPECT_EQ(slide->GetFrameIndex(), f);
        EXPECT_EQ(Shown(slide->GetFrame()), s.shown[f]) << "SeekTime " << f;
    }
    EXPECT_LE(fake::VideoDecoderTally().live, 1);
}

// In "Overlaps" A covers 0-249; B takes over at 50, C at 75, A returns at 175 with A#175, then D
// starts at 225 and E at 235. In "EqualStartsAndStretches" B and C both start at 50 and C, added
// later, shows until 74. B then appears at 75 in mid-course: 25 output frames are 1 s, and with
// its 2 s stretched over 4 each source frame lasts 0.08 s, so B#12 is due.
INSTANTIATE_TEST_SUITE_P(
    Timelines, TimelineComparison,
    ::testing::Values(
        TimelineCase{"CutsAndGaps",
                     25,
                     {{u"A", 25, 50, vt::Source(0)},
                      {u"B", 50, 60, vt::Source(3.0)},
                      {u"C", 24, 48, vt::Source(4.2, 0, 0.25)},
                      {u"D", 30, 45, vt::Source(6.5)}}},
        TimelineCase{"Overlaps",
                     25,
                     {{u"A", 25, 250, vt::Source(0)},
                      {u"B", 30, 60, vt::Source(2.0)},
                      {u"C", 25, 100, vt::Source(3.0)},
                      {u"D", 50, 50, vt::Source(9.0)},
                      {u"E", 25, 40, vt::Source(9.4, 0, 0.4, 1.0)}}},
        TimelineCase{"EqualStartsAndStretches",
                     25,
                     {{u"A", 25, 100, vt::Source(0, 2.0)},
                      {u"B", 25, 50, vt::Source(2.0, 6.0)},
                      {u"C", 25, 50, vt::Source(2.0, 3.0)},
                      {u"D", 12.5, 40, vt::Source(8.0, 0, 0.4)}}},
        TimelineCase{"NtscOutput",
                     30000.0 / 1001.0,
                     {{u"A", 25, 75, vt::Source(0)},
                      {u"B", 30000.0 / 1001.0, 90, vt::Source(2.5)},
                      {u"C", 60, 120, vt::Source(4.0, 6.5)}}}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) { return std::string(info.param.name); });

// Clips placed at the same time: the one added last takes over at that
// start, and stepping goes on to the clips after them.
TEST(VideoTimeline, ClipsWithEqualStartsDoNotStopStepping)
{
    fake::AddVideoFile(u"A", vt::File(25, 100));
    fake::AddVideoFile(u"B", vt::File(25, 50));
    fake::AddVideoFile(u"C", vt::File(25, 50));
    fake::AddVideoFile(u"D", vt::File(25, 25));
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
    // Giving the pair type on the first element is enough; the other braces take it over. B and C
    // share 100-149 and D covers 150-174.
    for (const auto& [path, start] : {std::pair{u"A", 0.0}, {u"B", 4.0}, {u"C", 4.0}, {u"D", 6.0}})
        ASSERT_EQ(vt::Add(slide, path, vt::Source(start)), 1);
    const Strings shown = StepToEnd(*slide).shown;
    ASSERT_EQ(shown.size(), 176u);
    EXPECT_EQ(shown[99], "A#99");
    EXPECT_EQ(shown[100], "C#0");
    EXPECT_EQ(shown[101], "C#1");
    EXPECT_EQ(shown[149], "C#49");
    EXPECT_EQ(shown[150], "D#0");
    EXPECT_EQ(shown[151], "D#1");
    // C hides B for the whole of B's length, so B is not opened: the three decoders are those of
    // A, C and D.
    ASSERT_EQ(fake::VideoDecoderCreates().size(), 3u);
    EXPECT_EQ(fake::VideoDecoderCreates()[1].path, "C");
}

// A seek that lands in a long clip after a shorter overlapping clip has
// started shows the shorter, later clip, as stepping does; once it ends the
// long clip shows again where it covers the timeline, then black, then the
// clips after them.
TEST(VideoTimeline, SteppingAfterASeekIntoAnOverlapReachesLaterClips)
{
    fake::AddVideoFile(u"B", vt::File(25, 250));
    fake::AddVideoFile(u"C", vt::File(25, 75));
    fake::AddVideoFile(u"D", vt::File(25, 25));
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
    ASSERT_EQ(vt::Add(slide, u"B", vt::Source(0)), 1);
    ASSERT_EQ(vt::Add(slide, u"C", vt::Source(2.0)), 1);
    ASSERT_EQ(vt::Add(slide, u"D", vt::Source(20.0)), 1);
    // B covers 0-249, C 50-124 and D 500-524. Position 75 lies in both B and C, and C started
    // last, so its frame 75 - 50 = 25 shows.
    EXPECT_EQ(slide->SeekTime(3.0, 1), 3.0);
    EXPECT_EQ(Shown(slide->GetFrame()), "C#25");
    const Strings shown = StepToEnd(*slide).shown;
    EXPECT_EQ(shown[1], "C#26");
    EXPECT_EQ(shown[124 - 75], "C#74");
    // B was not opened by the seek, and it has to join in at the frame its place on the timeline
    // gives, 125, not at its beginning.
    EXPECT_EQ(shown[125 - 75], "B#125");
    EXPECT_EQ(shown[249 - 75], "B#249");
    EXPECT_EQ(shown[250 - 75], "black");
    EXPECT_EQ(shown[500 - 75], "D#0");
    EXPECT_EQ(shown[501 - 75], "D#1");
}

TEST(VideoTimeline, UnreachedClipsHoldNoDecoder)
{
    fake::AddVideoFile(u"A", vt::File(25, 50));
    fake::AddVideoFile(u"B", vt::File(25, 50));
    fake::AddVideoFile(u"C", vt::File(25, 50));
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
    for (const auto& [path, start] : {std::pair{u"A", 0.0}, {u"B", 2.0}, {u"C", 4.0}})
        ASSERT_EQ(vt::Add(slide, path, vt::Source(start)), 1);
    // Adding a clip makes no decoder; the first step below is what opens A.
    EXPECT_EQ(fake::VideoDecoderTally().created, 0);
    slide->NextFrame();
    EXPECT_EQ(fake::VideoDecoderTally().live, 1);
    EXPECT_EQ(fake::VideoDecoderCreates().at(0).path, "A");
    EXPECT_EQ(StepToEnd(*slide).mostLiveDecoders, 1);
}

// A decoder that runs out of frames before the length its file reported:
// the clip keeps the last frame it got for the rest of its length.
TEST(VideoTimeline, ADecoderThatEndsEarlyLeavesItsLastFrameShowing)
{
    fake::VideoFile a = vt::File(25, 50);
    // The file reports 50 frames, but its decoder delivers frames 0 to 39 and then ends.
    a.DecoderFrames = 40;
    fake::AddVideoFile(u"A", a);
    fake::AddVideoFile(u"B", vt::File(25, 10));
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
    ASSERT_EQ(vt::Add(slide, u"A", vt::Source(0)), 1);
    ASSERT_EQ(vt::Add(slide, u"B", vt::Source(2.0)), 1);
    const Strings shown = StepToEnd(*slide).shown;
    // The reported length counts: 50 frames of A, 10 of B and the end position.
    ASSERT_EQ(shown.size(), 61u);
    EXPECT_EQ(shown[39], "A#39");
    EXPECT_EQ(shown[45], "A#39");
    EXPECT_EQ(shown[49], "A#39");
    // B still starts at 2.0 s * 25 = 50; A running dry does not pull it forward.
    EXPECT_EQ(shown[50], "B#0");
}

TEST(VideoTimeline, AClipThatCannotOpenShowsNullFramesWhileSteppingGoesOn)
{
    fake::VideoFile broken = vt::File(25, 50);
    broken.CreateFails = true;
    fake::AddVideoFile(u"A", broken);
    fake::AddVideoFile(u"B", vt::File(25, 50));
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
    ASSERT_EQ(vt::Add(slide, u"A", vt::Source(0)), 1);
    ASSERT_EQ(vt::Add(slide, u"B", vt::Source(2.0)), 1);
    // Cleared after the clips are added, so the log read below holds what stepping and seeking
    // wrote.
    fake::ClearLog();
    const Strings shown = StepToEnd(*slide).shown;
    EXPECT_EQ(shown[1], "null");
    EXPECT_EQ(shown[49], "null");
    EXPECT_EQ(shown[50], "B#0");
    // Goes back into the clip that failed. The frame is null again, and the single log line below
    // shows that the failure is not reported a second time.
    slide->SeekTime(1.0, 1);
    EXPECT_EQ(slide->GetFrame(), nullptr);
    EXPECT_EQ(fake::LogTexts(), Strings{"VideoClip::Create video decoder faild. file name[A]"});
    // One attempt for A and one for B: the seek back does not try to open A again.
    EXPECT_EQ(fake::VideoDecoderCreates().size(), 2u);
}

TEST(VideoTimeline, ProcessingObjectsGoBackBeforeTheirDecoders)
{
    fake::AddVideoFile(u"A", vt::File(25, 50));
    fake::AddVideoFile(u"B", vt::File(25, 50));
    VideoSourceParams a = vt::Source(0);
    // Flipping A and changing B's saturation give each clip a processing object, which the label
    // shows as P(...).
    a.FlipFlag = 1;
    VideoSourceParams b = vt::Source(2.0);
    b.nSaturation = -20;
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
    ASSERT_EQ(vt::Add(slide, u"A", a), 1);
    ASSERT_EQ(vt::Add(slide, u"B", b), 1);
    // Frame 49 is A's last, so the first step after it switches to B at 50 and the second shows
    // B#1 at 51.
    slide->SeekFrame(49, 1);
    EXPECT_EQ(Shown(slide->GetFrame()), "P(A#49)");
    slide->NextFrame();
    slide->NextFrame();
    EXPECT_EQ(Shown(slide->GetFrame()), "P(B#1)");
    // Destroys the slide while B is current, which releases B's objects. A's went back at the
    // switch, so they stand earlier in the journal.
    slide.reset();
    Strings releases;
    // Keeps the closing and destroying calls alone, so the comparison is about the order of
    // release and does not depend on the calls between them.
    for (const std::string& e : fake::VideoJournal())
        if (e.find("Close") != std::string::npos || e.find("Destroy") != std::string::npos)
            releases.push_back(e);
    EXPECT_EQ(releases, (Strings{"p1.Close", "DestroyVideoProcessor(p1)", "d1.Close", "DestroyVideoDecoder(d1)",
                                 "p2.Close", "DestroyVideoProcessor(p2)", "d2.Close", "DestroyVideoDecoder(d2)"}));
    // Index 1 is the second processor made, B's. The double's record of its calls can still be
    // read after the object was destroyed.
    EXPECT_EQ(fake::Processors().at(1).calls.at(2), "SetSaturation(-20)");
}

TEST(VideoTimeline, TheDecoderGetsTheClipsOwnTypeTrackAndSubTitle)
{
    fake::AddVideoFile(u"A", vt::File(25, 50));
    VideoSourceParams a = vt::Source(0);
    // Four different values, so that two fields passed in each other's place would be noticed.
    a.Type = 3;
    a.Track = 4;
    a.SubTitle = 5;
    a.DecMod = 6;
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
    ASSERT_EQ(vt::Add(slide, u"A", a), 1);
    // The decoder is made at this step and not when the clip was added.
    slide->NextFrame();
    ASSERT_EQ(fake::VideoDecoderCreates().size(), 1u);
    const fake::VideoDecoderCreate& c = fake::VideoDecoderCreates()[0];
    // The pointer handed over must not be the caller's. The clip opens after the call that added
    // it has returned, when the caller's record might already be gone, so it needs a copy of its
    // own.
    EXPECT_NE(c.type, &a.Type);
    EXPECT_EQ(c.typeValue, 3);
    EXPECT_EQ(c.track, 4);
    EXPECT_EQ(c.subTitle, 5);
    // Decoding threads that leave the cores to the slide's own threads: no
    // more than the machine's cores, or 0 for FFmpeg's own choice.
    EXPECT_GE(c.threads, 0);
    // hardware_concurrency may return 0 when the number of cores is unknown, so the limit is
    // raised to at least 1.
    EXPECT_LE(c.threads, static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_EQ(c.mode, 6);
}

} // namespace
