// slide-render on composition timelines, end to end: each feature's JSON
// reaches the composition library and comes out as FFmpeg's own filter
// makes it from the same files (a dissolve against xfade, a fade against
// fade, a crossfade against acrossfade, a picture in the corner against
// scale and overlay); --frame against the render's frame, --range against
// the whole render, every output kind, --info and the refusals.
#include "MediaTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace {

using rt::Quote;
using rt::Tool;

// The composition tests' media: a.mp4 and b.mp4 (160x96, 25 fps, 3 s),
// a.wav and b.wav (48 kHz stereo, 2 s), c.mp4 (160x96 with its sound, 3 s).
constexpr int kWidth = 160;
constexpr int kHeight = 96;
// At 160x96 a frame is 15360 bytes of Y, then 3840 each of U and V (80x48), 23040 in all. The
// quarter for chroma holds because both sides are even.
constexpr std::size_t kLuma = std::size_t(kWidth) * kHeight;
constexpr std::size_t kChroma = kLuma / 4;
constexpr std::size_t kFrameBytes = kLuma + 2 * kChroma;

using Frame = std::vector<std::uint8_t>;   // yuv420p: Y, U, V
using Frames = std::vector<Frame>;

// The composition tests' media folder, made at build time.
std::filesystem::path Media()
{
    return RENDER_COMPOSE_MEDIA;
}

std::string MediaFile(const char* name)
{
    // Quoted for the command line, because the name goes straight into an FFmpeg argument string.
    return Quote(Media() / name);
}

// Cuts raw bytes into frames of kFrameBytes. A tail shorter than a frame is dropped and empty
// input gives no frames, so a caller must check the count before it compares pictures.
Frames SplitFrames(const std::string& bytes)
{
    Frames frames;
    for (std::size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes)
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + kFrameBytes));
    return frames;
}

// Every frame of a file as raw yuv420p (a .y4m decodes exactly).
Frames DecodeFrames(const std::filesystem::path& file)
{
    // The raw copy lies beside its source, out.y4m giving out.y4m.yuv, so decoding two files of
    // one folder does not mix them up. If FFmpeg fails the result is empty, which the callers'
    // size assertions then report.
    const std::filesystem::path raw = file.string() + ".yuv";
    if (!rt::Ffmpeg("-i " + Quote(file) + " -f rawvideo -pix_fmt yuv420p " + Quote(raw)))
        return {};
    return SplitFrames(rt::ReadBytes(raw));
}

// What FFmpeg's graph makes of inputs, as yuv420p frames.
Frames FfmpegFrames(const std::filesystem::path& dir, const std::string& inputsAndFilter)
{
    // One fixed name per folder: the frames are read into memory before returning, so a later call
    // may reuse the file.
    const std::filesystem::path raw = dir / "ffmpeg.yuv";
    if (!rt::Ffmpeg(inputsAndFilter + " -f rawvideo -pix_fmt yuv420p " + Quote(raw)))
        return {};
    return SplitFrames(rt::ReadBytes(raw));
}

// xfade of a.mp4 into b.mp4 one plane at a time (extractplanes), so that
// each plane meets the filter at its own size, as the composition blends.
Frames XfadeFrames(const std::filesystem::path& dir, const std::string& options)
{
    // Both inputs are split into labelled planes ([ay] to [av], [by] to [bv]), and the loop adds
    // one xfade per plane, each mapped to a raw file of its own. The options string is used three
    // times over, so an expression in it sees the size of the plane it runs on: W is 160 for Y and
    // 80 for U and V.
    std::string graph = "[0:v]extractplanes=y+u+v[ay][au][av];[1:v]extractplanes=y+u+v[by][bu][bv]";
    std::string outputs;
    for (const char* plane : {"y", "u", "v"}) {
        graph += std::string(";[a") + plane + "][b" + plane + "]xfade=" + options + "[" + plane + "]";
        outputs += std::string(" -map [") + plane + "] -f rawvideo " + Quote(dir / (std::string(plane) + ".raw"));
    }
    if (!rt::Ffmpeg("-i " + MediaFile("a.mp4") + " -i " + MediaFile("b.mp4") + " -filter_complex '" + graph + "'" +
                    outputs))
        return {};
    const std::string y = rt::ReadBytes(dir / "y.raw");
    const std::string u = rt::ReadBytes(dir / "u.raw");
    const std::string v = rt::ReadBytes(dir / "v.raw");
    std::string joined;
    // Puts the planes back into yuv420p order so that SplitFrames can cut them: frame 2, for
    // example, takes Y from byte 30720 and U and V from byte 7680 of their files.
    for (std::size_t n = 0; (n + 1) * kLuma <= y.size() && (n + 1) * kChroma <= v.size(); ++n)
        joined += y.substr(n * kLuma, kLuma) + u.substr(n * kChroma, kChroma) + v.substr(n * kChroma, kChroma);
    return SplitFrames(joined);
}

// The largest difference of any byte, Y, U or V, over the frames both lists have. Surplus frames
// are ignored and two empty lists give 0, so a test asserts equal and expected sizes first.
int LargestDifference(const Frames& a, const Frames& b)
{
    int largest = 0;
    for (std::size_t n = 0; n < std::min(a.size(), b.size()); ++n)
        for (std::size_t i = 0; i < a[n].size(); ++i)
            largest = std::max(largest, std::abs(int(a[n][i]) - int(b[n][i])));
    return largest;
}

// The PSNR of the worst frame, on luma alone, so one bad frame cannot hide in an average. A frame
// off by 1 in each pixel has a squared sum of 15360 and scores 10 log10(65025), about 48.1 dB.
double LeastLumaPsnr(const Frames& a, const Frames& b)
{
    double least = 1e9;
    for (std::size_t n = 0; n < std::min(a.size(), b.size()); ++n) {
        double squares = 0.0;
        for (std::size_t i = 0; i < kLuma; ++i)
            squares += (double(a[n][i]) - double(b[n][i])) * (double(a[n][i]) - double(b[n][i]));
        // Equal frames have no finite PSNR, and 99 stands in to avoid a division by zero. With no
        // frames to compare the result stays at 1e9 and would pass any lower bound.
        least = std::min(least, squares == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * kLuma / squares));
    }
    return least;
}

// A composition of 160x96 at 25 fps and 48 kHz stereo with these tracks.
std::string Composition(const std::string& tracks)
{
    // The tracks are spliced into the JSON array as text, so several are given as objects
    // separated by commas, without the brackets.
    return R"({"composition": {"Width": 160, "Height": 96, "FrameRate": 25, "SampleRate": 48000, "Channels": 2,
               "tracks": [)" +
           tracks + "]}}";
}

// a.mp4 plays from 0 s and b.mp4 from 1 s for its 3 s, so the whole lasts 4 s or 100 frames, and
// the blend runs from frame 25 up to frame 50. "from" and "to" index the clips from 0, while the
// tool's messages count them from 1.
const char* const kDissolve = R"(
  {"kind": "video", "clips": [{"path": "media/a.mp4"}, {"path": "media/b.mp4", "dStart": 1}],
   "transitions": [{"from": 0, "to": 1, "Kind": "dissolve", "dDuration": 1}]})";

// The fixture for all tests here: a folder with the media linked into it, and Render to run the
// tool there. Tests compare files they leave in that folder, so each render whose result is still
// needed must get its own output name.
class CompositionRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = rt::TestFolder();
        // The timelines name their files as media/..., which this link provides next to
        // timeline.json. The call throws if the name exists already, so the folder must not have a
        // media entry yet.
        std::filesystem::create_directory_symlink(Media(), dir_ / "media");
    }

    // Writes the timeline and runs the tool on it with args ({T} the timeline, {D} the folder).
    rt::CommandResult Render(const std::string& timeline, const std::string& args)
    {
        // Each call writes the same timeline.json, so only the last timeline given is on disk
        // afterwards.
        rt::WriteText(dir_ / "timeline.json", timeline);
        std::string command = args;
        // Replaces each key until none is left, so a key may occur more than once. The folder's
        // path must not itself contain {T} or {D}, or the inner loop would find the key again
        // without end.
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{T}", Quote(dir_ / "timeline.json")},
                                         std::pair<std::string, std::string>{"{D}", Quote(dir_)}})
            for (std::size_t at; (at = command.find(key)) != std::string::npos;)
                command.replace(at, key.size(), value);
        return rt::Run(Tool(command));
    }

    std::filesystem::path dir_;
};

TEST_F(CompositionRender, DissolveIsXfadesFade)
{
    const rt::CommandResult r = Render(Composition(kDissolve), "-q {T} {D}/out.y4m");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Frames ours = DecodeFrames(dir_ / "out.y4m");
    // The offset is the second clip's dStart and the duration the transition's, so both blends
    // cover 1 s to 2 s.
    const Frames theirs = XfadeFrames(dir_, "transition=fade:duration=1:offset=1");
    ASSERT_EQ(ours.size(), 100u);
    ASSERT_EQ(theirs.size(), ours.size());
    // One step of tolerance lets the two blends round differently. The size checks above make this
    // cover all 100 frames.
    EXPECT_LE(LargestDifference(ours, theirs), 1);
}

TEST_F(CompositionRender, FadesAreFfmpegsFade)
{
    const rt::CommandResult r = Render(
        Composition(R"({"kind": "video", "clips": [{"path": "media/a.mp4", "dFadeIn": 1, "dFadeOut": 0.6}]})"),
        "-q {T} {D}/out.y4m");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Frames ours = DecodeFrames(dir_ / "out.y4m");
    const Frames theirs =
        FfmpegFrames(dir_, "-i " + MediaFile("a.mp4") + " -vf fade=t=in:st=0:d=1,fade=t=out:st=2.4:d=0.6");
    // The fades change no length: 3 s at 25 fps stay 75 frames. The fade out of 0.6 s has to begin
    // at 3 - 0.6 = 2.4 s, which is the st given to FFmpeg.
    ASSERT_EQ(ours.size(), 75u);
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_LE(LargestDifference(ours, theirs), 1);
}

struct CrossfadeCase {
    const char* name;
    const char* kind;    // the timeline's
    const char* curve;   // acrossfade's
};

// Takes the parameter through WithParamInterface rather than TestWithParam, because
// CompositionRender already brings in testing::Test. The other parameterized fixtures below do the
// same.
class Crossfade : public CompositionRender, public testing::WithParamInterface<CrossfadeCase> {};

TEST_P(Crossfade, IsAcrossfadeWithinOneLsb)
{
    const CrossfadeCase& c = GetParam();
    // acrossfade overlaps the end of its first input with the start of its second. The timeline
    // has to state that overlap itself: a.wav lasts 2 s, so b.wav starts at 2 - 0.5 = 1.5 s.
    const rt::CommandResult r =
        Render(Composition(std::string(R"({"kind": "audio", "clips": [{"path": "media/a.wav"},
                                            {"path": "media/b.wav", "dStart": 1.5}],
                                            "transitions": [{"from": 0, "to": 1, "Kind": ")") +
                           c.kind + R"(", "dDuration": 0.5}]})"),
               "-q {T} {D}/out.wav");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::int16_t> ours = rt::DecodeAudio(dir_ / "out.wav", 48000, 2);
    ASSERT_TRUE(rt::Ffmpeg("-i " + MediaFile("a.wav") + " -i " + MediaFile("b.wav") +
                           " -filter_complex acrossfade=d=0.5:c1=" + c.curve + ":c2=" + c.curve + " " +
                           Quote(dir_ / "theirs.wav")));
    const std::vector<std::int16_t> theirs = rt::DecodeAudio(dir_ / "theirs.wav", 48000, 2);
    // 2 + 2 - 0.5 = 3.5 s at 48 kHz is 168000 samples for each of the two channels. A length that
    // differs would also shift everything after the fade.
    ASSERT_EQ(ours.size(), std::size_t(168000 * 2));
    ASSERT_EQ(theirs.size(), ours.size());
    int largest = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
        largest = std::max(largest, std::abs(int(ours[i]) - int(theirs[i])));
    EXPECT_LE(largest, 1);
}

// tri is acrossfade's straight line, whose gains add up to 1. qsin is a quarter sine, whose
// squared gains add up to 1, which keeps the power even through the fade.
INSTANTIATE_TEST_SUITE_P(Curves, Crossfade,
                         testing::Values(CrossfadeCase{"linear", "linear", "tri"},
                                         CrossfadeCase{"equalpower", "equal-power", "qsin"}),
                         [](const testing::TestParamInfo<CrossfadeCase>& info) { return std::string(info.param.name); });

// b.mp4 in the middle quarter over a.mp4, given in fractions of the frame.
TEST_F(CompositionRender, PictureInPictureIsScaleAndOverlay)
{
    const rt::CommandResult r =
        Render(Composition(R"({"kind": "video", "clips": [{"path": "media/a.mp4"}]},
                              {"kind": "video", "clips": [{"path": "media/b.mp4"}],
                               "rect": [{"dTime": 0, "Value": [0.25, 0.25, 0.5, 0.5], "Units": "fraction"}]})"),
               "-q {T} {D}/out.y4m");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Frames ours = DecodeFrames(dir_ / "out.y4m");
    // The fractions in pixels: 0.25 of 160 and of 96 put the corner at 40,24, and half of each
    // side makes the picture 80x48. A change to the rectangle or to the frame size must be carried
    // over to these numbers.
    const Frames theirs = FfmpegFrames(dir_, "-i " + MediaFile("a.mp4") + " -i " + MediaFile("b.mp4") +
                                                 " -filter_complex '[1:v]scale=80:48:flags=bilinear[s];"
                                                 "[0:v][s]overlay=40:24'");
    ASSERT_EQ(ours.size(), 75u);
    ASSERT_EQ(theirs.size(), ours.size());
    // 35 dB allows a mean squared error of about 20.6, some 4.5 levels, because two scalers need
    // not agree pixel by pixel. The exact comparison after it takes luma row 0 of the first and
    // last frame, which lies above the rectangle's top at row 24.
    EXPECT_GE(LeastLumaPsnr(ours, theirs), 35.0);
    // Outside the rectangle the lower track is as it is.
    for (const std::size_t n : {0u, 74u})
        EXPECT_TRUE(std::equal(ours[n].begin(), ours[n].begin() + kWidth, theirs[n].begin())) << n;
}

// A soft circle wipe, inverted: the JSON's matte, softness and inversion
// reach the wipe, which xfade's custom expression of the same formula makes
// within 1 (the order M = floor(matte * 65536), inverted 65535 - M; the
// edge u = (1 - P) (1 + s) 65536; A (1 - t) + B t, t = clip((u - M) / (s
// 65536), 0, 1)).
TEST_F(CompositionRender, LumaWipeIsXfadesCustomWipe)
{
    const rt::CommandResult r =
        Render(Composition(R"({"kind": "video", "clips": [{"path": "media/a.mp4"}, {"path": "media/b.mp4", "dStart": 1}],
                              "transitions": [{"from": 0, "to": 1, "Kind": "luma", "dDuration": 1,
                                               "Matte": "circle", "dSoftness": 0.25, "Invert": true}]})"),
               "-q {T} {D}/out.y4m");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The order in which pixels turn, 0 first. The distance is from the pixel's centre to the
    // plane's, as a share of half the diagonal, and subtracting from 65535 makes the corners turn
    // before the middle: in luma, pixel 0,0 gets 481 and pixel 80,48 gets 65039. The backslashes
    // keep the filter graph parser from taking the commas as separators between filters.
    const std::string order = "(65535-floor(hypot(X+0.5-W/2\\,Y+0.5-H/2)/hypot(W/2\\,H/2)*65536))";
    // xfade's P falls from 1 to 0, so the edge rises from 0 to 81920. The extra quarter lets it
    // pass the last pixel by a whole ramp: at the end pixel 80,48 has (81920 - 65039) / 16384,
    // more than 1, and is all b.mp4.
    const std::string edge = "(1-P)*(1.25)*65536";
    // The share of b.mp4 at a pixel, ramping over a quarter of the order's range. Halfway the edge
    // is 40960: pixel 0,0 is at 2.47, clipped to 1, while pixel 80,48 is below 0 and still shows
    // a.mp4.
    const std::string t = "clip((" + edge + "-" + order + ")/(0.25*65536)\\,0\\,1)";
    const Frames ours = DecodeFrames(dir_ / "out.y4m");
    const Frames theirs =
        XfadeFrames(dir_, "transition=custom:expr=A*(1-" + t + ")+B*" + t + ":duration=1:offset=1");
    ASSERT_EQ(ours.size(), 100u);
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_LE(LargestDifference(ours, theirs), 1);
}

// A red title over a.mp4 from 0.5 s to 2 s, centred on the middle: only
// then and only in its band of rows is the picture changed, and there
// towards red (V above 128).
TEST_F(CompositionRender, TitleShowsWhereAndWhenItSays)
{
    const std::string clip = R"({"kind": "video", "clips": [{"path": "media/a.mp4"}]})";
    // The same clip without the title is the reference. Y4M stores the pictures uncompressed, so
    // any pixel that differs between the two files comes from the title and not from a codec.
    ASSERT_EQ(Render(Composition(clip), "-q {T} {D}/plain.y4m").exitCode, 0);
    const rt::CommandResult r = Render(Composition(clip + R"(,
        {"kind": "title", "clips": [{"text": "QM", "dStart": 0.5, "dEnd": 2, "dSize": 24, "X": 0.5, "Y": 0.5,
                                     "Colour": "#FF0000"}]})"),
                                       "-q {T} {D}/title.y4m");
    // Has to come before the exit code is asserted, since a build without text layout ends with
    // code 3 here. The message is checked too, so that another failure with that code is still
    // reported.
    if (r.exitCode == 3 && r.err.find("no text layout") != std::string::npos)
        GTEST_SKIP() << "this build lays out no text";
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Frames plain = DecodeFrames(dir_ / "plain.y4m");
    const Frames titled = DecodeFrames(dir_ / "title.y4m");
    ASSERT_EQ(titled.size(), 75u);
    ASSERT_EQ(plain.size(), titled.size());
    for (std::size_t n = 0; n < titled.size(); ++n) {
        // 0.5 s is frame 12.5, rounded half up to 13; 2 s is frame 50.
        const bool shown = n >= 13 && n < 50;
        // Rows are counted from luma alone. The band allowed is rows 16 to 80, and a changed row
        // above or below it counts as outside.
        int changedRows = 0, outside = 0;
        for (int y = 0; y < kHeight; ++y) {
            bool changed = false;
            for (int x = 0; x < kWidth; ++x)
                changed = changed || plain[n][std::size_t(y) * kWidth + x] != titled[n][std::size_t(y) * kWidth + x];
            changedRows += changed ? 1 : 0;
            // 24 pixels per em centred on row 48: no ink beyond 32 rows of it.
            outside += changed && std::abs(y - kHeight / 2) > 32 ? 1 : 0;
        }
        // Checks both directions: ink in frame 12 or 50 fails just as a missing title in frame 13
        // or 49 does.
        EXPECT_EQ(changedRows > 0, shown) << n;
        EXPECT_EQ(outside, 0) << n;
    }
    // Where the ink is solid, V (after U in each frame) is red's.
    const Frame& frame = titled[30];
    int largestV = 0;
    for (std::size_t i = kLuma + kChroma; i < kFrameBytes; ++i)
        largestV = std::max(largestV, int(frame[i]));
    // Full red has V 240 in video range, and 230 leaves room for rounding and for chroma samples
    // shared with the picture behind. The largest value is enough, as it takes only one spot of
    // solid ink.
    EXPECT_GE(largestV, 230);
}

// A video clip's own sound, with no audio track: the file's audio as
// FFmpeg decodes it.
TEST_F(CompositionRender, ClipWithItsSoundPlaysIt)
{
    const rt::CommandResult r =
        Render(Composition(R"({"kind": "video", "clips": [{"path": "media/c.mp4", "withSound": true}]})"),
               "-q {T} {D}/out.wav");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::int16_t> ours = rt::DecodeAudio(dir_ / "out.wav", 48000, 2);
    const std::vector<std::int16_t> theirs = rt::DecodeAudio(Media() / "c.mp4", 48000, 2);
    // More than 2 s of stereo must be there, so that an almost empty output cannot pass for the
    // clip's sound. The next check lets FFmpeg's decode be up to 2048 samples per channel shorter
    // than ours.
    ASSERT_GT(ours.size(), 48000u * 2 * 2);
    ASSERT_GE(theirs.size(), ours.size() - 2048 * 2);
    // Compares levels in windows of 0.2 s instead of samples, so the two need not line up exactly.
    // 0.05 dB is a difference in amplitude of about 0.6 percent.
    for (const double at : {0.5, 1.5, 2.5})
        EXPECT_NEAR(rt::LevelDb(ours, 48000, 2, at, at + 0.2), rt::LevelDb(theirs, 48000, 2, at, at + 0.2), 0.05)
            << at;
}

// --frame T shows the frame a render writes at T: both through the same
// picture, so the PNG is FFmpeg's RGB of the render's frame.
TEST_F(CompositionRender, FrameIsTheRendersFrame)
{
    ASSERT_EQ(Render(Composition(kDissolve), "-q {T} {D}/out.y4m").exitCode, 0);
    // The first frame, one inside the dissolve (37 is at 1.48 s, between 1 s and 2 s) and the
    // last. At 25 fps the times are multiples of 0.04 s, which the six decimals of std::to_string
    // write in full.
    for (const int frame : {0, 37, 99}) {
        SCOPED_TRACE(frame);
        const std::string seconds = std::to_string(frame / 25.0);
        const rt::CommandResult r = Render(Composition(kDissolve), "{T} --frame " + seconds + " {D}/f.png");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(rt::Ffmpeg("-i " + Quote(dir_ / "f.png") + " -f rawvideo -pix_fmt rgb24 " +
                               Quote(dir_ / "f.rgb")));
        // select keeps the one frame with this number. The scaler flags matter because this
        // conversion to RGB is compared with the tool's own within 1.
        ASSERT_TRUE(rt::Ffmpeg("-i " + Quote(dir_ / "out.y4m") + " -vf 'select=eq(n\\," + std::to_string(frame) +
                               ")' -sws_flags bicubic+accurate_rnd -f rawvideo -pix_fmt rgb24 " +
                               Quote(dir_ / "r.rgb")));
        const std::string png = rt::ReadBytes(dir_ / "f.rgb");
        const std::string rendered = rt::ReadBytes(dir_ / "r.rgb");
        ASSERT_EQ(png.size(), kLuma * 3);
        // Also proves that exactly one frame was selected: 160 x 96 x 3 = 46080 bytes.
        ASSERT_EQ(rendered.size(), png.size());
        // The bytes go through uint8_t because char may be signed: 127 and 128 would otherwise be
        // read as 127 and -128 and differ by 255 instead of 1.
        int largest = 0;
        for (std::size_t i = 0; i < png.size(); ++i)
            largest = std::max(largest, std::abs(int(std::uint8_t(png[i])) - int(std::uint8_t(rendered[i]))));
        EXPECT_LE(largest, 1);
    }
}

// A span seeks the composition exactly: its frames and samples are the
// whole render's.
TEST_F(CompositionRender, RangeIsTheWholeRendersSpan)
{
    // The span from frame 30 to 61 runs from 1.2 s to 2.44 s. It begins in the middle of the
    // dissolve and holds the whole audio crossfade from 1.5 s to 2 s, so a seek must restore the
    // state of both transitions.
    const std::string timeline = Composition(std::string(kDissolve) + R"(,
        {"kind": "audio", "clips": [{"path": "media/a.wav"}, {"path": "media/b.wav", "dStart": 1.5}],
         "transitions": [{"from": 0, "to": 1, "Kind": "linear", "dDuration": 0.5}]})");
    ASSERT_EQ(Render(timeline, "-q {T} {D}/whole.y4m").exitCode, 0);
    ASSERT_EQ(Render(timeline, "-q {T} {D}/whole.wav").exitCode, 0);
    ASSERT_EQ(Render(timeline, "-q {T} {D}/part.y4m --range 30 61").exitCode, 0);
    const rt::CommandResult r = Render(timeline, "-q {T} {D}/part.wav --range 30 61");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Frames whole = DecodeFrames(dir_ / "whole.y4m");
    const Frames part = DecodeFrames(dir_ / "part.y4m");
    // The end of a range is exclusive: 61 - 30 = 31 frames.
    ASSERT_EQ(part.size(), 31u);
    ASSERT_EQ(whole.size(), 100u);
    for (std::size_t n = 0; n < part.size(); ++n)
        EXPECT_EQ(part[n], whole[30 + n]) << n;
    const std::vector<std::int16_t> wholeSound = rt::DecodeAudio(dir_ / "whole.wav", 48000, 2);
    const std::vector<std::int16_t> partSound = rt::DecodeAudio(dir_ / "part.wav", 48000, 2);
    // A frame at 25 fps lasts 48000 / 25 = 1920 samples per channel, so the span starts 30 x 1920
    // x 2 = 115200 values into the whole. Pictures and sound must match exactly, with no
    // tolerance.
    ASSERT_EQ(partSound.size(), std::size_t(31 * 1920 * 2));
    EXPECT_TRUE(std::equal(partSound.begin(), partSound.end(), wholeSound.begin() + 30 * 1920 * 2));
}

struct OutputCase {
    const char* name;
    const char* output;
    const char* options;
    const char* videoCodec;   // nullptr: no video stream
    const char* audioCodec;   // nullptr: no audio stream
};

class CompositionOutput : public CompositionRender, public testing::WithParamInterface<OutputCase> {};

TEST_P(CompositionOutput, HoldsTheStreamsOfItsKind)
{
    const OutputCase& c = GetParam();
    // The pictures last 4 s but the sound only 0.5 + 2 = 2.5 s, so the duration checked at the end
    // tells whether a file was made with video or from the sound alone.
    const std::string timeline = Composition(std::string(kDissolve) + R"(,
        {"kind": "audio", "clips": [{"path": "media/a.wav", "dStart": 0.5}]})");
    const rt::CommandResult r = Render(timeline, std::string("-q {T} {D}/") + c.output + " " + c.options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json probe = rt::Probe(dir_ / c.output);
    // A string left empty means that no such stream was found, which is what a nullptr codec in
    // the case is compared as.
    std::string video, audio;
    for (const nlohmann::json& stream : probe["streams"]) {
        if (stream["codec_type"] == "video") {
            video = stream["codec_name"];
            // ffprobe gives this count as a JSON string, hence the quotes around 100.
            EXPECT_EQ(stream["nb_read_frames"], "100");
        } else {
            audio = stream["codec_name"];
        }
    }
    EXPECT_EQ(video, c.videoCodec ? c.videoCodec : "");
    EXPECT_EQ(audio, c.audioCodec ? c.audioCodec : "");
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), c.videoCodec ? 4.0 : 2.5, 0.05);
}

// Where the options are empty the case pins the codecs the tool picks by itself for that
// extension. The timeline has both pictures and sound, so the m4a, wav and y4m cases also show
// that the kind a file cannot hold is left out.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CompositionOutput,
    testing::Values(OutputCase{"mp4", "o.mp4", "", "h264", "aac"}, OutputCase{"mov", "o.mov", "", "h264", "aac"},
                    OutputCase{"mkv", "o.mkv", "--video-codec ffv1 --audio-codec flac", "ffv1", "flac"},
                    OutputCase{"webm", "o.webm", "", "vp9", "opus"},
                    OutputCase{"mpeg4", "o.mp4", "--video-codec mpeg4 --audio-codec mp3", "mpeg4", "mp3"},
                    OutputCase{"m4a", "o.m4a", "", nullptr, "aac"},
                    OutputCase{"wav", "o.wav", "", nullptr, "pcm_s16le"},
                    OutputCase{"y4m", "o.y4m", "", "rawvideo", nullptr}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST_F(CompositionRender, InfoShowsTracksClipsAndTheLength)
{
    const rt::CommandResult r = Render(Composition(std::string(kDissolve) + R"(,
        {"kind": "audio", "clips": [{"path": "media/a.wav", "dStart": 0.5, "dFadeIn": 0.25}, {"path": "media/none.wav"}]})"),
                                       "{T} --info");
    // --info reports a refused clip and still ends with 0, whereas rendering with a missing clip
    // ends with 4 (see MissingClip below).
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Each line is looked for on its own, so the test fixes the wording but not the order. The 100
    // frames come from the dissolve: 1 s plus the 3 s of b.mp4.
    for (const char* line : {"composition: 160x96 at 25 fps; 48000 Hz, stereo, mono files at 0 dB; 2 tracks\n",
                             "  video: 100 frames, 4.000 s\n", "track 1: video, 2 clips\n",
                             "  clip 2: media/b.mp4  accepted\n",
                             "    placed from 1.000 s for its played span; plays the source from 0.000 s to its end\n",
                             "  transition 1: dissolve from clip 1 to clip 2 over 1.000 s\n",
                             "track 2: audio, 2 clips\n",
                             "    placed from 0.500 s for its played span; plays the source from 0.000 s to its end; "
                             "fades in over 0.250 s\n",
                             "  clip 2: media/none.wav  REFUSED\n", "    refused: file not found\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin\n" << r.out;
}

// --skip-refused leaves a refused clip out with the transition it takes
// part in, says so, and renders the rest as it would be alone.
TEST_F(CompositionRender, SkipRefusedLeavesTheClipAndItsTransitionOut)
{
    const std::string alone = R"({"kind": "video", "clips": [{"path": "media/a.mp4"}]})";
    ASSERT_EQ(Render(Composition(alone), "-q {T} {D}/alone.y4m").exitCode, 0);
    const rt::CommandResult r = Render(
        Composition(R"({"kind": "video", "clips": [{"path": "media/a.mp4"}, {"path": "media/gone.mp4", "dStart": 1}],
                        "transitions": [{"from": 0, "to": 1, "Kind": "dissolve", "dDuration": 1}]})"),
        "-q --skip-refused {T} {D}/out.y4m");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* line : {"slide-render: rendering without 1 refused clip:\n",
                             "  track 1, clip 2 (media/gone.mp4) was refused: file not found\n",
                             "  track 1, transition 1 (clip 1 to clip 2), which takes a clip left out, is left out\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\nin\n" << r.err;
    // Byte for byte the same file, so neither the missing clip's planned length nor its transition
    // leaves a trace: the output ends after a.mp4's 75 frames.
    EXPECT_EQ(rt::ReadBytes(dir_ / "out.y4m"), rt::ReadBytes(dir_ / "alone.y4m"));
}

// A timeline with a command line the tool must turn down. In the cases below code 2 goes with a
// request that does not suit the timeline, 3 with a timeline that cannot be rendered as written,
// and 4 with a clip whose file was refused.
struct Refusal {
    const char* name;
    const char* tracks;
    const char* args;
    int exitCode;
    // May contain {T} for the timeline's path, which is known only once the test has its folder.
    const char* message;   // a line of stderr
};

// The cases rest on a.mp4 lasting 3 s. It ends before a clip that starts at 5 s, two fades of 2 s
// need 4 s, and --frame 3 is the first time past the end, the last frame being at 2.96 s. Messages
// about clips count from 1, but the JSON path composition.tracks[0].clips[0] counts from 0.
const Refusal kRefusals[] = {
    {"MissingClip",
     R"({"kind": "video", "clips": [{"path": "media/a.mp4"}]},
        {"kind": "video", "clips": [{"path": "media/a.mp4"}, {"path": "media/b.mp4"}, {"path": "media/x.mp4"}]})",
     "{T} {D}/o.mp4", 4, "  track 2, clip 3 (media/x.mp4) was refused: file not found"},
    {"SoundOfASilentFile", R"({"kind": "video", "clips": [{"path": "media/a.mp4", "withSound": true}]})",
     "{T} {D}/o.mp4", 4, "  track 1, clip 1 (media/a.mp4) was refused: no audio stream"},
    {"TransitionOutOfReach",
     R"({"kind": "video", "clips": [{"path": "media/a.mp4"}, {"path": "media/b.mp4", "dStart": 5}],
        "transitions": [{"from": 0, "to": 1, "Kind": "dissolve", "dDuration": 1}]})",
     "{T} {D}/o.mp4", 3,
     "slide-render: cannot render: track 1, transition 1 (clip 1 to clip 2): it does not fit its clips: the second "
     "must start after the first, the first must last until the transition ends, and a clip takes one transition in "
     "and one out"},
    {"FadesLongerThanTheClip", R"({"kind": "video", "clips": [{"path": "media/a.mp4", "dFadeIn": 2, "dFadeOut": 2}]})",
     "{T} {D}/o.mp4", 3,
     "slide-render: cannot render: track 1, clip 1 (media/a.mp4): dFadeIn and dFadeOut together are longer than the "
     "clip"},
    {"Sheet", R"({"kind": "video", "clips": [{"path": "media/a.mp4"}]})", "{T} --sheet {D}/s.png", 2,
     "slide-render: --sheet does not take a composition yet; render it, or a span of it with --range, or one frame "
     "with --frame"},
    {"Play", R"({"kind": "video", "clips": [{"path": "media/a.mp4"}]})", "{T} --play", 2,
     "slide-render: --play does not take a composition yet; render it, or a span of it with --range, or one frame "
     "with --frame"},
    {"Plan", R"({"kind": "video", "clips": [{"path": "media/a.mp4"}]})", "{T} --plan 2", 2,
     "slide-render: --plan does not take a composition yet; render it, or a span of it with --range, or one frame "
     "with --frame"},
    {"WavOfPicturesAlone", R"({"kind": "video", "clips": [{"path": "media/a.mp4"}]})", "{T} {D}/o.wav", 2,
     "slide-render: a .wav output needs sound (an audio track or a clip with its sound) in the timeline"},
    {"FramePastTheEnd", R"({"kind": "video", "clips": [{"path": "media/a.mp4"}]})", "{T} --frame 3 {D}/f.png", 2,
     "slide-render: --frame 3: the video lasts 3.000 s"},
    {"BeyondTheMaximumLength", R"({"kind": "video", "clips": [{"path": "media/a.mp4", "dStart": 100}]})",
     "{T} {D}/o.mp4 --max-length 50", 3,
     "slide-render: {T}: composition.tracks[0].clips[0].dStart: 100 s is beyond the timeline's maximum; the maximum "
     "length is 50 s (--max-length raises it)"},
};

class CompositionRefusal : public CompositionRender, public testing::WithParamInterface<Refusal> {};

TEST_P(CompositionRefusal, SaysWhyInTheUsersWords)
{
    const Refusal& c = GetParam();
    const rt::CommandResult r = Render(Composition(c.tracks), c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    std::string message = c.message;
    // The tool prints the path as it is, so the plain path goes in here and not the quoted one
    // that Render puts into the command. Only the first {T} is replaced.
    if (const std::size_t at = message.find("{T}"); at != std::string::npos)
        message.replace(at, 3, (dir_ / "timeline.json").string());
    // The added newline demands that the message runs to the end of its line, so extra words after
    // it fail the test.
    EXPECT_NE(r.err.find(message + "\n"), std::string::npos) << r.err;
    // In the cases that ask for o.mp4, a refused render must not leave a started file behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "o.mp4"));
}

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores and no duplicates within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, CompositionRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

} // namespace
