// The whole library on real files: the slide library with the real decoder
// manager, log and processing library, driven through its exports as a
// host drives it.
#include "DecoderSupport.h"
#include "PictureSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace dmtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct AudioSlideCloser {
    void operator()(SDAudioDecoder* h) const { SDAudioDestroy(h); }
};
using AudioSlidePtr = std::unique_ptr<SDAudioDecoder, AudioSlideCloser>;
struct VideoSlideCloser {
    void operator()(SDVideoDecoder* h) const { SDVideoDestroy(h); }
};
using VideoSlidePtr = std::unique_ptr<SDVideoDecoder, VideoSlideCloser>;

struct AudioSource {
    const char* file;
    double start;
    double trimFrom;
    double trimTo;
    std::int32_t volume;
};

AudioSlidePtr MakeAudioSlide(std::int32_t rate, std::int32_t channels, const std::vector<AudioSource>& sources)
{
    const AudioOutputFormat format{rate, channels, 16, 0};
    AudioSlidePtr slide(SDAudioCreate(&format));
    for (const AudioSource& s : sources) {
        AudioSourceParams params{};
        params.dStart = s.start;
        params.dTrimFrom = s.trimFrom;
        params.dTrimTo = s.trimTo;
        params.Volum = s.volume;
        EXPECT_EQ(SDAddAudioSource(slide.get(), Media(s.file).c_str(), &params), 1) << s.file;
    }
    return slide;
}

std::vector<std::int16_t> ReadTimeline(SDAudioDecoder* slide)
{
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> block(4096);
    while (const std::int32_t n = SDGetNextSamples(slide, block.data(), 4096))
        all.insert(all.end(), block.begin(), block.begin() + n);
    return all;
}

// The tones of make_media.sh at source time t: 16384 sin(2 pi f t), with
// 440 Hz on the left and 660 Hz on the right.
double Tone(int channel, double t)
{
    return 16384.0 * std::sin(2.0 * kPi * (channel == 0 ? 440.0 : 660.0) * t);
}

// RMS distance, relative to the tone's amplitude, between the stereo
// output at 44100 Hz over [from, to) timeline seconds and the tones at
// source time t - shift. Coding and resampling leave 0.005 to 0.03; one
// sample of misplacement alone gives 0.07.
double ToneError(const std::vector<std::int16_t>& out, double from, double to, double shift)
{
    double sum = 0.0;
    int n = 0;
    for (long i = std::lround(from * 44100); i < std::lround(to * 44100); ++i) {
        for (int c = 0; c < 2; ++c) {
            const double d = out[2 * i + c] - Tone(c, i / 44100.0 - shift);
            sum += d * d;
            ++n;
        }
    }
    return std::sqrt(sum / n) / 16384.0;
}

TEST(Library, MixedAudioTimelineOfRealFiles)
{
    // Edges of converted clips are left out: interpolation needs a neighbour.
    constexpr double kEdge = 0.005;
    constexpr double kToneTolerance = 0.05;
    AudioSlidePtr slide = MakeAudioSlide(44100, 2, {
        {"tone.wav", 0.0, 0.0, 1.0, 100},  // at the output format
        {"tone.ogg", 1.0, 0.5, 1.5, 100},  // 48000 Hz, resampled
        {"tone.m4a", 2.0, 2.0, 3.0, 50},   // two halves of the same tone,
        {"tone.webm", 2.0, 2.0, 3.0, 50},  // mixed back into one
        {"tone.mp3", 3.5, 0.25, 0.75, 100}, // after half a second of silence
    });
    ASSERT_TRUE(slide);
    EXPECT_DOUBLE_EQ(SDGetAudioInfo(slide.get())->Duration, 4.0);
    const std::vector<std::int16_t> out = ReadTimeline(slide.get());
    ASSERT_EQ(out.size(), 2u * 4 * 44100);

    const std::vector<std::int16_t> wav = WavSamples(MediaUtf8("tone.wav"));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * 44100, wav.begin()));
    EXPECT_LT(ToneError(out, 1.0 + kEdge, 2.0 - kEdge, 0.5), kToneTolerance);
    EXPECT_LT(ToneError(out, 2.0 + kEdge, 3.0 - kEdge, 0.0), kToneTolerance);
    EXPECT_TRUE(std::all_of(out.begin() + 2 * 3 * 44100, out.begin() + 2 * 3 * 44100 + 44100,
                            [](std::int16_t s) { return s == 0; }));
    EXPECT_LT(ToneError(out, 3.5 + kEdge, 4.0 - kEdge, 3.25), kToneTolerance);
}

// Every source at the output rate: the slide's own resampler is not part
// of what this compares.
TEST(Library, AudioSeekMatchesContinuousReading)
{
    const std::vector<AudioSource> sources = {
        {"noise.wav", 0.0, 0.0, 0.0, 100},
        {"noise.flac", 1.0, 0.5, 2.5, 70},
        {"tone.ogg", 2.5, 1.0, 3.0, 100},
        {"tone.webm", 3.0, 0.0, 2.0, 100},
    };
    AudioSlidePtr continuous = MakeAudioSlide(48000, 2, sources);
    const std::vector<std::int16_t> all = ReadTimeline(continuous.get());
    ASSERT_EQ(all.size(), 2u * 5 * 48000);

    AudioSlidePtr slide = MakeAudioSlide(48000, 2, sources);
    std::vector<std::int16_t> block(4800);
    ASSERT_EQ(SDGetNextSamples(slide.get(), block.data(), 4800), 4800);
    for (double t : {3.3, 1.25, 0.1, 2.75, 4.5, 0.0, 2.9999, 1.0}) {
        const std::int64_t frame = static_cast<std::int64_t>(t * 48000 + 0.5);
        EXPECT_DOUBLE_EQ(SDSeek(slide.get(), t), frame / 48000.0);
        ASSERT_EQ(SDGetNextSamples(slide.get(), block.data(), 4800), 4800) << t;
        EXPECT_TRUE(std::equal(block.begin(), block.end(), all.begin() + 2 * frame)) << "seek to " << t;
    }
}

VideoSlidePtr MakeVideoSlide(double rate, const std::vector<std::pair<const char*, double>>& sources)
{
    VideoOutputFormat format{};
    format.Width = 64;
    format.Height = 48;
    format.FrameRate = rate;
    VideoSlidePtr slide(SDVideoCreate(&format));
    for (const auto& [file, start] : sources) {
        VideoSourceParams params{};
        params.dStart = start;
        EXPECT_EQ(SDAddVideoSource(slide.get(), Media(file).c_str(), &params), 1) << file;
    }
    return slide;
}

// The slide's black frame (luma 16, both chroma planes 128) reads as this
// identity; no test video has that many frames.
constexpr int kBlack = 14 * 25;

int Shown(VideoDecoder* slide)
{
    return FrameIdentity(slide->GetFrame());
}

// Frame n shows shown[n], both when stepping from frame 0 and after a seek
// to n (clips' first frames at their start frames, black in gaps); the
// seeks go back and forth across the whole timeline.
void ExpectSteppingAndSeeking(VideoDecoder* slide, const std::vector<int>& shown)
{
    ASSERT_EQ(slide->SeekFrame(0, 1), 0);
    EXPECT_EQ(Shown(slide), shown[0]);
    for (std::size_t n = 1; n < shown.size(); ++n) {
        slide->NextFrame();
        ASSERT_EQ(Shown(slide), shown[n]) << "stepping to " << n;
    }
    const int count = static_cast<int>(shown.size());
    for (int i = 0; i < count; ++i) {
        const int n = (i * 37) % count;
        EXPECT_EQ(slide->SeekFrame(n, 1), n);
        EXPECT_EQ(Shown(slide), shown[n]) << "seek to " << n;
    }
}

// vfr.mkv on a 50 fps grid: one frame every 1/25 s, then every 1/50 s.
int VfrFrame(int k)
{
    return k < 50 ? k / 2 : k - 25;
}

TEST(Library, VideoTimelineAt50FromA25AndAVariableRateSource)
{
    VideoSlidePtr handle = MakeVideoSlide(50.0, {{"frames25.mp4", 0.0}, {"vfr.mkv", 2.0}});
    ASSERT_TRUE(handle);
    VideoDecoder* slide = AsVideoDecoder(handle.get());
    ASSERT_EQ(slide->GetVideoInfo()->TotalFrames, 200);
    std::vector<int> shown;
    for (int n = 0; n < 100; ++n)
        shown.push_back(n / 2); // every 25 fps frame twice
    for (int k = 0; k < 100; ++k)
        shown.push_back(VfrFrame(k)); // the source's own timing
    ExpectSteppingAndSeeking(slide, shown);
}

TEST(Library, VideoTimelineAt25FromA50SourceWithAGap)
{
    VideoSlidePtr handle = MakeVideoSlide(25.0, {{"frames50.mkv", 0.0}, {"frames25.webm", 3.0}});
    ASSERT_TRUE(handle);
    VideoDecoder* slide = AsVideoDecoder(handle.get());
    ASSERT_EQ(slide->GetVideoInfo()->TotalFrames, 125);
    std::vector<int> shown;
    // A 50 fps source at 25 fps: output frame n at 0.04 n s shows source
    // frame 2n, which starts then, by stepping and by seeking alike.
    for (int n = 0; n < 50; ++n)
        shown.push_back(2 * n);
    for (int n = 50; n < 75; ++n)
        shown.push_back(kBlack);
    for (int k = 0; k < 50; ++k)
        shown.push_back(k);
    ExpectSteppingAndSeeking(slide, shown);
}

// Sources faster than a 25 fps output, against FFmpeg's own decode of them:
// output frame n is, pixel for pixel, the last frame the tool stamps at or
// before n / 25 s (1 ms tolerance), never a later one, by stepping and by
// seeking. Rounding to the nearest source frame showed 50 fps frame 2n - 1
// at frame n, and 30 fps frame 5 (0.167 s) at frame 4 (0.16 s).
TEST(Library, SourcesFasterThanTheOutputNeverShowAFrameFromTheFuture)
{
    if (!kFfmpegToolRuns)
        GTEST_SKIP() << "compared with the ffmpeg tool's decode, which runs where the tool does";
    const struct {
        const char* file;
        std::size_t sourceFrames;
        int total;
    } cases[] = {{"frames30.mp4", 94, 78}, {"frames2997.mp4", 94, 78}, {"frames50.mkv", 100, 50}};
    for (const auto& [file, sourceFrames, total] : cases) {
        SCOPED_TRACE(file);
        const std::vector<TimedPlanes> source = FfmpegFrames(MediaUtf8(file));
        ASSERT_EQ(source.size(), sourceFrames);
        VideoSlidePtr handle = MakeVideoSlide(25.0, {{file, 0.0}});
        ASSERT_TRUE(handle);
        VideoDecoder* slide = AsVideoDecoder(handle.get());
        ASSERT_EQ(slide->GetVideoInfo()->TotalFrames, total);

        std::vector<std::size_t> due;
        for (int n = 0; n < total; ++n) {
            std::size_t k = 0;
            while (k + 1 < source.size() && source[k + 1].seconds <= n / 25.0 + 0.001)
                ++k;
            due.push_back(k);
        }
        const auto expectDue = [&](int n, const char* how) {
            const Planes shown = PlanesOf(slide->GetFrame());
            const Planes& expected = source[due[n]].planes;
            EXPECT_TRUE(shown.y == expected.y && shown.u == expected.u && shown.v == expected.v)
                << how << " frame " << n << " (" << n / 25.0 << " s) shows source frame " << Shown(slide)
                << ", FFmpeg's frame at or before it is " << due[n] << " (" << source[due[n]].seconds << " s)";
        };
        ASSERT_EQ(slide->SeekFrame(0, 1), 0);
        expectDue(0, "stepping to");
        for (int n = 1; n < total; ++n) {
            ASSERT_EQ(slide->NextFrame(), n);
            expectDue(n, "stepping to");
        }
        for (int i = 0; i < total; ++i) {
            const int n = (i * 37) % total;
            ASSERT_EQ(slide->SeekFrame(n, 1), n);
            expectDue(n, "seeking to");
        }
    }
}

// jitter.mkv at its own nominal 25 fps: source frame k at 40 k +
// (13 k mod 37) ms; every output frame shows the last source frame due at
// or before its time (1 ms tolerance), never a later one.
TEST(Library, AVariableRateSourceNeverShowsAFrameBeforeItsTime)
{
    VideoSlidePtr handle = MakeVideoSlide(25.0, {{"jitter.mkv", 0.0}});
    ASSERT_TRUE(handle);
    VideoDecoder* slide = AsVideoDecoder(handle.get());
    ASSERT_EQ(slide->GetVideoInfo()->TotalFrames, 50);
    std::vector<int> expected;
    for (int n = 0; n < 50; ++n) {
        int k = 0;
        while (k + 1 < 50 && (40 * (k + 1) + (13 * (k + 1)) % 37) / 1000.0 <= n / 25.0 + 0.001)
            ++k;
        expected.push_back(k);
    }
    ExpectSteppingAndSeeking(slide, expected);
}

#ifndef _WIN32
// A FIFO as a source: the add answers at once, refusing it, instead of
// waiting for a writer in the description. (POSIX: Windows has no FIFO in
// the file system.)
TEST(Library, AFifoSourceIsRefusedAtOnce)
{
    const std::string fifo = MediaUtf8("library_fifo.mp4");
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto adds = std::async(std::launch::async, [] {
        const AudioOutputFormat audioFormat{48000, 2, 16, 0};
        AudioSlidePtr audio(SDAudioCreate(&audioFormat));
        VideoOutputFormat videoFormat{};
        videoFormat.Width = 64;
        videoFormat.Height = 48;
        videoFormat.FrameRate = 25.0;
        VideoSlidePtr video(SDVideoCreate(&videoFormat));
        const AudioSourceParams audioParams{};
        const VideoSourceParams videoParams{};
        return SDAddAudioSource(audio.get(), Media("library_fifo.mp4").c_str(), &audioParams) == 0
            && SDAddVideoSource(video.get(), Media("library_fifo.mp4").c_str(), &videoParams) == 0;
    });
    const bool answered = adds.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    while (adds.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); // releases a blocked open
        if (writer >= 0)
            close(writer);
    }
    EXPECT_TRUE(answered);
    EXPECT_TRUE(adds.get());
    std::filesystem::remove(fifo);
}
#endif

// late_video.mp4 on both tracks: the video starts 0.5 s after the audio
// in the file, and so it does on the timeline: frame 10 and the beep at
// 0.9 s, within a frame; before the video starts, its first frame.
TEST(Library, AVideoStartingLateStaysInSyncWithItsAudio)
{
    VideoSlidePtr handle = MakeVideoSlide(25.0, {{"late_video.mp4", 0.0}});
    ASSERT_TRUE(handle);
    VideoDecoder* slide = AsVideoDecoder(handle.get());
    ASSERT_EQ(slide->GetVideoInfo()->TotalFrames, 63);
    std::vector<int> expected;
    for (int n = 0; n < 63; ++n)
        expected.push_back(std::max(0, n - 13));
    ExpectSteppingAndSeeking(slide, expected);

    AudioSlidePtr audio = MakeAudioSlide(48000, 2, {{"late_video.mp4", 0.0, 0.0, 0.0, 100}});
    ASSERT_TRUE(audio);
    const long beep = FirstLoud(ReadTimeline(audio.get()), 2, 4000);
    EXPECT_NEAR(beep / 48000.0, 0.9, 0.002);
    const double flash = (std::find(expected.begin(), expected.end(), 10) - expected.begin()) / 25.0;
    EXPECT_GE(flash, beep / 48000.0);
    EXPECT_LT(flash, beep / 48000.0 + 1 / 25.0);
}

} // namespace
