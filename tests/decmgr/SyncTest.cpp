// Sync within a file: both decoders count time from the file's start, its
// earliest stream, so what coincides in the source coincides in the decode.
#include "DecoderSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dmtest;

namespace {

// make_media.sh's beeps: 1 kHz at half scale; well above anything coding
// leaves in the silence before them.
constexpr int kBeepLevel = 4000;
constexpr int kAudioRate = 48000;

// The identity shown at every frame of the video stream, by stepping.
std::vector<int> SteppedIdentities(const std::string& file)
{
    VideoPtr decoder = OpenVideo(Media(file));
    if (!decoder)
        return {};
    std::vector<int> shown{FrameIdentity(decoder->GetFrame())};
    while (decoder->NextFrame() >= 0)
        shown.push_back(FrameIdentity(decoder->GetFrame()));
    return shown;
}

// The time of the first sample of the beep in the audio stream, or -1.
double BeepTime(const std::string& file)
{
    AudioPtr decoder = OpenAudio(Media(file));
    if (!decoder)
        return -1.0;
    return static_cast<double>(FirstLoud(ReadAll(*decoder), 2, kBeepLevel)) / kAudioRate;
}

struct SyncCase {
    const char* file;
    int flashFrame; // the source frame that coincides with the beep
};

class FlashAndBeep : public testing::TestWithParam<SyncCase> {};

// The flash shows at the first output frame at or after the beep: never
// before it, and less than one frame after.
TEST_P(FlashAndBeep, CoincideWithinOneFrame)
{
    const SyncCase& c = GetParam();
    const std::vector<int> shown = SteppedIdentities(c.file);
    ASSERT_FALSE(shown.empty());
    const auto flash = std::find(shown.begin(), shown.end(), c.flashFrame);
    ASSERT_NE(flash, shown.end());
    const double flashTime = (flash - shown.begin()) / 25.0;
    const double beepTime = BeepTime(c.file);
    ASSERT_GT(beepTime, 0.0);
    EXPECT_GE(flashTime, beepTime - 0.001) << c.file;
    EXPECT_LT(flashTime, beepTime + 1 / 25.0) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Files, FlashAndBeep,
                         testing::Values(SyncCase{"late_video.mp4", 10}, SyncCase{"late_audio.mp4", 35},
                                         SyncCase{"jitter_av.mkv", 23}, SyncCase{"sync.ts", 22}),
                         [](const testing::TestParamInfo<SyncCase>& p) {
                             std::string name = p.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// late_video.mp4: the audio from 0 s, its beep at 0.9 s; the video from
// 0.5 s, frame k at 0.5 + k / 25 s, so frame k is due at output frame
// k + 13 (12.5 rounded up), and the first frame stands before.
TEST(Sync, VideoStartingLateShowsItsFirstFrameUntilItBegins)
{
    VideoInfo info{};
    ASSERT_EQ(GetVideoFileInfo(Media("late_video.mp4").c_str(), &info, 0), 0);
    EXPECT_EQ(info.TotalFrames, 63); // 2.5 s from the file's start
    const std::vector<int> shown = SteppedIdentities("late_video.mp4");
    ASSERT_EQ(shown.size(), 63u);
    for (int n = 0; n < 63; ++n)
        ASSERT_EQ(shown[n], std::max(0, n - 13)) << n;
    VideoPtr decoder = OpenVideo(Media("late_video.mp4"));
    ASSERT_TRUE(decoder);
    for (int n : {40, 5, 13, 14, 62, 0, 27})
        EXPECT_EQ(decoder->SeekFrame(n, 1) >= 0 ? FrameIdentity(decoder->GetFrame()) : -2, shown[n]) << n;
    EXPECT_NEAR(BeepTime("late_video.mp4"), 0.9, 0.002);
}

// late_audio.mp4: the video from 0 s; the audio's first packet at 0.478 s
// (its coder's priming), its beep at 1.4 s. Before the audio begins there
// is digital silence, and seeking lands on the file's time too.
TEST(Sync, AudioStartingLateIsSilentUntilItBegins)
{
    AudioPtr decoder = OpenAudio(Media("late_audio.mp4"));
    ASSERT_TRUE(decoder);
    EXPECT_NEAR(decoder->GetAudioInfo()->Duration, 2.5, 0.001);
    const std::vector<std::int16_t> all = ReadAll(*decoder);
    const long lead = std::lround(0.478 * kAudioRate);
    EXPECT_TRUE(std::all_of(all.begin(), all.begin() + 2 * lead, [](std::int16_t s) { return s == 0; }));
    const long beep = FirstLoud(all, 2, kBeepLevel);
    EXPECT_NEAR(beep / static_cast<double>(kAudioRate), 1.4, 0.002);
    for (double t : {1.3, 0.2, 0.47, 2.0, 0.0}) {
        const long frame = std::lround(t * kAudioRate);
        EXPECT_DOUBLE_EQ(decoder->Seek(t), static_cast<double>(frame) / kAudioRate);
        std::vector<std::int16_t> got(9600);
        ASSERT_EQ(decoder->GetNextSamples(got.data(), 9600), 9600) << t;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + 2 * frame, [](std::int16_t a, std::int16_t b) {
            return std::abs(a - b) <= 8;
        })) << t;
    }
    const std::vector<int> shown = SteppedIdentities("late_audio.mp4");
    ASSERT_EQ(shown.size(), 50u); // the video's own length, from the file's start
    for (int n = 0; n < 50; ++n)
        ASSERT_EQ(shown[n], n) << n;
}

} // namespace
