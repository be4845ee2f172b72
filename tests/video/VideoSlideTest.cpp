// VideoSlide through the exports and the handle's table: creation, adding
// sources, the description, the black frame, Close and the frame-rate
// edge cases.
#include "FakeDataProcess.h"
#include "FakeLog.h"
#include "VideoTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using vt::Shown;

// The description logged for a source added as vt::File(25, 250); the 720x576 in it is the size
// that helper gives when none is passed.
constexpr char ALine[] = "VideoClip::Source Video Info: (720x576) 25.000000fps, 250total frames, CapsFlag[0].";

TEST(VideoSlideExports, NullArgumentsAnswerFixedValuesAndLogNothing)
{
    EXPECT_EQ(SDVideoCreate(nullptr), nullptr);
    const VideoSourceParams params = vt::Source(0);
    EXPECT_EQ(SDAddVideoSource(nullptr, u"A", &params), 0);
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
    EXPECT_EQ(SDAddVideoSource(vt::Handle(slide), nullptr, &params), 0);
    EXPECT_EQ(SDAddVideoSource(vt::Handle(slide), u"A", nullptr), 0);
    EXPECT_TRUE(fake::LogLines().empty());
    // The null checks come before any work on the source: an add that goes ahead writes a log line
    // and queries the file, and neither list has an entry here.
    EXPECT_TRUE(fake::VideoInfoQueries().empty());
}

TEST(VideoSlideExports, EitherDestroyExportDestroysAVideoSlide)
{
    fake::AddVideoFile(u"A", vt::File(25, 250));
    // SDAudioDestroy gets the same handle type as SDVideoDestroy and must release it just as
    // fully, including the decoder the slide holds for its clip.
    for (auto destroy : {&SDVideoDestroy, &SDAudioDestroy}) {
        const VideoOutputFormat format = vt::Format(720, 576, 25);
        SDVideoDecoder* handle = SDVideoCreate(&format);
        const VideoSourceParams params = vt::Source(0);
        ASSERT_EQ(SDAddVideoSource(handle, u"A", &params), 1);
        // Adding a source creates no decoder; the first step does. Without this call there would
        // be nothing to hand back, and the tallies below would stay at 0.
        AsVideoDecoder(handle)->NextFrame();
        destroy(handle);
    }
    EXPECT_EQ(fake::VideoDecoderTally().created, 2);
    EXPECT_EQ(fake::VideoDecoderTally().handedBack, 2);
}

TEST(VideoSlideInfo, DescribesTheOutputFormat)
{
    VideoOutputFormat format = vt::Format(640, 480, 30);
    // The two extra values must come back unchanged from the format. A value with four different
    // bytes and a negative one would show a truncated, reordered or unsigned copy.
    format.Extra1 = 0x01020304;
    format.Extra2 = -2;
    vt::Slide slide = vt::MakeSlide(format);
    const VideoInfo& info = *slide->GetVideoInfo();
    EXPECT_EQ(info.Width, 640);
    EXPECT_EQ(info.Height, 480);
    EXPECT_EQ(info.FrameRate, 30.0);
    EXPECT_EQ(info.TotalFrames, 0);
    EXPECT_EQ(info.Extra1, 0x01020304);
    EXPECT_EQ(info.Extra2, -2);
    EXPECT_EQ(info.Reserved1, 0);
    EXPECT_EQ(info.Reserved2, 0);
    EXPECT_EQ(info.CapsFlag, 0);
    EXPECT_EQ(slide->Control(4, 5, 6), 0);
}

TEST(VideoSlideAdd, LogsTheSourceAndGrowsTheTimeline)
{
    fake::AddVideoFile(u"A", vt::File(25, 250));
    fake::VideoFile b = vt::File(25, 50);
    b.CapsFlag = 4;
    fake::AddVideoFile(u"B", b);
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
    // The arguments are dStart, dEnd, dTrimFrom and dTrimTo. An end of 0 means none was given, so
    // the 10 s file plays from 0.25 s to its own end, which leaves 9.75 s.
    VideoSourceParams params = vt::Source(1.5, 0, 0.25, 0);
    // Each field from here on gets its own value, so two fields swapped in the log line would
    // show. SDRect is filled as left, top, right, bottom, while the log prints top, bottom, left,
    // right.
    params.CropRect = SDRect{1, 2, 3, 4};
    params.Brightness = 5;
    params.nContrast = 6;
    params.nSaturation = 7;
    params.uExFilterID = 8;
    params.FlipFlag = 9;
    params.SubTitle = 10;
    params.Track = 11;
    params.Type = 12;
    params.DecMod = 13;
    EXPECT_EQ(vt::Add(slide, u"A", params), 1);
    EXPECT_EQ(vt::Add(slide, u"B", vt::Source(20)), 1);
    EXPECT_EQ(fake::LogTexts(),
              (Strings{"AddVideoSource[0]:file[A];\r\n\tdStart[1.500], dEnd[0.000], dTrimFrom[0.250], "
                       "dTrimTo[0.000];\r\n\tCropRect[top: 2, bottom: 4, left: 1, right: 3];\r\n\t"
                       "Effect[Brightness: 5, nContrast: 6, nSaturation: 7, uExFilterID: 8, FlipFlag: 9];"
                       "\r\n\tSubTitle[10], Track[11], Type[12], DecMod[13].\r\n",
                       ALine,
                       "AddVideoSource[1]:file[B];\r\n\tdStart[20.000], dEnd[0.000], dTrimFrom[0.000], "
                       "dTrimTo[0.000];\r\n\tCropRect[top: 0, bottom: 0, left: 0, right: 0];\r\n\t"
                       "Effect[Brightness: 0, nContrast: 0, nSaturation: 0, uExFilterID: 0, FlipFlag: 0];"
                       "\r\n\tSubTitle[0], Track[0], Type[0], DecMod[0].\r\n",
                       "VideoClip::Source Video Info: (720x576) 25.000000fps, 50total frames, CapsFlag[4]."}));
    // A: start frame 38 + 244 frames (9.75 s); B: 500 + 50.
    EXPECT_EQ(slide->GetVideoInfo()->TotalFrames, 550);
    // A slide without sources reports 0 and A's file has 0 as well, so the 4 can only have come
    // from B.
    EXPECT_EQ(slide->GetVideoInfo()->CapsFlag, 4);
    // With the format's rate given, only the clips query, with their DecMod.
    ASSERT_EQ(fake::VideoInfoQueries().size(), 2u);
    EXPECT_EQ(fake::VideoInfoQueries()[0].mode, 13);
    // Adding reads a file's info only; decoders wait until playback needs a frame.
    EXPECT_EQ(fake::VideoDecoderTally().created, 0);
}

TEST(VideoSlideAdd, RefusesSourcesItCannotPlay)
{
    // A non-zero InfoResult makes the info query itself fail, whereas Empty answers its query but
    // reports no frames. Both lead to a refusal, by different paths.
    fake::VideoFile failing = vt::File(25, 250);
    failing.InfoResult = 1;
    fake::AddVideoFile(u"X", failing);
    fake::AddVideoFile(u"Empty", vt::File(25, 0));
    fake::AddVideoFile(u"A", vt::File(25, 250));
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 25));
    ASSERT_EQ(vt::Add(slide, u"A", vt::Source(0)), 1);
    fake::ClearLog();

    EXPECT_EQ(vt::Add(slide, u"X", vt::Source(0)), 0);
    EXPECT_EQ(fake::LogTexts().back(), "VideoClip::GetVideoInfo faild with DecMod[0].");
    EXPECT_TRUE(fake::LogLines().back().error);
    EXPECT_EQ(vt::Add(slide, u"Empty", vt::Source(0)), 0);
    // A clip ending before it starts has no frames either.
    EXPECT_EQ(vt::Add(slide, u"A", vt::Source(5.0, 2.0)), 0);
    // Refused sources leave the timeline as it was: still the 250 frames of the one accepted clip.
    EXPECT_EQ(slide->GetVideoInfo()->TotalFrames, 250);
}

TEST(VideoSlideAdd, IsRefusedSilentlyOnceStartedOrClosed)
{
    fake::AddVideoFile(u"A", vt::File(25, 250));
    vt::Slide started = vt::MakeSlide(vt::Format(720, 576, 25));
    ASSERT_EQ(vt::Add(started, u"A", vt::Source(0)), 1);
    // The first positioning call starts the slide, and from then on its list of clips is fixed.
    // Close has the same effect on the other slide, which never started.
    started->NextFrame();
    vt::Slide closed = vt::MakeSlide(vt::Format(720, 576, 25));
    closed->Close();
    fake::ClearLog();
    EXPECT_EQ(vt::Add(started, u"A", vt::Source(20)), 0);
    EXPECT_EQ(vt::Add(closed, u"A", vt::Source(0)), 0);
    EXPECT_TRUE(fake::LogLines().empty());
    // Had the second clip been taken, its start at 20 s would have moved the end to frame 500 +
    // 250 = 750.
    EXPECT_EQ(started->GetVideoInfo()->TotalFrames, 250);
}

TEST(VideoSlideFrameRate, IsFilledInFromTheFirstSource)
{
    fake::AddVideoFile(u"A", vt::File(30, 300));
    fake::AddVideoFile(u"B", vt::File(25, 250));
    VideoSourceParams params = vt::Source(0);
    params.DecMod = 3;
    // The rate is positive but too small to count as given, so it is replaced just as a rate of 0
    // is in the next test.
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 0.0005));
    ASSERT_EQ(vt::Add(slide, u"A", params), 1);
    ASSERT_EQ(vt::Add(slide, u"B", vt::Source(10)), 1);
    EXPECT_EQ(slide->GetVideoInfo()->FrameRate, 30.0);
    EXPECT_EQ(slide->GetVideoInfo()->Width, 720);
    // A covers 300 frames at 30 fps, which is 10 s. B starts at 10 s, frame 300, and its 250
    // frames at 25 fps also last 10 s, so it takes 300 output frames: 300 + 300 = 600.
    EXPECT_EQ(slide->GetVideoInfo()->TotalFrames, 600);
    // The first query is the slide asking for the missing rate, with mode 0 whatever DecMod says.
    // The second is A's clip, with its DecMod of 3. B adds only its clip's query, because the rate
    // is known by then.
    ASSERT_EQ(fake::VideoInfoQueries().size(), 3u);
    EXPECT_EQ(fake::VideoInfoQueries()[0].path, "A");
    EXPECT_EQ(fake::VideoInfoQueries()[0].mode, 0);
    EXPECT_EQ(fake::VideoInfoQueries()[1].mode, 3);
    EXPECT_EQ(fake::VideoInfoQueries()[2].path, "B");
}

TEST(VideoSlideFrameRate, AFailedQueryRefusesTheSourceAndTheNextIsAsked)
{
    fake::VideoFile failing = vt::File(25, 250);
    failing.InfoResult = 2;
    fake::AddVideoFile(u"X", failing);
    fake::AddVideoFile(u"B", vt::File(50, 500));
    vt::Slide slide = vt::MakeSlide(vt::Format(720, 576, 0));
    // The rate query comes first, so its failure ends the add before a clip asks anything: X
    // accounts for one query, and the log line is the slide's, not the clip's.
    EXPECT_EQ(vt::Add(slide, u"X", vt::Source(0)), 0);
    EXPECT_EQ(fake::LogTexts().back(), "VideoSlide::Get video info failure[X].");
    EXPECT_TRUE(fake::LogLines().back().error);
    // The rate must stay unset after the failure, or the next source would not be asked for its
    // own.
    EXPECT_EQ(slide->GetVideoInfo()->FrameRate, 0.0);
    EXPECT_EQ(vt::Add(slide, u"B", vt::Source(0)), 1);
    EXPECT_EQ(slide->GetVideoInfo()->FrameRate, 50.0);
    // One query for X, then two for B: the rate with mode 0, and the clip's own.
    ASSERT_EQ(fake::VideoInfoQueries().size(), 3u);
    EXPECT_EQ(fake::VideoInfoQueries()[1].path, "B");
    EXPECT_EQ(fake::VideoInfoQueries()[1].mode, 0);
}

// The parameter serves as both the file's rate and the format's. With 0 the slide turns to the
// file for a rate and finds 0 there too, so it never gets a usable one.
class SlideWithoutFrameRate : public ::testing::TestWithParam<double> {};

// A rate that cannot count frames leaves a timeline without frames.
TEST_P(SlideWithoutFrameRate, HasNoFramesAndShowsBlack)
{
    fake::AddVideoFile(u"A", vt::File(GetParam(), 250));
    vt::Slide slide = vt::MakeSlide(vt::Format(8, 6, GetParam()));
    // The result is left unchecked on purpose of the test's scope: whether or not the add is
    // taken, the timeline must end up empty.
    vt::Add(slide, u"A", vt::Source(0));
    EXPECT_EQ(slide->NextFrame(), -1);
    // Seeks past the end stop at the end, which is 0 on an empty timeline, so both the time and
    // the frame asked for come back as 0.
    EXPECT_EQ(slide->SeekTime(3.0, 1), 0.0);
    EXPECT_EQ(slide->SeekFrame(40, 1), 0);
    EXPECT_EQ(slide->GetFrameIndex(), 0);
    EXPECT_EQ(Shown(slide->GetFrame()), "black");
    EXPECT_EQ(fake::VideoDecoderTally().created, 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, SlideWithoutFrameRate,
                         ::testing::Values(0.0, std::nan(""), std::numeric_limits<double>::infinity(),
                                           -25.0));

// An infinite rate gives the clip more frames than TotalFrames can count:
// refused, instead of a length saturated at 2^31 - 1 frames.
TEST(VideoSlideFrameRate, AnInfiniteRateGivesAFrameCountThatDoesNotFitAndIsRefused)
{
    fake::AddVideoFile(u"A", vt::File(25, 250));
    // The file's own rate is finite here, so its 10 s length is known and only the count at the
    // output rate, 10 s times infinity, fails to fit.
    vt::Slide slide = vt::MakeSlide(vt::Format(8, 6, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(vt::Add(slide, u"A", vt::Source(3.0)), 0);
    EXPECT_EQ(fake::LogTexts().back(), "VideoClip::Frame count does not fit: OutputLen[10.000] at inffps, "
                                       "OriginalLen[10.000] at 25.000000fps. file name[A]");
    EXPECT_EQ(slide->GetVideoInfo()->TotalFrames, 0);
}

// One source added to an empty 8x6 slide. An outputRate of 0 lets the slide take sourceRate, and
// added is the expected result of the add, 1 or 0.
struct FrameCountCase {
    // Also becomes the suffix of the test's name, so it must be unique among the cases and hold
    // only letters, digits and underscores.
    const char* name;
    double sourceRate;
    std::int32_t caps;
    double outputRate;
    VideoSourceParams params;
    std::int32_t added;
    std::string line;  // the last log line
};

// GoogleTest prints a parameter through this operator when a case fails; without it the struct
// would appear as raw bytes.
std::ostream& operator<<(std::ostream& os, const FrameCountCase& c) { return os << c.name; }

class VideoSlideFrameCount : public ::testing::TestWithParam<FrameCountCase> {};

// A clip is added only when its frame count, and its end on the timeline,
// fit the int32 frame counts of VideoInfo: TotalFrames then describes the
// timeline's real length.
TEST_P(VideoSlideFrameCount, IsAcceptedOnlyWhenItFits)
{
    const FrameCountCase& c = GetParam();
    fake::VideoFile file = vt::File(c.sourceRate, 250, 8, 6);
    file.CapsFlag = c.caps;
    fake::AddVideoFile(u"A", file);
    vt::Slide slide = vt::MakeSlide(vt::Format(8, 6, c.outputRate));
    EXPECT_EQ(vt::Add(slide, u"A", c.params), c.added);
    EXPECT_EQ(fake::LogTexts().back(), c.line);
    // A refusal's reason is at the error level; a description is not.
    EXPECT_EQ(fake::LogLines().back().error, c.added == 0);
    // Computing the length from dEnd alone works because the one accepted case starts at 0 with no
    // trim; an accepted case with another start or without an end would need a different formula.
    // Working in double keeps the largest count from overflowing.
    const double frames = c.added ? std::trunc(c.params.dEnd * slide->GetVideoInfo()->FrameRate + 0.5) : 0.0;
    EXPECT_EQ(slide->GetVideoInfo()->TotalFrames, frames);
}

// The largest int32 value, held as a double so that adding 1 below gives exactly 2147483648
// instead of overflowing.
constexpr double kMostFrames = 2147483647.0;

// The count is checked at both rates: HugeSpanIntoAShortClip needs only 2 s * 25 = 50 output
// frames, but its source span is 1e9 s * 25 = 2.5e10 frames. MillionFpsWithoutLength has no end,
// gets 36000 s, and so needs 3.6e10 frames. The last two cases have counts that fit and fail on
// the clip's end instead: a start of 0.04 s is frame 1, and 1 + 2147483647 is one too many.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoSlideFrameCount,
    ::testing::Values(
        FrameCountCase{"MillionFpsWithoutLength", 1e6, SD_CAPS_NO_LENGTH, 0.0, vt::Source(0), 0,
                       "VideoClip::Frame count does not fit: OutputLen[36000.000] at 1000000.000000fps, "
                       "OriginalLen[36000.000] at 1000000.000000fps. file name[A]"},
        FrameCountCase{"HugeTrimEnd", 25, 0, 25, vt::Source(0, 0, 0, 1.8e19), 0,
                       "VideoClip::Frame count does not fit: OutputLen[18000000000000000000.000] at 25.000000fps, "
                       "OriginalLen[18000000000000000000.000] at 25.000000fps. file name[A]"},
        FrameCountCase{"HugeSpanIntoAShortClip", 25, 0, 25, vt::Source(0, 2.0, 0, 1e9), 0,
                       "VideoClip::Frame count does not fit: OutputLen[2.000] at 25.000000fps, "
                       "OriginalLen[1000000000.000] at 25.000000fps. file name[A]"},
        FrameCountCase{"MostFrames", 25, SD_CAPS_NO_LENGTH, 25, vt::Source(0, kMostFrames / 25), 1,
                       "VideoClip::Source Video Info: (8x6) 25.000000fps, 250total frames, CapsFlag[2]."},
        FrameCountCase{"OneFrameMore", 25, SD_CAPS_NO_LENGTH, 25, vt::Source(0, (kMostFrames + 1) / 25), 0,
                       "VideoClip::Frame count does not fit: OutputLen[85899345.920] at 25.000000fps, "
                       "OriginalLen[85899345.920] at 25.000000fps. file name[A]"},
        FrameCountCase{"EndPastTheLastFrame", 25, SD_CAPS_NO_LENGTH, 25,
                       vt::Source(0.04, 0.04 + kMostFrames / 25), 0,
                       "VideoSlide::Clip end does not fit in frames: dStart[0.040] + 2147483647 frames at "
                       "25.000000fps. file name[A]"},
        FrameCountCase{"HugeStart", 25, 0, 25, vt::Source(1e9), 0,
                       "VideoSlide::Clip end does not fit in frames: dStart[1000000000.000] + 250 frames at "
                       "25.000000fps. file name[A]"}),
    [](const ::testing::TestParamInfo<FrameCountCase>& info) { return std::string(info.param.name); });

// The expected biSizeImage is size; 0 marks an output size that has no picture.
struct BlackCase {
    std::int32_t width, height;
    std::uint32_t size;
};

std::ostream& operator<<(std::ostream& os, const BlackCase& c) { return os << c.width << "x" << c.height; }

class SlideBlackFrame : public ::testing::TestWithParam<BlackCase> {};

TEST_P(SlideBlackFrame, FillsGapsAtTheOutputSize)
{
    const BlackCase c = GetParam();
    vt::Slide slide = vt::MakeSlide(vt::Format(c.width, c.height, 25));
    EXPECT_EQ(slide->SeekTime(1.0, 1), 0.0);  // no clips: the end is at 0
    const SDBitmapInfoHeader* frame = slide->GetFrame();
    ASSERT_NE(frame, nullptr);
    // A size without a picture still yields a header, not null, with its width, height and image
    // size all 0.
    EXPECT_EQ(frame->biSizeImage, c.size);
    EXPECT_EQ(frame->biWidth, c.size != 0 ? c.width : 0);
    EXPECT_EQ(frame->biHeight, c.size != 0 ? c.height : 0);
    EXPECT_EQ(Shown(frame), "black");
    EXPECT_EQ(slide->CurrentFrame(), frame);
    slide->NextFrame();
    EXPECT_EQ(slide->GetFrame(), frame);  // built once
}

// YV12 takes a full luma plane plus two chroma planes halved in both directions and rounded up.
// For 720x576 that is 414720 + 2 * 360 * 288 = 622080; for 5x3 it is 15 + 2 * 3 * 2 = 27.
INSTANTIATE_TEST_SUITE_P(Sizes, SlideBlackFrame,
                         ::testing::Values(BlackCase{720, 576, 622080}, BlackCase{5, 3, 27},
                                           BlackCase{0, 576, 0}, BlackCase{720, 0, 0},
                                           BlackCase{-720, 576, 0}, BlackCase{720, -576, 0}));

// 100000 * 100000 luma bytes are 1e10 before any chroma, more than the 32-bit biSizeImage can
// hold. The failure is logged once for the two calls, and the slide then has no frame to show in a
// gap.
TEST(VideoSlideBlackFrame, ASizeThatOverflowsIsAnAllocationFailure)
{
    vt::Slide slide = vt::MakeSlide(vt::Format(100000, 100000, 25));
    EXPECT_EQ(slide->NextFrame(), -1);
    EXPECT_EQ(slide->GetFrame(), nullptr);
    EXPECT_EQ(fake::LogTexts(), Strings{"VideoSlide::Start allocate black frame failure[100000x100000]."});
}

TEST(VideoSlideClose, StopsSteppingAndDropsTheBlackFrame)
{
    fake::AddVideoFile(u"A", vt::File(25, 50, 16, 16));
    vt::Slide slide = vt::MakeSlide(vt::Format(16, 16, 25));
    // At 25 fps the clip covers frames 100 to 149, so frames 1 and 20 below both fall in the gap
    // before it.
    ASSERT_EQ(vt::Add(slide, u"A", vt::Source(4.0)), 1);
    EXPECT_EQ(slide->NextFrame(), 1);
    slide->Close();
    // A second Close must be harmless.
    slide->Close();
    EXPECT_EQ(slide->NextFrame(), -1);
    // Frame 1 lies in the gap, where the black frame would be shown; Close released it, and a
    // slide that had already started does not build it again.
    EXPECT_EQ(slide->GetFrame(), nullptr);
    // Seeking still moves, and shows the clip it lands in.
    EXPECT_EQ(slide->SeekTime(4.4, 1), 4.4);
    // 4.4 s * 25 = frame 110, which is 10 frames into the clip that starts at frame 100.
    EXPECT_EQ(slide->GetFrameIndex(), 110);
    EXPECT_EQ(Shown(slide->GetFrame()), "A#10");
    EXPECT_EQ(slide->SeekFrame(20, 1), 20);
    EXPECT_EQ(slide->GetFrame(), nullptr);
    // The decoder that showed frame 110 was handed back when the seek left the clip, so none is
    // alive although the slide still exists.
    EXPECT_EQ(fake::VideoDecoderTally().live, 0);
}

// Unlike a Close after the start, this one does not last: the next positioning call starts the
// slide and builds the black frame.
TEST(VideoSlideClose, BeforeTheStartIsUndoneByTheFirstPositioningCall)
{
    vt::Slide slide = vt::MakeSlide(vt::Format(16, 16, 25));
    slide->Close();
    EXPECT_EQ(slide->NextFrame(), -1);  // no frames: the timeline is empty
    EXPECT_EQ(Shown(slide->GetFrame()), "black");
}

} // namespace
