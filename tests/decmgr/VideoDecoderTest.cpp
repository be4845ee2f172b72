// The video decoders of the manager, driven directly.
#include "DecoderSupport.h"
#include "PictureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace dmtest;

namespace {

// One file and what opening it must report. Each row of the table lasts two seconds (50 frames at
// 25 fps, 100 at 50), and frames is also the count that stepping has to reach exactly.
struct VideoCase {
    const char* file;
    double rate;
    std::int32_t frames;
};

// The seek test scales its targets from a 25 fps grid, so a new row needs a rate that is a whole
// multiple of 25 and at least two seconds of frames.
const VideoCase kVideoFiles[] = {
    {"frames25.mp4", 25.0, 50},  {"frames25.mkv", 25.0, 50},  {"frames50.mkv", 50.0, 100},
    {"frames25.webm", 25.0, 50}, {"frames25.avi", 25.0, 50},
};

class VideoFiles : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoFiles, InfoDescribesTheStream)
{
    const VideoCase& c = GetParam();
    VideoInfo info{};
    ASSERT_EQ(GetVideoFileInfo(Media(c.file).c_str(), &info, 0), 0);
    EXPECT_EQ(info.Width, 64);
    EXPECT_EQ(info.Height, 48);
    EXPECT_DOUBLE_EQ(info.FrameRate, c.rate);
    EXPECT_EQ(info.TotalFrames, c.frames);
    // No flag means that TotalFrames is a real count; the raw H.264 stream further down gets
    // SD_CAPS_NO_LENGTH instead.
    EXPECT_EQ(info.CapsFlag, 0);
    EXPECT_EQ(info.Reserved1, 0);
    EXPECT_EQ(info.Extra1, 0);
}

TEST_P(VideoFiles, SteppingShowsEveryFrameThenStops)
{
    const VideoCase& c = GetParam();
    VideoPtr decoder = OpenVideo(Media(c.file));
    ASSERT_TRUE(decoder);
    // An opened decoder already stands on frame 0, so the loop below begins with 1 and the first
    // NextFrame must return 1.
    EXPECT_EQ(decoder->GetFrameIndex(), 0);
    EXPECT_EQ(FrameIdentity(decoder->GetFrame()), 0);
    for (int n = 1; n < c.frames; ++n) {
        ASSERT_EQ(decoder->NextFrame(), n);
        ASSERT_EQ(FrameIdentity(decoder->GetFrame()), n) << n;
    }
    // Kept to show that a step past the end changes nothing: the index stays on the last frame and
    // both getters still return this same header.
    const SDBitmapInfoHeader* last = decoder->GetFrame();
    EXPECT_EQ(decoder->NextFrame(), -1);
    EXPECT_EQ(decoder->GetFrameIndex(), c.frames - 1);
    EXPECT_EQ(decoder->GetFrame(), last);
    EXPECT_EQ(decoder->CurrentFrame(), last);
}

TEST_P(VideoFiles, SeeksLandOnTheFrameSteppingShows)
{
    const VideoCase& c = GetParam();
    VideoPtr decoder = OpenVideo(Media(c.file));
    ASSERT_TRUE(decoder);
    // Targets are written for 25 fps and doubled for 50: 37 becomes 74, and 49 becomes 98 of 100
    // frames.
    const int scale = static_cast<int>(c.rate / 25.0);
    // Mixes long jumps both ways with the first and last frames at 25 fps; 12 comes twice in a row
    // to cover a seek to the frame already shown.
    const int targets[] = {37, 3, 49, 12, 12, 25, 0, 48, 13, 36, 24};
    for (int base : targets) {
        const int n = base * scale;
        ASSERT_EQ(decoder->SeekFrame(n, 1), n);
        EXPECT_EQ(decoder->GetFrameIndex(), n);
        EXPECT_EQ(FrameIdentity(decoder->GetFrame()), n) << c.file << " frame " << n;
    }
    // 1.002 s is 25.05 frames at 25 fps and 50.1 at 50, so the seek lands on frame 25 or 50. The
    // value returned is that frame's own time, 1.0, and not the time asked for.
    EXPECT_DOUBLE_EQ(decoder->SeekTime(1.002, 1), 25 * scale / c.rate);
    EXPECT_EQ(FrameIdentity(decoder->GetFrame()), 25 * scale);
    EXPECT_DOUBLE_EQ(decoder->SeekTime(-2.0, 1), 0.0);
    EXPECT_EQ(FrameIdentity(decoder->GetFrame()), 0);
    // An index out of range is clamped to the nearest end and the clamped index returned, so
    // 100000 gives 49 or 99.
    EXPECT_EQ(decoder->SeekFrame(100000, 1), c.frames - 1);
    EXPECT_EQ(decoder->SeekFrame(-5, 1), 0);
    // The product of 1e300 and the rate fits no integer type, so the limit has to be applied
    // before the conversion. The last frame's time is 1.96 s at 25 fps and 1.98 s at 50.
    EXPECT_DOUBLE_EQ(decoder->SeekTime(1e300, 1), (c.frames - 1) / c.rate);
    // NaN compares false with everything, so a plain range check lets it through; it has to end up
    // at frame 0.
    EXPECT_DOUBLE_EQ(decoder->SeekTime(std::numeric_limits<double>::quiet_NaN(), 1), 0.0);
    EXPECT_EQ(FrameIdentity(decoder->GetFrame()), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoFiles, testing::ValuesIn(kVideoFiles),
                         [](const testing::TestParamInfo<VideoCase>& p) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names. The extension stays because four files share the stem
                             // frames25 and the names must differ.
                             std::string name = p.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(VideoDecoder, FrameIsAHeaderAndPackedYv12)
{
    VideoPtr decoder = OpenVideo(Media("frames25.mp4"));
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->SeekFrame(31, 1), 31);
    const SDBitmapInfoHeader* frame = decoder->GetFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->biSize, 40u);
    EXPECT_EQ(frame->biWidth, 64);
    EXPECT_EQ(frame->biHeight, 48);
    EXPECT_EQ(frame->biPlanes, 1);
    // Eight bits of luma for each pixel, plus two chroma planes at a quarter of the resolution,
    // two bits each.
    EXPECT_EQ(frame->biBitCount, 12);
    EXPECT_EQ(frame->biCompression, SD_FOURCC_YV12);
    // 3072 + 2 * 768 = 4608 bytes, with no padding at the end of a row; the plane pointers below
    // depend on that.
    EXPECT_EQ(frame->biSizeImage, 64u * 48 + 2 * 32 * 24);
    EXPECT_EQ(frame->biXPelsPerMeter, 0);
    EXPECT_EQ(frame->biClrImportant, 0u);
    // Frame 31: luma 16 + 8 * 6 = 64, Cb 16 + 8 * 1 = 24, Cr 128; V comes
    // before U.
    const std::uint8_t* y = SDFramePixels(frame);
    const std::uint8_t* v = y + 64 * 48;
    const std::uint8_t* u = v + 32 * 24;
    EXPECT_TRUE(std::all_of(y, v, [](std::uint8_t p) { return p == 64; }));
    EXPECT_TRUE(std::all_of(v, u, [](std::uint8_t p) { return p == 128; }));
    EXPECT_TRUE(std::all_of(u, u + 32 * 24, [](std::uint8_t p) { return p == 24; }));
}

TEST(VideoDecoder, OddSizesAndOtherPixelFormatsArriveAsYv12)
{
    VideoPtr decoder = OpenVideo(Media("odd444.mkv"));
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->SeekFrame(27, 1), 27);
    const SDBitmapInfoHeader* frame = decoder->GetFrame();
    ASSERT_NE(frame, nullptr);
    // Odd dimensions are kept, and the chroma halves are rounded up: 65 gives 33 and 49 gives 25.
    // Rounding down would lose the last column and row of colour.
    EXPECT_EQ(frame->biWidth, 65);
    EXPECT_EQ(frame->biHeight, 49);
    // Chroma planes of 33 x 25.
    EXPECT_EQ(frame->biSizeImage, 65u * 49 + 2 * 33 * 25);
    EXPECT_EQ(FrameIdentity(frame), 27);
    // Steps over the luma and the V plane. The byte read next is at offset 4834 of 4835, the last
    // of the picture, so a conversion that stops short of the odd edge shows up here.
    const std::uint8_t* u = SDFramePixels(frame) + 65 * 49 + 33 * 25;
    EXPECT_EQ(u[33 * 25 - 1], 24); // the last U byte: Cb of frame 27
}

// vfr.mkv: source frames 0-24 one every 1/25 s, then 25-74 one every 1/50 s,
// on a nominal 50 fps grid.
int VfrSourceFrame(int n)
{
    // For the first second each source frame fills two grid frames, so 48 and 49 both give 24;
    // from 50 on it is one to one, 50 giving 25 and 99 giving 74.
    return n < 50 ? n / 2 : n - 25;
}

TEST(VideoDecoder, VariableRateIsMappedOntoTheNominalRate)
{
    VideoInfo info{};
    ASSERT_EQ(GetVideoFileInfo(Media("vfr.mkv").c_str(), &info, 0), 0);
    ASSERT_DOUBLE_EQ(info.FrameRate, 50.0);
    ASSERT_EQ(info.TotalFrames, 100);
    VideoPtr decoder = OpenVideo(Media("vfr.mkv"));
    ASSERT_TRUE(decoder);
    for (int n = 1; n < 100; ++n) {
        ASSERT_EQ(decoder->NextFrame(), n);
        ASSERT_EQ(FrameIdentity(decoder->GetFrame()), VfrSourceFrame(n)) << n;
    }
    EXPECT_EQ(decoder->NextFrame(), -1);
    // 50 and 49 lie on either side of the rate change, while 31 and 30 must both show source frame
    // 15.
    for (int n : {77, 13, 50, 49, 0, 99, 31, 30}) {
        ASSERT_EQ(decoder->SeekFrame(n, 1), n);
        EXPECT_EQ(FrameIdentity(decoder->GetFrame()), VfrSourceFrame(n)) << n;
    }
}

// jitter.mkv: source frame k at 40 k + (13 k mod 37) ms, off the 25 fps
// grid by up to 36 ms. Frame n shows the last source frame at or before
// n / FrameRate, with the 1 ms tolerance: never one from the future.
double JitterTime(int k)
{
    // Frames 1, 2 and 3 fall at 53, 106 and 122 ms. From one frame to the next the time grows by
    // 53 or 16 ms, so it never runs backwards.
    return (40 * k + (13 * k) % 37) / 1000.0;
}

int JitterFrameAt(double t)
{
    int k = 0;
    // Stopping at the first later frame is enough because the times only rise. At t = 0.12 frame
    // 3, due at 122 ms, misses the limit of 121 ms, so the answer is 2.
    while (k + 1 < 50 && JitterTime(k + 1) <= t + 0.001)
        ++k;
    return k;
}

TEST(VideoDecoder, VariableRateNeverShowsAFrameBeforeItsTime)
{
    VideoPtr decoder = OpenVideo(Media("jitter.mkv"));
    ASSERT_TRUE(decoder);
    const VideoInfo info = *decoder->GetVideoInfo();
    ASSERT_DOUBLE_EQ(info.FrameRate, 25.0);
    ASSERT_EQ(info.TotalFrames, 50); // 2.008 s
    std::vector<int> shown{FrameIdentity(decoder->GetFrame())};
    while (decoder->NextFrame() >= 0)
        shown.push_back(FrameIdentity(decoder->GetFrame()));
    ASSERT_EQ(shown.size(), 50u);
    int repeated = 0;
    for (int n = 0; n < 50; ++n) {
        EXPECT_EQ(shown[n], JitterFrameAt(n / 25.0)) << n;
        // Tests the rule on the timestamps themselves, without relying on JitterFrameAt.
        EXPECT_LE(JitterTime(shown[n]), n / 25.0 + 0.001) << n;
        repeated += n > 0 && shown[n] == shown[n - 1];
    }
    // Grid frame 1, at 40 ms, is the first such case: source frame 1 comes at 53 ms, so frame 0 is
    // shown again.
    EXPECT_GT(repeated, 0); // some grid frames have no new source frame
    for (int n : {37, 3, 49, 12, 26, 0, 44, 30}) {
        ASSERT_EQ(decoder->SeekFrame(n, 1), n);
        EXPECT_EQ(FrameIdentity(decoder->GetFrame()), shown[n]) << n;
    }
}

TEST(VideoDecoder, SourceWithoutLengthIsFlaggedAndEndsWithItsLastFrame)
{
    VideoInfo info{};
    ASSERT_EQ(GetVideoFileInfo(Media("frames25.h264").c_str(), &info, 0), 0);
    EXPECT_EQ(info.CapsFlag, SD_CAPS_NO_LENGTH);
    // Ten hours at 25 fps, reported in place of a length the stream does not state; the stream
    // really holds 50 frames.
    EXPECT_EQ(info.TotalFrames, 36000 * 25);
    VideoPtr decoder = OpenVideo(Media("frames25.h264"));
    ASSERT_TRUE(decoder);
    for (int n = 1; n < 50; ++n) {
        ASSERT_EQ(decoder->NextFrame(), n);
        ASSERT_EQ(FrameIdentity(decoder->GetFrame()), n);
    }
    EXPECT_EQ(decoder->NextFrame(), -1);
    EXPECT_EQ(decoder->SeekFrame(7, 1), 7);
    EXPECT_EQ(FrameIdentity(decoder->GetFrame()), 7);
    // 1000 is well inside the reported total, so clamping to TotalFrames cannot catch it; the seek
    // has to find the real end and settle on frame 49.
    EXPECT_EQ(decoder->SeekFrame(1000, 1), 49);
    EXPECT_EQ(FrameIdentity(decoder->GetFrame()), 49);
}

// Matroska states the file's length, not the stream's: a video that ends
// before the audio beside it keeps its own length there, as in MP4.
TEST(VideoDecoder, VideoEndingBeforeItsAudioHasItsOwnLength)
{
    if (!kFfmpegToolRuns) {
        GTEST_SKIP() << "needs the ffmpeg tool";
    }
    // Audio without priming, so that both streams start at 0.
    struct Case {
        const char* file;
        const char* audio;
    };
    for (const Case& c : {Case{"short_video.mkv", "pcm_s16le"}, Case{"short_video.mp4", "alac"}}) {
        const char* file = c.file;
        const std::string path = WorkFile(file);
        // Two seconds of video make 50 frames; taking the length from the 2.5 s of audio would
        // give about 62.
        ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=25:d=2 -f lavfi -i sine=d=2.5 -pix_fmt yuv420p "
                           "-c:v libx264 -c:a " + std::string(c.audio) + " '" + path + "'"));
        // Widened byte by byte, which keeps the path intact as long as it is ASCII.
        const std::u16string wide(path.begin(), path.end());
        VideoInfo info{};
        ASSERT_EQ(GetVideoFileInfo(wide.c_str(), &info, 0), 0) << file;
        EXPECT_EQ(info.TotalFrames, 50) << file;
        VideoPtr decoder = OpenVideo(wide);
        ASSERT_TRUE(decoder) << file;
        // Counts the frame that is current on opening, before any step.
        int frames = 1;
        while (decoder->NextFrame() >= 0)
            ++frames;
        EXPECT_EQ(frames, 50) << file;
    }
}

TEST(VideoDecoder, SingleThreadedModeDecodesTheSameFrames)
{
    VideoPtr decoder = OpenVideo(Media("frames25.mkv"), 0, 1);
    ASSERT_TRUE(decoder);
    for (int n = 1; n < 50; ++n) {
        ASSERT_EQ(decoder->NextFrame(), n);
        ASSERT_EQ(FrameIdentity(decoder->GetFrame()), n);
    }
}

TEST(VideoDecoder, SteadySteppingReusesOneFrameBuffer)
{
    VideoPtr decoder = OpenVideo(Media("frames25.mp4"));
    ASSERT_TRUE(decoder);
    const SDBitmapInfoHeader* first = decoder->GetFrame();
    for (int n = 1; n < 50; ++n) {
        decoder->NextFrame();
        // The address stays the same while the picture behind it changes, so a caller that wants
        // to keep a frame has to copy it before stepping on.
        ASSERT_EQ(decoder->GetFrame(), first);
    }
}

TEST(VideoDecoder, AfterCloseNothingMoves)
{
    VideoPtr decoder = OpenVideo(Media("frames25.mp4"));
    ASSERT_TRUE(decoder);
    decoder->Close();
    EXPECT_EQ(decoder->GetFrame(), nullptr);
    EXPECT_EQ(decoder->NextFrame(), -1);
    EXPECT_EQ(decoder->SeekFrame(3, 1), -1);
    // A closed decoder answers 0.0 here, the same value as a seek to the start, whereas the frame
    // calls answer -1.
    EXPECT_EQ(decoder->SeekTime(1.0, 1), 0.0);
    // The stream's description outlives Close; only the picture is gone.
    EXPECT_EQ(decoder->GetVideoInfo()->TotalFrames, 50);
    EXPECT_EQ(decoder->Control(1, 2, 3), 0);
}

TEST(VideoDecoder, TrackSelectsAmongTheVideoStreams)
{
    VideoPtr first = OpenVideo(Media("two_videos.mkv"), 0);
    VideoPtr second = OpenVideo(Media("two_videos.mkv"), 1);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(first->GetVideoInfo()->FrameRate, 25.0);
    EXPECT_DOUBLE_EQ(second->GetVideoInfo()->FrameRate, 50.0);
    // Tracks count from zero among the video streams, so with two of them index 2 must fail to
    // open.
    EXPECT_FALSE(OpenVideo(Media("two_videos.mkv"), 2));
    EXPECT_FALSE(OpenVideo(Media("tone.mp3"))); // audio only
}

TEST(VideoDecoder, CoverArtIsNotAVideo)
{
    VideoInfo video{};
    // FFmpeg exposes an attached picture as a video stream, so it has to be passed over on
    // purpose; the same file must still open as audio.
    EXPECT_NE(GetVideoFileInfo(Media("cover.mp3").c_str(), &video, 0), 0);
    AudioInfo audio{};
    EXPECT_EQ(GetAudioFileInfo(Media("cover.mp3").c_str(), &audio, 0), 0);
    EXPECT_EQ(audio.SampleRate, 44100);
}

} // namespace
