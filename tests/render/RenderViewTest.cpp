// slide-render's two views of a timeline: the --sheet picture, read back
// pixel by pixel, and the --play window under Xvfb, its picture read back
// from the window and its sound from SDL's disk audio driver.
#include "MediaTools.h"
#include "Sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include <unistd.h>

namespace {

using rt::Quote;

// An RGB24 picture decoded by the ffmpeg tool.
struct RgbPicture {
    int width = 0, height = 0;
    std::string bytes;

    const unsigned char* At(int x, int y) const
    {
        return reinterpret_cast<const unsigned char*>(bytes.data()) + (static_cast<std::size_t>(y) * width + x) * 3;
    }
    // The mean luma (BT.601, limited range) of a box.
    double MeanLuma(int x0, int y0, int w, int h) const
    {
        double sum = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const unsigned char* p = At(x, y);
                sum += 16.0 + (65.481 * p[0] + 128.553 * p[1] + 24.966 * p[2]) / 255.0;
            }
        return sum / (static_cast<double>(w) * h);
    }
    bool Dark(int x, int y) const
    {
        const unsigned char* p = At(x, y);
        return p[0] + p[1] + p[2] < 400;
    }
};

RgbPicture ReadPng(const std::filesystem::path& png)
{
    RgbPicture picture;
    const nlohmann::json probe = rt::Probe(png);
    picture.width = probe["streams"][0]["width"];
    picture.height = probe["streams"][0]["height"];
    const auto raw = png.string() + ".rgb";
    if (rt::Ffmpeg("-i " + Quote(png) + " -f rawvideo -pix_fmt rgb24 " + Quote(raw)))
        picture.bytes = rt::ReadBytes(raw);
    EXPECT_EQ(picture.bytes.size(), static_cast<std::size_t>(picture.width) * picture.height * 3);
    return picture;
}

// The sheet of rt::kTwoClipTimeline.
class SheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = rt::TestFolder();
        ASSERT_TRUE(rt::MakeTwoClipTimeline(dir_));
    }

    std::filesystem::path dir_;
};

// The luma the slide shows at t when seeking, as --frame does: frame
// trunc(25 t + 0.5), black in the gap between the clips.
double LumaAt(double t)
{
    const int n = static_cast<int>(25.0 * t + 0.5);
    return n < 20 ? 20 + 8 * n : n < 25 ? 16 : 30 + 8 * (n - 25);
}

TEST_F(SheetTest, ThumbnailsHoldTheFramesAndTheWaveformTheEnvelope)
{
    const auto png = dir_ / "sheet.png";
    const rt::CommandResult r = rt::Run(rt::Tool(Quote(dir_ / "timeline.json") + " --sheet " + Quote(png)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const render::SheetLayout layout = render::LayOutSheet(64, 48, 45, 25.0, 4, 1.8, true);
    const RgbPicture sheet = ReadPng(png);
    ASSERT_EQ(sheet.width, layout.width);
    ASSERT_EQ(sheet.height, layout.height);
    ASSERT_FALSE(sheet.bytes.empty());

    ASSERT_EQ(layout.thumbnails.size(), 8u);
    for (std::size_t i = 0; i < layout.thumbnails.size(); ++i) {
        const render::SheetBox& b = layout.thumbnails[i];
        const double t = layout.thumbnailTimes[i];
        SCOPED_TRACE("thumbnail at " + std::to_string(t));
        EXPECT_NEAR(t, 1.8 * i / 8, 1e-9);
        EXPECT_NEAR(sheet.MeanLuma(b.x + 2, b.y + 2, b.width - 4, b.height - 4), LumaAt(t), 2.0);
        // The label under it: some ink.
        int ink = 0;
        for (int y = b.y + b.height; y < b.y + b.height + 18; ++y)
            for (int x = b.x; x < b.x + 120; ++x)
                ink += sheet.Dark(x, y) ? 1 : 0;
        EXPECT_GT(ink, 40);
    }

    // The envelope: the tone's amplitude 0.5 reaches half way to the edge,
    // the second tone a quarter, silence is the middle row alone, and past
    // the audio's end (1.5 s) nothing is drawn.
    const render::SheetBox& w = layout.waveform;
    const int middle = w.y + w.height / 2;
    const double half = w.height / 2.0;
    auto extent = [&](int column, int& top, int& bottom) {
        top = w.y + w.height;
        bottom = w.y - 1;
        for (int y = w.y; y < w.y + w.height; ++y)
            if (sheet.Dark(w.x + column, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    };
    struct Span {
        double from, to, amplitude;   // amplitude < 0: nothing drawn
    };
    for (const Span& s : {Span{0.05, 0.45, 0.5}, Span{0.6, 0.9, 0.0}, Span{1.1, 1.4, 0.25}, Span{1.55, 1.75, -1}}) {
        for (int c = static_cast<int>(s.from / 1.8 * w.width); c < static_cast<int>(s.to / 1.8 * w.width); ++c) {
            SCOPED_TRACE("column " + std::to_string(c));
            int top = 0, bottom = 0;
            extent(c, top, bottom);
            if (s.amplitude < 0) {
                EXPECT_GT(top, bottom);
                continue;
            }
            EXPECT_NEAR(top, middle - s.amplitude * half, 1.0);
            EXPECT_NEAR(bottom, middle + s.amplitude * half, 1.0);
        }
    }

    // The bars: video clips first, then audio, each from its start to its
    // end on the axis.
    struct Bar {
        double start, end;
    };
    const Bar bars[] = {{0.0, 0.8}, {1.0, 1.8}, {0.0, 0.5}, {1.0, 1.5}};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE("bar " + std::to_string(row));
        const int y = layout.bars.y + 4 + row * 22 + 1;
        auto coloured = [&](double t) {
            const unsigned char* p = sheet.At(layout.bars.x + static_cast<int>(t / 1.8 * layout.bars.width), y);
            return std::abs(p[0] - p[2]) > 50;
        };
        EXPECT_TRUE(coloured(bars[row].start + 0.01));
        EXPECT_TRUE(coloured(bars[row].end - 0.01));
        if (bars[row].end < 1.75) {
            EXPECT_FALSE(coloured(bars[row].end + 0.02));
        }
        if (bars[row].start > 0.05) {
            EXPECT_FALSE(coloured(bars[row].start - 0.02));
        }
    }
}

TEST_F(SheetTest, AnAudioTimelineHasBarsAndAWaveformOnly)
{
    rt::WriteText(dir_ / "timeline.json", R"({"audio": {"sources": [{"path": "media/tone.wav"}]}})");
    const auto png = dir_ / "sheet.png";
    const rt::CommandResult r = rt::Run(rt::Tool(Quote(dir_ / "timeline.json") + " --sheet " + Quote(png)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const render::SheetLayout layout = render::LayOutSheet(0, 0, 0, 1.0, 1, 0.5, true);
    EXPECT_TRUE(layout.thumbnails.empty());
    const RgbPicture sheet = ReadPng(png);
    EXPECT_EQ(sheet.height, layout.height);
}

// The --play window under Xvfb. Video 320x240 at 10 fps, 8 s, Y = 16 + 2n;
// audio 48 kHz stereo, a 440 Hz tone whose amplitude steps up every second.
constexpr const char* kPlayTimeline = R"({
  "audio": {"SampleRate": 48000, "Channels": 2, "sources": [{"path": "media/steps.wav"}]},
  "video": {"Width": 320, "Height": 240, "FrameRate": 10, "sources": [{"path": "media/count.mkv"}]}
})";

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (rt::Run("command -v xvfb-run").exitCode != 0)
            GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps.sh installs it)";
        dir_ = rt::TestFolder();
        std::filesystem::create_directories(dir_ / "media");
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i \"color=c=black:s=320x240:r=10:d=8,format=yuv420p,"
                               "geq=lum='16+2*N':cb=128:cr=128\" -c:v ffv1 " + Quote(dir_ / "media/count.mkv")));
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i \"aevalsrc=(0.1+0.1*floor(t))*sin(2*PI*440*t)|"
                               "(0.1+0.1*floor(t))*sin(2*PI*440*t):s=48000:d=8\" -c:a pcm_s16le " +
                               Quote(dir_ / "media/steps.wav")));
        rt::WriteText(dir_ / "timeline.json", kPlayTimeline);
    }

    // Plays the timeline with script, the sound going to audio.raw through
    // SDL's disk driver. Bounded: the script ends with quit, and timeout
    // ends a run that does not. X11 and D-Bus keep allocations to the end
    // of the process, which LeakSanitizer would report as the tool's.
    // xvfb-run -a can lose the race for a free display to another run
    // starting at the same moment; that run is tried again.
    rt::CommandResult Play(const std::string& script, const std::string& audioDriver = "disk")
    {
        rt::CommandResult r;
        for (int attempt = 0; attempt < 3; ++attempt) {
            r = rt::Run("cd " + Quote(dir_) + " && ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=" + audioDriver + " " +
                        "SDL_DISKAUDIOFILE=audio.raw timeout 120 " + XvfbRun("-screen 0 640x480x24") + " " +
                        rt::Tool("timeline.json --play --play-script " + Quote(script)));
            if (r.err.find("Xvfb failed to start") == std::string::npos)
                break;
        }
        return r;
    }

    // xvfb-run with the X authority file in the test's folder: without one
    // it makes a temporary folder of its own, and when removing that fails
    // under parallel runs it exits 5 after the tool has succeeded. Each
    // process starts looking for a free display at a number of its own, so
    // parallel runs seldom meet on one.
    std::string XvfbRun(const std::string& serverArgs) const
    {
        const int firstDisplay = 100 + static_cast<int>(getpid() % 400);
        return "xvfb-run -a -n " + std::to_string(firstDisplay) + " -f " + Quote(dir_ / "Xauthority") + " -s '" +
               serverArgs + "'";
    }

    // The position the tool reports for a shot.
    static double ShotTime(const std::string& err, const std::string& file)
    {
        const std::regex line("slide-render: " + file + " shows ([0-9.]+) s");
        std::smatch m;
        return std::regex_search(err, m, line) ? std::stod(m[1]) : -1.0;
    }

    std::filesystem::path dir_;
};

TEST_F(PlayTest, TheWindowShowsTheFrameSeekedTo)
{
    // Paused, back to 0 and 5 s on: exactly 5 s, frame 50.
    const rt::CommandResult r = Play("space left right shot:seek.png quit");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_DOUBLE_EQ(ShotTime(r.err, "seek.png"), 5.0) << r.err;
    const RgbPicture shot = ReadPng(dir_ / "seek.png");
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240 + 28);
    EXPECT_NEAR(shot.MeanLuma(0, 0, 320, 240), 16 + 2 * 50, 1.5);

    // The same picture as --frame 5.
    const rt::CommandResult frame =
        rt::Run(rt::Tool(Quote(dir_ / "timeline.json") + " --frame 5 " + Quote(dir_ / "frame.png")));
    ASSERT_EQ(frame.exitCode, 0) << frame.err;
    const RgbPicture still = ReadPng(dir_ / "frame.png");
    double difference = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            for (int c = 0; c < 3; ++c)
                difference += std::abs(shot.At(x, y)[c] - still.At(x, y)[c]);
    EXPECT_LT(difference / (320.0 * 240 * 3), 1.5);

    // The position is written under the picture.
    int ink = 0;
    for (int y = 240; y < 268; ++y)
        for (int x = 0; x < 160; ++x)
            ink += shot.At(x, y)[0] > 128 ? 1 : 0;
    EXPECT_GT(ink, 60);
}

TEST_F(PlayTest, ThePictureFollowsTheSoundWhilePlaying)
{
    const rt::CommandResult r = Play("wait:2.5 shot:playing.png quit");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const double t = ShotTime(r.err, "playing.png");
    ASSERT_GE(t, 2.5) << r.err;
    const RgbPicture shot = ReadPng(dir_ / "playing.png");
    // The frame of the position, give or take the one frame a redraw may
    // lag behind the clock.
    const double luma = shot.MeanLuma(0, 0, 320, 240);
    const int frame = static_cast<int>(t * 10);
    EXPECT_GE(luma, 16 + 2 * (frame - 1) - 1.0) << t;
    EXPECT_LE(luma, 16 + 2 * frame + 1.0) << t;
}

TEST_F(PlayTest, TheSoundIsTheSlidesSamplesAndASeekGoesOnFromItsTarget)
{
    // The reference: the same timeline rendered as WAV.
    const rt::CommandResult wav = rt::Run(rt::Tool("-q " + Quote(dir_ / "timeline.json") + " " + Quote(dir_ / "ref.wav")));
    ASSERT_EQ(wav.exitCode, 0) << wav.err;
    const std::vector<std::int16_t> reference = rt::DecodeAudio(dir_ / "ref.wav", 48000, 2);
    ASSERT_EQ(reference.size(), 8u * 48000 * 2);

    // Half a second of play, a pause, a seek to 5 s, half a second more.
    const rt::CommandResult r = Play("wait:0.5 space left right space wait:5.5 quit");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string raw = rt::ReadBytes(dir_ / "audio.raw");
    std::vector<std::int16_t> played(raw.size() / 2);
    std::memcpy(played.data(), raw.data(), played.size() * 2);

    // From the start, sample for sample, after the silence SDL writes while
    // the device is still paused.
    const std::size_t head = 48000;   // 0.5 s of stereo samples
    const auto start = std::search(played.begin(), played.end(), reference.begin(), reference.begin() + 256);
    ASSERT_NE(start, played.end()) << "the timeline's first samples were not played";
    EXPECT_TRUE(std::all_of(played.begin(), start, [](std::int16_t v) { return v == 0; }));
    ASSERT_GE(static_cast<std::size_t>(played.end() - start), head);
    EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + head, start));

    // After the seek, the slide's samples from 5 s on: 0.4 s of them, found
    // after the first part.
    const auto from5 = reference.begin() + 5 * 48000 * 2;
    const std::size_t span = 38400;
    const auto found = std::search(start + head, played.end(), from5, from5 + 256);
    ASSERT_NE(found, played.end()) << "the samples at 5 s were not played";
    ASSERT_GE(static_cast<std::size_t>(played.end() - found), span);
    EXPECT_TRUE(std::equal(from5, from5 + span, found));
    // And nothing of the 4 s skipped (its amplitude, 0.5, never appears).
    const auto skipped = reference.begin() + 4 * 48000 * 2;
    EXPECT_EQ(std::search(played.begin(), played.end(), skipped + 1000, skipped + 1256), played.end());
}

TEST_F(PlayTest, WithoutSoundTheVideoPlaysAlone)
{
    const rt::CommandResult r = Play("wait:1 shot:alone.png quit", "no-such-driver");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("slide-render: no sound ("), std::string::npos) << r.err;
    const double t = ShotTime(r.err, "alone.png");
    ASSERT_GE(t, 1.0) << r.err;
    const double luma = ReadPng(dir_ / "alone.png").MeanLuma(0, 0, 320, 240);
    const int frame = static_cast<int>(t * 10);
    EXPECT_GE(luma, 16 + 2 * (frame - 1) - 1.0) << t;
    EXPECT_LE(luma, 16 + 2 * frame + 1.0) << t;
}

// The X server's own picture of the screen (Xvfb writes it to -fbdir as an
// XWD file), while the window waits for the test's cue: the window, centred
// on the 640x480 screen, shows frame 50 and the position under it.
TEST_F(PlayTest, TheScreenShowsTheWindowAfterASeek)
{
    const auto fb = dir_ / "fb";
    const auto screen = dir_ / "screen.rgb";
    std::filesystem::create_directories(fb);
    bool started = false;
    double luma = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        std::filesystem::remove(dir_ / "play.rc");
        rt::Run("cd " + Quote(dir_) + " && (ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy timeout 120 " +
                XvfbRun("-screen 0 640x480x24 -fbdir " + fb.string()) + " " +
                rt::Tool("timeline.json --play --play-script 'space left right shot:seek.png until:done quit'") +
                " >play.out 2>play.err; echo $? >play.rc) >/dev/null 2>&1 &");
        // Bounded polling: until the screen shows the frame, or 60 s.
        for (int i = 0; i < 600; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (std::filesystem::exists(dir_ / "play.rc"))
                break;
            if (!std::filesystem::exists(dir_ / "seek.png"))
                continue;
            started = true;
            const rt::CommandResult grab = rt::Run("ffmpeg -v error -nostdin -y -f xwd_pipe -i " +
                                                   Quote(fb / "Xvfb_screen0") + " -f rawvideo -pix_fmt rgb24 " +
                                                   Quote(screen));
            RgbPicture picture{640, 480, rt::ReadBytes(screen)};
            if (grab.exitCode != 0 || picture.bytes.size() != 640u * 480 * 3)
                continue;
            luma = picture.MeanLuma(160, 106, 320, 240);
            if (std::abs(luma - (16 + 2 * 50)) < 1.5) {
                int ink = 0;
                for (int y = 106 + 240; y < 106 + 268; ++y)
                    for (int x = 160; x < 320; ++x)
                        ink += picture.At(x, y)[0] > 128 ? 1 : 0;
                EXPECT_GT(ink, 60) << "no position under the picture";
                break;
            }
        }
        if (!started && rt::ReadBytes(dir_ / "play.err").find("Xvfb failed to start") == std::string::npos)
            break;
    }
    rt::WriteText(dir_ / "done", "");
    for (int i = 0; i < 600 && !std::filesystem::exists(dir_ / "play.rc"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rt::ReadBytes(dir_ / "play.rc"), "0\n") << rt::ReadBytes(dir_ / "play.err");
    ASSERT_TRUE(started) << rt::ReadBytes(dir_ / "play.err");
    EXPECT_NEAR(luma, 16 + 2 * 50, 1.5) << "the screen never showed frame 50";
}

TEST_F(PlayTest, AWaitThatCannotEndIsAnError)
{
    const rt::CommandResult r = Play("space wait:3 quit");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("slide-render: --play: script word 'wait:3': playback is paused and would never get there"),
              std::string::npos)
        << r.err;
}

} // namespace
