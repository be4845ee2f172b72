// VideoClip against the doubles: lengths, stepping with and without rate
// conversion, seeking, the processing set-up, failures and release order.
#include "FakeDataProcess.h"
#include "FakeLog.h"
#include "VideoTestSupport.h"
#include "video/VideoClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qm::VideoClip;
using Strings = std::vector<std::string>;
using ClipPtr = std::unique_ptr<VideoClip>;

// The file has to be registered under path before this call, because New already queries the
// source's info and logs it. No decoder is opened yet; that waits for the first step or seek.
ClipPtr MakeClip(const VideoSourceParams& params, const VideoOutputFormat& format,
                 const char16_t* path = u"A")
{
    return VideoClip::New(params, path, format);
}

// The output size is the file's own, so size alone calls for no processing object, and a test
// built on this can look at rates, lengths and trims by themselves. A test that needs another
// size, or changes to the format, registers the file itself and calls MakeClip.
ClipPtr ClipOf(const fake::VideoFile& file, double outputRate,
               const VideoSourceParams& params = vt::Source(0))
{
    fake::AddVideoFile(u"A", file);
    return MakeClip(params, vt::Format(file.Width, file.Height, outputRate));
}

// What each NextFrame answers and shows, n times.
struct Step {
    // The index of the output frame reached when that step brought a new source frame, 0 when the
    // picture stays the same, and -1 once the clip can go no further. At 25 to 50 fps the answers
    // run 0, 2, 0, 4, 0.
    std::int32_t result;
    // The file name and source frame number, such as A#2, wrapped as P(A#2) when a processing
    // object delivers it, or null without a frame.
    std::string shown;
    bool operator==(const Step& o) const { return result == o.result && shown == o.shown; }
};
std::ostream& operator<<(std::ostream& os, const Step& s) { return os << s.result << ":" << s.shown; }

// The first entry is output frame 1, not 0: on a fresh clip the first NextFrame opens the decoder,
// seeks it to the start and then steps. Output frame 0 has to be read with SeekFrame(0, 1)
// followed by GetFrame.
std::vector<Step> StepTimes(VideoClip& clip, int n)
{
    std::vector<Step> steps;
    for (int i = 0; i < n; ++i) {
        const std::int32_t r = clip.NextFrame();
        steps.push_back(Step{r, vt::Shown(clip.GetFrame())});
    }
    return steps;
}

TEST(VideoClipLengths, SameRateSourceNeedsNoConversionNorDecoderYet)
{
    ClipPtr clip = ClipOf(vt::File(25, 250), 25);
    const VideoInfo& info = *clip->GetVideoInfo();
    EXPECT_EQ(info.TotalFrames, 250);
    EXPECT_EQ(info.Width, 720);
    EXPECT_EQ(info.Height, 576);
    EXPECT_EQ(info.FrameRate, 25.0);
    EXPECT_EQ(clip->Start(), 0.0);
    EXPECT_EQ(clip->End(), 10.0);
    EXPECT_FALSE(clip->HoldsDecoder());
    EXPECT_EQ(fake::VideoDecoderTally().created, 0);
    // GetFrame does not open the decoder by itself, so before the first step or seek there is no
    // frame to show.
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "null");
    EXPECT_EQ(fake::LogTexts(),
              Strings{"VideoClip::Source Video Info: (720x576) 25.000000fps, 250total frames, CapsFlag[0]."});
    // The info is asked of the source once, while the clip is made; the getters above answer from
    // what the clip kept.
    ASSERT_EQ(fake::VideoInfoQueries().size(), 1u);
}

TEST(VideoClipLengths, InfoCarriesTheFormatsExtrasAndTheSourcesCaps)
{
    fake::VideoFile file = vt::File(25, 250);
    file.CapsFlag = 8;
    fake::AddVideoFile(u"A", file);
    VideoOutputFormat format = vt::Format(720, 576, 25);
    format.Extra1 = 0x11223344;
    format.Extra2 = -7;
    VideoSourceParams params = vt::Source(-3.0);
    params.DecMod = 5;
    ClipPtr clip = MakeClip(params, format);
    const VideoInfo& info = *clip->GetVideoInfo();
    EXPECT_EQ(info.Extra1, 0x11223344);
    EXPECT_EQ(info.Extra2, -7);
    EXPECT_EQ(info.CapsFlag, 8);
    EXPECT_EQ(info.Reserved1, 0);
    EXPECT_EQ(info.Reserved2, 0);
    EXPECT_EQ(clip->Start(), 0.0);  // a negative start counts as 0
    // DecMod travels with the info query, so the source is described for the decoding mode the
    // clip will use.
    EXPECT_EQ(fake::VideoInfoQueries().at(0).mode, 5);
}

// One row of the length table: a source, the output rate and the cut, then the frame count and end
// the clip must report.
struct LengthCase {
    double sourceRate;
    std::int32_t sourceFrames;
    // With 2 here and no dEnd, the clip gets a length of 36000 seconds whatever the source's frame
    // count; a dEnd overrides that.
    std::int32_t caps;
    double outputRate;
    VideoSourceParams params;
    std::int32_t totalFrames;
    // In seconds on the output's time line, so it includes dStart: a start at 2 with 6 seconds
    // played ends at 8.
    double end;
};

std::ostream& operator<<(std::ostream& os, const LengthCase& c)
{
    return os << c.sourceRate << "fps x" << c.sourceFrames << " caps " << c.caps << " to " << c.outputRate
              << "fps, start " << c.params.dStart << " end " << c.params.dEnd << " trim " << c.params.dTrimFrom
              << "-" << c.params.dTrimTo;
}

class VideoClipLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(VideoClipLength, GivesTheOutputFramesAndEnd)
{
    const LengthCase c = GetParam();
    fake::VideoFile file = vt::File(c.sourceRate, c.sourceFrames);
    file.CapsFlag = c.caps;
    ClipPtr clip = ClipOf(file, c.outputRate, c.params);
    EXPECT_EQ(clip->GetVideoInfo()->TotalFrames, c.totalFrames);
    EXPECT_DOUBLE_EQ(clip->End(), c.end);
}

// Frames are length times output rate, rounded to nearest. Trimming 4 s off a 10 s source leaves 6
// s, so 150 frames at 25 fps, ending at 2 + 6 = 8. A trim of 1 to 3 leaves 2 s, 50 frames. The
// last row lasts 2.5 - 1 = 1.5 s, which is 37.5 frames and becomes 38, while the end stays at 2.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoClipLength,
    ::testing::Values(LengthCase{25, 250, 0, 50, vt::Source(0), 500, 10.0},
                      LengthCase{50, 500, 0, 25, vt::Source(0), 250, 10.0},
                      LengthCase{25, 250, 2, 25, vt::Source(0), 900000, 36000.0},
                      LengthCase{25, 250, 2, 25, vt::Source(1, 3), 50, 3.0},
                      LengthCase{25, 250, 0, 25, vt::Source(2, 0, 4.0), 150, 8.0},
                      LengthCase{25, 250, 0, 25, vt::Source(2, 0, 1.0, 3.0), 50, 4.0},
                      LengthCase{25, 250, 0, 25, vt::Source(1, 2.5, 1.0), 38, 2.5}));

// A non-zero InfoResult stands for a failed query. The clip object still exists, and its zero
// TotalFrames is how a caller can tell that it has nothing to play.
TEST(VideoClipFailures, AFailedQueryLeavesTheInfoZero)
{
    fake::VideoFile file = vt::File(25, 250);
    file.InfoResult = 3;
    fake::AddVideoFile(u"A", file);
    VideoSourceParams params = vt::Source(0);
    params.DecMod = 7;
    ClipPtr clip = MakeClip(params, vt::Format(720, 576, 25));
    EXPECT_EQ(clip->GetVideoInfo()->TotalFrames, 0);
    EXPECT_EQ(clip->GetVideoInfo()->Width, 0);
    EXPECT_EQ(clip->GetVideoInfo()->FrameRate, 0.0);
    EXPECT_EQ(fake::LogTexts(), Strings{"VideoClip::GetVideoInfo faild with DecMod[7]."});
}

// Unlike a failed query, this one succeeds, so the description is logged with the real 320x240;
// the clip's own info stays zero all the same, width included.
TEST(VideoClipFailures, ASourceWithoutFramesLogsOnlyItsDescription)
{
    ClipPtr clip = ClipOf(vt::File(25, 0, 320, 240), 25);
    EXPECT_EQ(clip->GetVideoInfo()->TotalFrames, 0);
    EXPECT_EQ(clip->GetVideoInfo()->Width, 0);
    EXPECT_EQ(fake::LogTexts(),
              Strings{"VideoClip::Source Video Info: (320x240) 25.000000fps, 0total frames, CapsFlag[0]."});
}

// With equal rates each output step is one reader step, so the reader is not sought again after
// the opening.
TEST(VideoClipStepping, SameRateShowsEachSourceFrameOnce)
{
    ClipPtr clip = ClipOf(vt::File(25, 250), 25);
    EXPECT_EQ(StepTimes(*clip, 3), (std::vector<Step>{{1, "A#1"}, {2, "A#2"}, {3, "A#3"}}));
    EXPECT_EQ(clip->GetFrameIndex(), 3);
    EXPECT_EQ(clip->CurrentFrame(), clip->GetFrame());
    EXPECT_EQ(clip->Control(1, 2, 3), 0);
    // Opening ends with a seek to the clip's first source frame, here 0. Three steps then give
    // exactly three NextFrame calls, and the GetFrame and CurrentFrame calls in between do not
    // move the reader.
    EXPECT_EQ(fake::VideoJournal(),
              (Strings{"CreateVideoDecoder(A)=d1", "d1.SeekFrame(0,1)", "d1.NextFrame", "d1.NextFrame",
                       "d1.NextFrame"}));
}

// Output frame 1 lies at 0.02 s, before source frame 1 starts at 0.04 s, so the step repeats A#0
// and answers 0. Output frame 2 lies at 0.04 s and shows A#1; its answer is the output index 2,
// not the source index 1.
TEST(VideoClipStepping, From25To50ShowsEverySourceFrameTwice)
{
    ClipPtr clip = ClipOf(vt::File(25, 250), 50);
    EXPECT_EQ(StepTimes(*clip, 5),
              (std::vector<Step>{{0, "A#0"}, {2, "A#1"}, {0, "A#1"}, {4, "A#2"}, {0, "A#2"}}));
}

// Output frame k lies at k / 25 s, where source frame 2k starts, so the odd source frames are
// passed over while the answers still count output frames.
TEST(VideoClipStepping, From50To25ShowsEveryOtherSourceFrame)
{
    ClipPtr clip = ClipOf(vt::File(50, 500), 25);
    EXPECT_EQ(StepTimes(*clip, 3), (std::vector<Step>{{1, "A#2"}, {2, "A#4"}, {3, "A#6"}}));
}

// Each output frame shows the last source frame that starts at or before
// its time, never a later one: at 30 fps into 25 fps every sixth source
// frame starts exactly on an output frame, and output frame 4 (0.16 s)
// shows source frame 4 (0.133 s), not 5 (0.167 s).
TEST(VideoClipStepping, From30To25ShowsTheLastFrameStartedAtEachOutputFrame)
{
    ClipPtr clip = ClipOf(vt::File(30, 300), 25);
    // Source frame 5 is left out: output frame 4 comes before it starts, and output frame 5 at 0.2
    // s is already where source frame 6 starts.
    EXPECT_EQ(StepTimes(*clip, 6), (std::vector<Step>{{1, "A#1"}, {2, "A#2"}, {3, "A#3"}, {4, "A#4"}, {5, "A#6"},
                                                      {6, "A#7"}}));
}

// A source frame that starts a little after an output frame still counts
// as due there: within 1 ms (a tenth of a frame at most), so rates given to
// fewer digits than the output's still play one frame for one.
TEST(VideoClipStepping, AFrameStartingWithin1msAfterAnOutputFrameIsShownThere)
{
    const struct {
        double sourceRate;
        const char* atFrame1;
    } cases[] = {
        {1 / 0.0405, "A#1"}, // source frame 1 at 40.5 ms, output frame 1 at 40 ms
        {1 / 0.0415, "A#0"}, // at 41.5 ms: not yet
    };
    for (const auto& c : cases) {
        ClipPtr clip = ClipOf(vt::File(c.sourceRate, 100), 25);
        EXPECT_EQ(StepTimes(*clip, 1).at(0).shown, c.atFrame1) << c.sourceRate;
        clip.reset();
    }

    // 29.97 is slightly below 30000/1001, so source frames start ever later than their output
    // frames. At frame 299 the lag is about 10 microseconds, far inside the tolerance; a strict
    // comparison would show the previous frame instead.
    ClipPtr ntsc = ClipOf(vt::File(29.97, 300), 30000.0 / 1001.0);
    ASSERT_EQ(ntsc->GetVideoInfo()->TotalFrames, 300);
    const std::vector<Step> steps = StepTimes(*ntsc, 299);
    for (int k = 1; k < 300; ++k)
        ASSERT_EQ(steps[k - 1], (Step{k, "A#" + std::to_string(k)}));
}

// The source frame of an output frame is worked out from the frame alone,
// so nothing accumulates: near the end of a clip of 1.75e9 output frames,
// a source frame that starts exactly on an output frame is shown there.
TEST(VideoClipSeeking, ALongClipDoesNotDrift)
{
    // 2100000000 source frames still fit a 32-bit index. At 30 fps they last 70000000 s, which
    // gives 1750000000 output frames at 25 fps.
    ClipPtr clip = ClipOf(vt::File(30, 2100000000), 25);
    ASSERT_EQ(clip->GetVideoInfo()->TotalFrames, 1750000000);
    EXPECT_EQ(clip->SeekFrame(1749999995, 1), 1749999995);
    // The ratio is 6/5: 1749999995 x 6 / 5 is exactly 2099999994. One output frame earlier the
    // result is 2099999992.8, which rounds down to 2099999992.
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "A#2099999994");
    EXPECT_EQ(clip->SeekFrame(1749999994, 1), 1749999994);
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "A#2099999992");
    // Stepping must land where the seek did, passing over source frame 2099999993.
    EXPECT_EQ(clip->NextFrame(), 1749999995);
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "A#2099999994");
}

// The third step reaches position 3, which equals TotalFrames: it is accepted, repeats the last
// picture and so answers 0. From there on a step answers -1 and leaves the frame in place. Valid
// positions therefore run from 0 to TotalFrames inclusive.
TEST(VideoClipStepping, StopsAtTheLastOutputFrameKeepingItsFrame)
{
    ClipPtr clip = ClipOf(vt::File(25, 3), 25);
    EXPECT_EQ(StepTimes(*clip, 5),
              (std::vector<Step>{{1, "A#1"}, {2, "A#2"}, {0, "A#2"}, {-1, "A#2"}, {-1, "A#2"}}));
}

// A span shorter than half a source frame, or a trim end before the trim
// start, leaves no source frame to spread: the first one stands for all.
TEST(VideoClipStepping, WithoutSourceFramesShowsTheFirstFrameThroughout)
{
    // The first trim runs backwards, from 5 to 4. The second lasts 0.01 s, a quarter of a source
    // frame at 25 fps, which rounds to none. Both start at 5 x 25 = source frame 125, and the dEnd
    // of 2 s still gives 100 output frames at 50 fps.
    for (const VideoSourceParams& params :
         {vt::Source(0, 2.0, 5.0, 4.0), vt::Source(0, 2.0, 5.0, 5.01)}) {
        ClipPtr clip = ClipOf(vt::File(25, 250), 50, params);
        ASSERT_EQ(clip->GetVideoInfo()->TotalFrames, 100);
        // One step more than there are frames: the first hundred repeat the picture and answer 0,
        // the last one answers -1.
        const std::vector<Step> steps = StepTimes(*clip, 101);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(steps[i], (Step{0, "A#125"})) << i;
        EXPECT_EQ(steps[100], (Step{-1, "A#125"}));
        EXPECT_EQ(clip->SeekFrame(60, 0), 60);
        EXPECT_EQ(vt::Shown(clip->GetFrame()), "A#125");
        EXPECT_EQ(clip->SeekTime(1.0, 0), 1.0);
        EXPECT_EQ(vt::Shown(clip->GetFrame()), "A#125");
        clip.reset();
    }
}

// The trim start of 2 s is source frame 50. Seeking to 1 s is output frame 25 and so source frame
// 75, while output frame 10 is source frame 60. Answers and indexes stay on the clip's own time
// line and leave the trim out.
TEST(VideoClipSeeking, SameRateSeeksFromTheTrimStart)
{
    ClipPtr clip = ClipOf(vt::File(25, 250), 25, vt::Source(0, 0, 2.0));
    EXPECT_DOUBLE_EQ(clip->SeekTime(1.0, 9), 1.0);
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "A#75");
    EXPECT_EQ(clip->GetFrameIndex(), 25);
    EXPECT_EQ(clip->SeekFrame(10, 9), 10);
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "A#60");
    EXPECT_EQ(clip->NextFrame(), 11);
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "A#61");
    // The opening seek to the trim start comes before the requested one, even when a seek opens
    // the clip. The reader is given flag 1, not the 9 the caller passed.
    EXPECT_EQ(fake::VideoJournal(),
              (Strings{"CreateVideoDecoder(A)=d1", "d1.SeekFrame(50,1)", "d1.SeekFrame(75,1)",
                       "d1.SeekFrame(60,1)", "d1.NextFrame"}));
}

TEST(VideoClipSeeking, NegativeAndNanTimesSeekTheReaderToTheTrimStart)
{
    ClipPtr clip = ClipOf(vt::File(25, 250), 25, vt::Source(0, 0, 2.0));
    EXPECT_EQ(clip->SeekTime(-4.0, 1), 0.0);
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "A#50");
    // NaN fails ordinary comparisons, so it needs to end up at 0 explicitly or by the way the test
    // is written; it must not reach the conversion to a frame number.
    EXPECT_EQ(clip->SeekTime(std::nan(""), 1), 0.0);
    EXPECT_EQ(clip->SeekFrame(-3, 1), 0);
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "A#50");
    // A seek to the place the reader already holds is still passed on: one seek from opening and
    // three from the calls.
    EXPECT_EQ(fake::VideoJournal(),
              (Strings{"CreateVideoDecoder(A)=d1", "d1.SeekFrame(50,1)", "d1.SeekFrame(50,1)",
                       "d1.SeekFrame(50,1)", "d1.SeekFrame(50,1)"}));
}

// A source rate, an output rate and a cut; both tests below run each row on a file of 200 frames.
struct ConversionCase {
    double sourceRate;
    double outputRate;
    VideoSourceParams params;
};

std::ostream& operator<<(std::ostream& os, const ConversionCase& c)
{
    return os << c.sourceRate << "fps to " << c.outputRate << "fps, end " << c.params.dEnd << " trim "
              << c.params.dTrimFrom << "-" << c.params.dTrimTo;
}

class VideoClipConversion : public ::testing::TestWithParam<ConversionCase> {};

// Checks stepping against an expectation worked out here from the parameters, not from the clip,
// so an error shared by stepping and seeking would still show.
TEST_P(VideoClipConversion, SteppingShowsTheLastSourceFrameDueAtEachOutputFrame)
{
    const ConversionCase c = GetParam();
    ClipPtr clip = ClipOf(vt::File(c.sourceRate, 200), c.outputRate, c.params);
    const std::int32_t frames = clip->GetVideoInfo()->TotalFrames;
    // Seconds of source that are played: the trim range if it has an end, otherwise what the file
    // holds after the trim start. For 30 fps trimmed at 0.5 that is 200 / 30 - 0.5, about 6.17 s.
    const double span = c.params.dTrimTo != 0 ? c.params.dTrimTo - c.params.dTrimFrom
                                              : 200 / c.sourceRate - c.params.dTrimFrom;
    // Seconds the clip lasts. When it differs from span, the source is stretched or squeezed to
    // fill it.
    const double length = c.params.dEnd != 0 ? c.params.dEnd - c.params.dStart : span;
    // The trim start goes to the nearest source frame: 0.3 s at 12.5 fps is 3.75, so frame 4.
    const std::int64_t first = static_cast<std::int64_t>(c.params.dTrimFrom * c.sourceRate + 0.5);

    clip->SeekFrame(0, 1);
    // The loop includes o == frames, the position after the last output frame, where the last
    // picture must remain.
    for (std::int32_t o = 0; o <= frames; ++o) {
        if (o > 0)
            clip->NextFrame();
        const std::int64_t s = vt::ShownSourceFrame(o, c.sourceRate, c.outputRate, span, length);
        // 199 is the last of the file's 200 frames, so the expected frame is held there if the sum
        // runs past it.
        const std::int64_t source = std::min<std::int64_t>(first + s, 199);
        ASSERT_EQ(vt::Shown(clip->GetFrame()), "A#" + std::to_string(source)) << "output frame " << o;
    }
}

// For every output frame f, seeking to f (by frame or by time) shows what
// stepping from the clip's start shows at f, and stepping on from there
// continues the same sequence.
TEST_P(VideoClipConversion, SeekingShowsWhatSteppingShows)
{
    const ConversionCase c = GetParam();
    ClipPtr clip = ClipOf(vt::File(c.sourceRate, 200), c.outputRate, c.params);
    const std::int32_t frames = clip->GetVideoInfo()->TotalFrames;
    // With too few frames the loops below would compare next to nothing and still pass.
    ASSERT_GT(frames, 10);

    // The comma operator makes the seek finish before GetFrame is read, so entry 0 is output frame
    // 0 and stepped[f] can be indexed by output frame.
    std::vector<std::string> stepped{vt::Shown((clip->SeekFrame(0, 1), clip->GetFrame()))};
    // The test is against -1 because 0 is an ordinary answer for a repeated picture and would end
    // the loop too early.
    while (clip->NextFrame() != -1)
        stepped.push_back(vt::Shown(clip->GetFrame()));
    ASSERT_EQ(stepped.size(), static_cast<std::size_t>(frames) + 1);

    for (std::int32_t f = 0; f <= frames; ++f) {
        EXPECT_EQ(clip->SeekFrame(f, 1), f);
        EXPECT_EQ(vt::Shown(clip->GetFrame()), stepped[f]) << "SeekFrame " << f;
        // Stepping up to three frames on shows whether the seek left the reader's position right
        // as well as the picture. It also moves the clip away from f, so that the SeekTime below
        // has to bring it back.
        for (std::int32_t next = f + 1; next <= frames && next <= f + 3; ++next) {
            clip->NextFrame();
            EXPECT_EQ(vt::Shown(clip->GetFrame()), stepped[next]) << "after SeekFrame " << f;
        }
        // f / outputRate is often not exact in binary, so t may fall a hair before the frame.
        // SeekTime has to round to the nearest frame to answer f and not f - 1.
        const double t = f / c.outputRate;
        EXPECT_DOUBLE_EQ(clip->SeekTime(t, 1), t);
        EXPECT_EQ(clip->GetFrameIndex(), f);
        EXPECT_EQ(vt::Shown(clip->GetFrame()), stepped[f]) << "SeekTime " << t;
    }
}

// The rows mix plain rate changes with trims and with lengths that differ from the span. At 25 to
// 25 fps with an end of 3, the 8 s file is squeezed into 3 s; in the last row 2 s of source, 60
// frames, are spread over 9 s, 225 output frames.
INSTANTIATE_TEST_SUITE_P(Rates, VideoClipConversion,
                         ::testing::Values(ConversionCase{25, 50, vt::Source(0)},
                                           ConversionCase{50, 25, vt::Source(0)},
                                           ConversionCase{30, 25, vt::Source(0, 0, 0.5)},
                                           ConversionCase{24, 25, vt::Source(0, 0, 1.0, 5.0)},
                                           ConversionCase{25, 30, vt::Source(0, 3.0, 2.0)},
                                           ConversionCase{29.97, 25, vt::Source(0)},
                                           ConversionCase{12.5, 60, vt::Source(0, 0, 0.3)},
                                           ConversionCase{25, 25, vt::Source(0, 3.0)},
                                           ConversionCase{25, 25, vt::Source(1.0, 5.0, 2.0, 4.0)},
                                           ConversionCase{25, 25, vt::Source(0, 0, 1.0, 3.0)},
                                           ConversionCase{30, 25, vt::Source(0, 9.0, 0, 2.0)}));

// A dEnd that gives the clip a length other than its played span spreads
// the span over that length at the output rate too, as audio does: twice
// as long shows every source frame twice, half as long every other one.
TEST(VideoClipStepping, ADEndStretchesASameRateClipAsAudioDoes)
{
    ClipPtr slow = ClipOf(vt::File(25, 50), 25, vt::Source(0, 4.0));
    ASSERT_EQ(slow->GetVideoInfo()->TotalFrames, 100);
    EXPECT_EQ(StepTimes(*slow, 4), (std::vector<Step>{{0, "A#0"}, {2, "A#1"}, {0, "A#1"}, {4, "A#2"}}));
    // 99 / 2 is 49.5, rounded down to 49, the last source frame; rounding up would ask for frame
    // 50, which the file lacks.
    EXPECT_EQ(slow->SeekFrame(99, 1), 99);
    EXPECT_EQ(vt::Shown(slow->GetFrame()), "A#49");
    slow.reset();

    ClipPtr fast = ClipOf(vt::File(25, 50), 25, vt::Source(0, 1.0));
    ASSERT_EQ(fast->GetVideoInfo()->TotalFrames, 25);
    EXPECT_EQ(StepTimes(*fast, 3), (std::vector<Step>{{1, "A#2"}, {2, "A#4"}, {3, "A#6"}}));
    // The last output frame shows source frame 48, so frame 49 is passed over at this speed.
    EXPECT_EQ(fast->SeekFrame(24, 1), 24);
    EXPECT_EQ(vt::Shown(fast->GetFrame()), "A#48");
}

// A source far faster than the output: long skips are one seek each, not
// a reader step per skipped frame.
TEST(VideoClipConversion, ALongSkipIsASeek)
{
    // 5000 / 25 is 200 source frames per output frame. The journal shows one seek for each of the
    // two steps, after the opening seek to 0.
    ClipPtr clip = ClipOf(vt::File(5000, 50000), 25);
    ASSERT_EQ(clip->GetVideoInfo()->TotalFrames, 250);
    EXPECT_EQ(StepTimes(*clip, 2), (std::vector<Step>{{1, "A#200"}, {2, "A#400"}}));
    EXPECT_EQ(fake::VideoJournal(), (Strings{"CreateVideoDecoder(A)=d1", "d1.SeekFrame(0,1)",
                                             "d1.SeekFrame(200,1)", "d1.SeekFrame(400,1)"}));
}

// 1600 / 25 is a skip of 64, which is still stepped, whereas the skip of 200 above is a seek; the
// switch lies between the two. The journal holds the creation, the opening seek and 64 steps.
// Changing the limit below 64 breaks this test.
TEST(VideoClipConversion, AShortSkipIsStepped)
{
    ClipPtr clip = ClipOf(vt::File(1600, 16000), 25);
    EXPECT_EQ(StepTimes(*clip, 1), (std::vector<Step>{{1, "A#64"}}));
    EXPECT_EQ(fake::VideoJournal().size(), 2u + 64u);
    EXPECT_EQ(fake::VideoJournal().back(), "d1.NextFrame");
}

TEST(VideoClipConversion, SeekTimeRoundsToTheNearestOutputFrame)
{
    ClipPtr clip = ClipOf(vt::File(25, 250), 50);
    // 0.069 x 50 is 3.45, so output frame 3, and the answer is that frame's own time, 3 / 50 =
    // 0.06. Its source position is 1.5, which shows source frame 1; the next output frame reaches
    // 2.
    EXPECT_DOUBLE_EQ(clip->SeekTime(0.069, 1), 0.06);
    EXPECT_EQ(clip->GetFrameIndex(), 3);
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "A#1");
    EXPECT_EQ(clip->NextFrame(), 4);
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "A#2");
}

// One setting other than zero is enough to put a processing object over the decoder. The source
// already has the output size, with no crop or conversion, so the object is created with a null
// format.
TEST(VideoClipProcessing, ASettingAloneMakesAProcessingObjectWithoutFormat)
{
    fake::AddVideoFile(u"A", vt::File(25, 250));
    VideoSourceParams params = vt::Source(0);
    params.Brightness = 10;
    ClipPtr clip = MakeClip(params, vt::Format(720, 576, 25));
    EXPECT_EQ(fake::ProcessorCreateCalls(), 0);
    clip->SeekFrame(4, 1);
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "P(A#4)");
    ASSERT_EQ(fake::Processors().size(), 1u);
    const fake::ProcessorRecord& p = fake::Processors()[0];
    EXPECT_EQ(p.wrapped, "d1");
    EXPECT_FALSE(p.hasFormat);
    // Once the object exists, the five settings are passed on even where they are 0; crop and
    // overlay are left out when unused.
    EXPECT_EQ(p.calls, (Strings{"SetBrightness(10)", "SetContrast(0)", "SetSaturation(0)", "SetExFilter(0)",
                                "SetFlip(0)"}));
    clip->Close();
    // Settings come before the first seek, so the first frame is already processed with them.
    // Seeks go to p1, which moves d1. On closing, p1 goes first because it still refers to the
    // decoder it wraps.
    EXPECT_EQ(fake::VideoJournal(),
              (Strings{"CreateVideoDecoder(A)=d1", "CreateVideoProcessor(d1,null)=p1", "p1.SetBrightness(10)",
                       "p1.SetContrast(0)", "p1.SetSaturation(0)", "p1.SetExFilter(0)", "p1.SetFlip(0)",
                       "p1.SeekFrame(0,1)", "d1.SeekFrame(0,1)", "p1.SeekFrame(4,1)", "d1.SeekFrame(4,1)",
                       "p1.Close", "DestroyVideoProcessor(p1)", "d1.Close", "DestroyVideoDecoder(d1)"}));
}

TEST(VideoClipProcessing, CropAndEverySettingInOrderWithTheFormatBlock)
{
    fake::AddVideoFile(u"A", vt::File(25, 250, 1920, 1080));
    VideoSourceParams params = vt::Source(0);
    params.CropRect = SDRect{1, 2, 3, 4};
    params.Brightness = -5;
    params.nContrast = 6;
    params.nSaturation = 7;
    params.uExFilterID = 8;
    params.FlipFlag = 1;
    VideoOutputFormat format = vt::Format(720, 576, 25);
    format.ConvertMode = 2;
    format.ConvertParam = 3;
    ClipPtr clip = MakeClip(params, format);
    params.CropRect = SDRect{};  // the clip holds its own copy
    // The processing object is created here, after params was changed above, so the crop it
    // receives shows which copy was used.
    clip->NextFrame();
    ASSERT_EQ(fake::Processors().size(), 1u);
    const fake::ProcessorRecord& p = fake::Processors()[0];
    ASSERT_TRUE(p.hasFormat);
    // The block carries the output size, 720x576, not the source's 1920x1080.
    EXPECT_EQ(p.format.Width, 720);
    EXPECT_EQ(p.format.Height, 576);
    EXPECT_EQ(p.format.ConvertParam, 3);
    EXPECT_EQ(p.format.ConvertMode, 2);
    EXPECT_EQ(p.calls, (Strings{"SetCrop(1,2,3,4)", "SetBrightness(-5)", "SetContrast(6)", "SetSaturation(7)",
                                "SetExFilter(8)", "SetFlip(1)"}));
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "P(A#1)");
}

struct FormatBlockCase {
    std::int32_t sourceWidth, sourceHeight, convertMode;
    SDRect crop;
    // Whether the processing object must be given the output format or null.
    bool block;
};

std::ostream& operator<<(std::ostream& os, const FormatBlockCase& c)
{
    return os << "source " << c.sourceWidth << "x" << c.sourceHeight << " mode " << c.convertMode << " crop "
              << c.crop.left << "," << c.crop.top << "," << c.crop.right << "," << c.crop.bottom;
}

class VideoClipFormatBlock : public ::testing::TestWithParam<FormatBlockCase> {};

TEST_P(VideoClipFormatBlock, IsPassedForConversionOrCrop)
{
    const FormatBlockCase c = GetParam();
    fake::AddVideoFile(u"A", vt::File(25, 250, c.sourceWidth, c.sourceHeight));
    VideoSourceParams params = vt::Source(0);
    params.CropRect = c.crop;
    // The flip makes the clip create a processing object in each row. Without it the first row,
    // which needs no format, would create none and leave no record to look at.
    params.FlipFlag = 1;
    VideoOutputFormat format = vt::Format(720, 576, 25);
    format.ConvertMode = c.convertMode;
    ClipPtr clip = MakeClip(params, format);
    clip->NextFrame();
    ASSERT_EQ(fake::Processors().size(), 1u);
    EXPECT_EQ(fake::Processors()[0].hasFormat, c.block);
}

// Each row after the first changes one thing from a source that matches the output: width, height,
// conversion mode, or a crop with a single non-zero side.
INSTANTIATE_TEST_SUITE_P(Cases, VideoClipFormatBlock,
                         ::testing::Values(FormatBlockCase{720, 576, 0, {}, false},
                                           FormatBlockCase{640, 576, 0, {}, true},
                                           FormatBlockCase{720, 480, 0, {}, true},
                                           FormatBlockCase{720, 576, 1, {}, true},
                                           FormatBlockCase{720, 576, 0, {0, 0, 0, 9}, true}));

struct OverlayCase {
    std::int32_t rect[4];
    // The whole call as the double records it, where rect=null means that no rectangle was handed
    // over.
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const OverlayCase& c) { return os << c.expected; }

// The third and fourth numbers act as the rectangle's size: if either is 0, null is passed in its
// place, while the mode, data and last parameter are passed as before.
class VideoClipOverlay : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(VideoClipOverlay, HandsTheRectangleOnlyWhenItHasASize)
{
    fake::AddVideoFile(u"A", vt::File(25, 250));
    VideoOutputFormat format = vt::Format(720, 576, 25);
    format.OverlayMode = 2;
    format.OverlayParam = 7;
    // Five bytes, so the terminating zero is copied too and the double can read the data as a
    // string.
    std::memcpy(format.OverlayData, "logo", 5);
    std::memcpy(format.OverlayRect, GetParam().rect, sizeof format.OverlayRect);
    ClipPtr clip = MakeClip(vt::Source(0), format);
    clip->NextFrame();
    ASSERT_EQ(fake::Processors().size(), 1u);
    const fake::ProcessorRecord& p = fake::Processors()[0];
    EXPECT_FALSE(p.hasFormat);
    // Five settings and then the overlay, which comes last; the overlay mode alone was enough to
    // create the object.
    ASSERT_EQ(p.calls.size(), 6u);
    EXPECT_EQ(p.calls.back(), GetParam().expected);
    // The data pointer must lead to the clip's own copy, since the caller's format may be gone by
    // the time the decoder is opened.
    EXPECT_NE(p.overlayData, static_cast<const void*>(format.OverlayData));
}

INSTANTIATE_TEST_SUITE_P(Rects, VideoClipOverlay,
                         ::testing::Values(OverlayCase{{1, 2, 3, 4}, "SetOverlay(2,data=logo,rect=1,2,3,4,7)"},
                                           OverlayCase{{1, 2, 0, 4}, "SetOverlay(2,data=logo,rect=null,7)"},
                                           OverlayCase{{1, 2, 3, 0}, "SetOverlay(2,data=logo,rect=null,7)"}));

// With no setting to apply, the decoder is the reader itself: frames arrive without the P() mark,
// and closing has just the decoder to close and hand back.
TEST(VideoClipProcessing, NoSettingReadsTheDecoderDirectly)
{
    ClipPtr clip = ClipOf(vt::File(25, 250), 25);
    clip->NextFrame();
    EXPECT_EQ(vt::Shown(clip->GetFrame()), "A#1");
    EXPECT_EQ(fake::ProcessorCreateCalls(), 0);
    clip->Close();
    EXPECT_EQ(fake::VideoJournal().back(), "DestroyVideoDecoder(d1)");
    EXPECT_EQ(fake::VideoJournal().end()[-2], "d1.Close");
}

// The decoder manager is told how many decoding threads the policy gives
// the decoder on the cores it plans for; a clip without a policy leaves it
// to the manager (0).
TEST(VideoClipThreads, TheDecoderIsOpenedWithThePolicysDecodingThreads)
{
    // The counts cover the policy's different answers: 1 thread for 0 or 1 cores, 2 for 2, the
    // decoder limit for 6, and 0 for 15, where lanes are used and FFmpeg chooses.
    for (const unsigned cores : {0u, 1u, 2u, 6u, 15u}) {
        SCOPED_TRACE(cores);
        const qm::ThreadPolicy policy(cores);
        ClipPtr clip = ClipOf(vt::File(25, 250), 25);
        // The policy has to be set before the first step or seek, because the thread count is
        // passed when the decoder is created.
        clip->UsePolicy(policy);
        EXPECT_EQ(clip->NextFrame(), 1);
        ASSERT_FALSE(fake::VideoDecoderCreates().empty());
        // The list of creations grows with each pass of the loop, so the last entry is the one for
        // this clip.
        EXPECT_EQ(fake::VideoDecoderCreates().back().threads, policy.DecoderThreads());
    }
    ClipPtr unplanned = ClipOf(vt::File(25, 250), 25);
    EXPECT_EQ(unplanned->NextFrame(), 1);
    EXPECT_EQ(fake::VideoDecoderCreates().back().threads, 0);
}

TEST(VideoClipFailures, ADecoderThatCannotBeMadeFailsOnceForGood)
{
    fake::VideoFile file = vt::File(25, 250);
    file.CreateFails = true;
    fake::AddVideoFile(u"A", file);
    ClipPtr clip = MakeClip(vt::Source(0), vt::Format(720, 576, 25));
    // Making the clip has already logged the source's description; clearing it leaves just the
    // messages of the failed opening.
    fake::ClearLog();
    // The step that tries to open the decoder answers 0; once the failure is remembered, steps
    // answer -1 and seeks answer 0.
    EXPECT_EQ(clip->NextFrame(), 0);
    EXPECT_EQ(clip->NextFrame(), -1);
    EXPECT_EQ(clip->SeekTime(2.0, 1), 0.0);
    EXPECT_EQ(clip->SeekFrame(5, 1), 0);
    EXPECT_EQ(clip->GetFrame(), nullptr);
    // Rewind does not lift the failure, so no second creation is tried and the message is logged a
    // single time.
    clip->Rewind();
    EXPECT_EQ(clip->NextFrame(), -1);
    EXPECT_EQ(fake::VideoDecoderCreates().size(), 1u);
    EXPECT_EQ(fake::LogTexts(), Strings{"VideoClip::Create video decoder faild. file name[A]"});
}

TEST(VideoClipFailures, AProcessingObjectThatCannotBeMadeReleasesTheDecoder)
{
    fake::AddVideoFile(u"A", vt::File(25, 250));
    VideoSourceParams params = vt::Source(0);
    params.FlipFlag = 1;
    ClipPtr clip = MakeClip(params, vt::Format(720, 576, 25));
    fake::SetProcessorCreateFails(true);
    fake::ClearLog();
    // A seek opens the clip as a step does, and here the opening fails after the decoder has been
    // made.
    EXPECT_EQ(clip->SeekTime(1.0, 1), 0.0);
    EXPECT_EQ(clip->GetFrame(), nullptr);
    EXPECT_EQ(clip->NextFrame(), -1);
    EXPECT_EQ(fake::LogTexts(), Strings{"VideoClip::Create video decoder faild. file name[A]"});
    // The clip keeps the decoder after the failure and gives it back when it is destroyed, as the
    // journal below shows. GetFrame answers null meanwhile, so unprocessed frames are not shown in
    // place of processed ones.
    EXPECT_EQ(fake::VideoDecoderTally().live, 1);
    clip.reset();
    EXPECT_EQ(fake::VideoJournal(), (Strings{"CreateVideoDecoder(A)=d1", "CreateVideoProcessor(d1,null)=null",
                                             "d1.Close", "DestroyVideoDecoder(d1)"}));
}

TEST(VideoClipLifecycle, AfterCloseNothingMoves)
{
    ClipPtr clip = ClipOf(vt::File(25, 250), 25);
    clip->NextFrame();
    clip->Close();
    // A second Close must do nothing: the decoder is handed back once, as the tally at the end
    // checks.
    clip->Close();
    EXPECT_EQ(clip->SeekTime(2.0, 1), 0.0);
    EXPECT_EQ(clip->SeekFrame(5, 1), 0);
    EXPECT_EQ(clip->NextFrame(), -1);
    EXPECT_EQ(clip->GetFrame(), nullptr);
    EXPECT_EQ(fake::VideoDecoderTally().handedBack, 1);
}

// Closing is final even for a clip that was not opened yet: later steps and seeks answer as for a
// closed clip and create no decoder.
TEST(VideoClipLifecycle, CloseBeforeUseNeverOpens)
{
    ClipPtr clip = ClipOf(vt::File(25, 250), 25);
    clip->Close();
    EXPECT_EQ(clip->NextFrame(), -1);
    EXPECT_EQ(clip->SeekTime(1.0, 1), 0.0);
    EXPECT_EQ(fake::VideoDecoderTally().created, 0);
}

// Rewind gives the decoder back at once, so there is no frame until the next step. That step opens
// a second decoder and seeks it to the trim start, and the same six answers and pictures follow.
TEST(VideoClipLifecycle, RewindReleasesAndPlaysAgainFromTheStart)
{
    ClipPtr clip = ClipOf(vt::File(25, 250), 50, vt::Source(0, 0, 1.0));
    const std::vector<Step> first = StepTimes(*clip, 6);
    clip->Rewind();
    EXPECT_FALSE(clip->HoldsDecoder());
    EXPECT_EQ(clip->GetFrame(), nullptr);
    EXPECT_EQ(StepTimes(*clip, 6), first);
    EXPECT_EQ(fake::VideoDecoderTally().created, 2);
    EXPECT_EQ(fake::VideoDecoderTally().handedBack, 1);
}

// A dEnd within half an output frame of the played span's own end is that
// end: the clip plays one for one (or at the plain rate ratio), instead of
// spreading its frames over a hair more or less, which shows a frame twice
// and never shows the last.
TEST(VideoClipEnds, AnEndWithinHalfAnOutputFrameOfTheSpanIsTheSpansEnd)
{
    struct Case {
        std::int32_t sourceRate, sourceFrames, outputRate;
        double end;
    };
    // Every source here lasts 10 s. Half an output frame is 0.02 s at 25 fps, so 10.019 still
    // counts as 10; at 50 fps it is 0.01 s, and 9.991 is 0.009 s away. At 30 fps the limit is
    // about 0.0167 s.
    const Case cases[] = {{25, 250, 25, 10.001}, {25, 250, 25, 9.99}, {25, 250, 25, 10.019},
                          {50, 500, 25, 10.015}, {25, 250, 50, 9.991}, {30, 300, 30, 10.0005}};
    for (const Case& c : cases) {
        ClipPtr clip = ClipOf(vt::File(c.sourceRate, c.sourceFrames), c.outputRate, vt::Source(0, c.end));
        const std::int32_t frames = clip->GetVideoInfo()->TotalFrames;
        EXPECT_EQ(frames, 10 * c.outputRate) << c.end;
        EXPECT_DOUBLE_EQ(clip->End(), 10.0) << c.end;
        std::vector<std::string> shown;
        std::vector<std::string> due;
        for (std::int32_t k = 0; k < frames; ++k) {
            EXPECT_EQ(clip->SeekFrame(k, 1), k);
            shown.push_back(vt::Shown(clip->GetFrame()));
            // Integer division rounds down to the last source frame started: for 25 to 50 fps, k =
            // 3 gives 75 / 50 = 1.
            due.push_back("A#" + std::to_string(std::int64_t{k} * c.sourceRate / c.outputRate));
        }
        EXPECT_EQ(shown, due) << c.sourceRate << " to " << c.outputRate << " end " << c.end;
    }
}

// More than half an output frame away, the end is the clip's: it stretches.
TEST(VideoClipEnds, AnEndFartherAwayStretches)
{
    // 0.03 s is beyond the 0.02 s limit at 25 fps, so the end stands, and 10.03 x 25 = 250.75
    // rounds to 251 frames.
    ClipPtr clip = ClipOf(vt::File(25, 250), 25, vt::Source(0, 10.03));
    EXPECT_DOUBLE_EQ(clip->End(), 10.03);
    EXPECT_EQ(clip->GetVideoInfo()->TotalFrames, 251);
}

TEST(VideoClipEnds, AClipShorterThanHalfAnOutputFrameIsRefusedWithItsReason)
{
    // The clip lasts 0.019 s, which is 0.475 of an output frame and rounds to none.
    ClipPtr clip = ClipOf(vt::File(25, 250), 25, vt::Source(1.0, 1.019));
    EXPECT_EQ(clip->GetVideoInfo()->TotalFrames, 0);
    // The source was read without trouble, so its description is logged first; the refusal follows
    // with the length and rate that caused it.
    EXPECT_EQ(fake::LogTexts(),
              (Strings{"VideoClip::Source Video Info: (720x576) 25.000000fps, 250total frames, CapsFlag[0].",
                       "VideoClip::Clip shorter than half an output frame is refused: OutputLen[0.019000] at "
                       "25.000000fps. file name[A]"}));
}

} // namespace
