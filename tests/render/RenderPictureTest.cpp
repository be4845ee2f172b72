// slide-render end to end on the sources that used to render wrongly: a
// phone video, an anamorphic one, a BT.709 one, an interlaced TS and a
// still image; and what --info says of them.
#include "MediaPatch.h"
#include "MediaTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

using rt::Quote;
using rt::Tool;

// The pictures of a Y4M file (4:2:0, as slide-render writes it).
struct Y4m {
    int width = 0;
    int height = 0;
    std::vector<std::string> frames; // Y, U and V of each, packed

    // Luma is stored first, row after row, so no plane offset is needed: in a 36 wide picture the
    // pixel (2, 1) is byte 1 * 36 + 2 = 38. The cast matters because char may be signed, which
    // would turn luma above 127 negative. Nothing is range-checked, so callers assert the picture
    // size or frame count first.
    int Y(std::size_t frame, int x, int y) const
    {
        return static_cast<unsigned char>(frames[frame][static_cast<std::size_t>(y) * width + x]);
    }
};

// Takes the size from the text line that opens the file, then cuts the rest into pictures of that
// fixed size.
Y4m ReadY4m(const std::filesystem::path& file)
{
    Y4m y4m;
    const std::string bytes = rt::ReadBytes(file);
    const std::size_t end = bytes.find('\n');
    std::istringstream header(bytes.substr(0, end));
    std::string field;
    while (header >> field) {
        // Fields are told apart by their first letter alone. The leading YUV4MPEG2 word and fields
        // such as F25:1 or C420jpeg match neither test and are passed over.
        if (field[0] == 'W')
            y4m.width = std::atoi(field.c_str() + 1);
        if (field[0] == 'H')
            y4m.height = std::atoi(field.c_str() + 1);
    }
    // Each chroma plane is half the size in both directions, rounded up for odd sizes. For 36x64
    // this gives 2304 + 2 * 18 * 32 = 3456 bytes.
    const std::size_t picture = static_cast<std::size_t>(y4m.width) * y4m.height
                                + 2 * static_cast<std::size_t>((y4m.width + 1) / 2) * ((y4m.height + 1) / 2);
    // The 6 bytes skipped are the "FRAME\n" line before a picture, which must carry no parameters
    // for this step to hold. A picture cut short at the end of the file is not counted, so a
    // truncated render shows up as a wrong frame count.
    for (std::size_t at = end + 1; at + 6 + picture <= bytes.size(); at += 6 + picture)
        y4m.frames.push_back(bytes.substr(at + 6, picture));
    return y4m;
}

// Width over height of the bright (Y > 125) area of a frame.
double BrightShape(const Y4m& y4m, std::size_t frame)
{
    // The box starts inside out, so the first bright pixel sets all four edges, and right still
    // being -1 afterwards means that there was none.
    int left = y4m.width, right = -1, top = y4m.height, bottom = -1;
    for (int y = 0; y < y4m.height; ++y)
        for (int x = 0; x < y4m.width; ++x)
            if (y4m.Y(frame, x, y) > 125) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // The edges are inclusive, hence the + 1: columns 10 to 19 are 10 wide. A frame with nothing
    // bright gives 0.0, which fails a comparison with 1.0 instead of dividing by a meaningless
    // height.
    return right < 0 ? 0.0 : static_cast<double>(right - left + 1) / (bottom - top + 1);
}

class RenderPicture : public ::testing::Test {
protected:
    // The media folder has to exist before a test body runs, because ffmpeg does not create
    // missing folders for its output.
    void SetUp() override
    {
        dir_ = rt::TestFolder();
        std::filesystem::create_directories(dir_ / "media");
    }

    // A timeline of one video source at width x height, 25 fps.
    std::filesystem::path TimelineOf(const std::string& source, int width, int height,
                                     const std::string& extraVideo = "", const std::string& extraSource = "")
    {
        // The name is fixed, so each call overwrites the timeline of the call before, and a path
        // returned earlier then leads to the new content.
        const auto file = dir_ / "timeline.json";
        // The extras are pasted in as raw JSON after an existing member, so a non-empty one must
        // begin with a comma, as in ", \"StillSeconds\": 2".
        rt::WriteText(file, "{ \"video\": { \"Width\": " + std::to_string(width) + ", \"Height\": "
                                + std::to_string(height) + ", \"FrameRate\": 25" + extraVideo
                                + ", \"sources\": [ { \"path\": \"" + source + "\"" + extraSource + " } ] } }");
        return file;
    }

    // Only the timeline is quoted here. The args go to the command line as they are, so callers
    // quote the output path themselves.
    rt::CommandResult Render(const std::filesystem::path& timeline, const std::string& args)
    {
        return rt::Run(Tool("-q " + Quote(timeline) + " " + args));
    }

    std::filesystem::path dir_;
};

TEST_F(RenderPicture, APhoneVideoRendersUprightAndInfoSaysSo)
{
    const auto stored = dir_ / "media/stored.mp4";
    const auto phone = dir_ / "media/phone.mp4";
    ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i testsrc=s=64x36:r=25 -frames:v 10 -c:v libx264 -qp 0 -pix_fmt yuv420p "
                           + Quote(stored)));
    ASSERT_TRUE(dmtest::CopyWithMatrix(stored.string(), phone.string(), 0, 1, -1, 0)); // rotation -90
    // The sides are swapped from the stored 64x36, so the turned picture fits exactly and can be
    // compared pixel by pixel without any scaling.
    const auto timeline = TimelineOf("media/phone.mp4", 36, 64);
    const auto out = dir_ / "out.y4m";
    const rt::CommandResult r = Render(timeline, Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Y4m ours = ReadY4m(out);
    const auto reference = dir_ / "reference.y4m";
    // ffmpeg applies the rotation by itself when it decodes, which makes its output the upright
    // reference. The width check below confirms that it did.
    ASSERT_TRUE(rt::Ffmpeg("-i " + Quote(phone) + " -pix_fmt yuv420p " + Quote(reference)));
    const Y4m ffmpeg = ReadY4m(reference);
    ASSERT_EQ(ffmpeg.width, 36);
    ASSERT_EQ(ours.width, 36);
    ASSERT_EQ(ours.frames.size(), 10u);
    // The largest luma difference over the whole of frame 5. One step is allowed for rounding; a
    // picture turned the wrong way would differ by far more on this pattern.
    int most = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 36; ++x)
            most = std::max(most, std::abs(ours.Y(5, x, y) - ffmpeg.Y(5, x, y)));
    EXPECT_LE(most, 1);

    const rt::CommandResult info = rt::Run(Tool(Quote(timeline) + " --info"));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // The turn is stated as ffprobe states it: counter-clockwise degrees.
    const nlohmann::json probed = rt::Probe(phone)["streams"][0]["side_data_list"][0];
    ASSERT_EQ(probed.value("rotation", 0), -90) << probed;
    EXPECT_NE(info.out.find("format: h264 yuv420p, 8-bit, 64x36, rotation -90 degrees counter-clockwise, sample "
                            "aspect 1:1, colour unknown limited range, progressive"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("delivered: 36x64 YV12, BT.601 limited range; turned 90 degrees clockwise"),
              std::string::npos)
        << info.out;
}

TEST_F(RenderPicture, AnAnamorphicDiscStaysRoundByDefault)
{
    // The disc is drawn squeezed: its radius is 0.3 * 576 = 172.8 lines but only 172.8 * 45 / 64 =
    // 121.5 stored columns. It is round only once the 64:45 sample aspect is applied.
    ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i \"color=black:s=720x576:r=25,format=yuv420p,geq=lum='if(lt(pow((X-W/2)*64/45,2)"
                           "+pow(Y-H/2,2),pow(0.3*H,2)),235,16)':cb=128:cr=128,setsar=64/45\" -frames:v 3 -c:v libx264 "
                           "-qp 0 " + Quote(dir_ / "media/pal.mp4")));
    // Three output shapes, 16:9, 5:4 and 1:1. Stretching the 1024x576 display picture to fill
    // 480x480 would give a shape of 576 / 1024 = 0.56, well outside the tolerance.
    for (const auto& [width, height] : {std::pair{640, 360}, std::pair{720, 576}, std::pair{480, 480}}) {
        const auto timeline = TimelineOf("media/pal.mp4", width, height);
        const auto out = dir_ / "out.y4m";
        const rt::CommandResult r = Render(timeline, Quote(out));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Y4m y4m = ReadY4m(out);
        ASSERT_EQ(y4m.frames.size(), 3u);
        EXPECT_NEAR(BrightShape(y4m, 1), 1.0, 0.02) << width << "x" << height;
    }
    // This reads the timeline the loop wrote last, 480x480. The delivered size is still that of
    // the source with square pixels: 720 * 64 / 45 = 1024.
    const rt::CommandResult info = rt::Run(Tool(Quote(dir_ / "timeline.json") + " --info"));
    EXPECT_NE(info.out.find("sample aspect 64:45"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("delivered: 1024x576 YV12, BT.601 limited range; scaled to square pixels"),
              std::string::npos)
        << info.out;
}

TEST_F(RenderPicture, Bt709ColoursComeOutAsFfmpegDecodesThemAndTheOutputsSayBt601)
{
    const auto source = dir_ / "media/hd.mp4";
    // The scale filter converts the samples to BT.709, while -colorspace only labels the stream.
    // Both are needed, or the label and the samples would disagree.
    ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i 'color=0xBC0000:s=64x64[a];color=0x00BD00:s=64x64[b];color=0x0000C8:s=64x64[c];"
                           "color=0xE08040:s=64x64[d];[a][b][c][d]hstack=4,trim=end_frame=3' -vf "
                           "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -colorspace bt709 -color_range tv "
                           "-c:v libx264 -qp 0 " + Quote(source)));
    const auto timeline = TimelineOf("media/hd.mp4", 256, 64);
    const auto png = dir_ / "frame.png";
    // 0.04 s is the second frame at 25 fps, while the reference below takes the first. The colours
    // do not move, so the two are comparable.
    ASSERT_EQ(rt::Run(Tool("-q --frame 0.04 " + Quote(png) + " " + Quote(timeline))).exitCode, 0);
    const auto ours = dir_ / "ours.rgb";
    const auto theirs = dir_ / "theirs.rgb";
    ASSERT_TRUE(rt::Ffmpeg("-i " + Quote(png) + " -f rawvideo -pix_fmt rgb24 " + Quote(ours)));
    ASSERT_TRUE(rt::Ffmpeg("-i " + Quote(source) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + Quote(theirs)));
    const std::string a = rt::ReadBytes(ours);
    const std::string b = rt::ReadBytes(theirs);
    ASSERT_EQ(a.size(), 256u * 64 * 3);
    ASSERT_EQ(b.size(), a.size());
    for (int field = 0; field < 4; ++field) {
        // The middle of each 64 pixel stripe on row 32, away from the edges where subsampled
        // chroma mixes neighbouring colours. For field 2 this is (8192 + 128 + 32) * 3 = 25056.
        const std::size_t at = (32 * 256 + 64 * field + 32) * 3;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(static_cast<unsigned char>(a[at + c]), static_cast<unsigned char>(b[at + c]), 2)
                << "field " << field << " channel " << c;
    }

    const auto mp4 = dir_ / "out.mp4";
    ASSERT_EQ(Render(timeline, Quote(mp4)).exitCode, 0);
    const nlohmann::json probe = rt::Probe(mp4);
    EXPECT_EQ(probe["streams"][0]["color_space"], "smpte170m");
    EXPECT_EQ(probe["streams"][0]["color_range"], "tv");
    const auto y4m = dir_ / "out.y4m";
    ASSERT_EQ(Render(timeline, Quote(y4m)).exitCode, 0);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix of the file.
    EXPECT_EQ(rt::ReadBytes(y4m).rfind("YUV4MPEG2 W256 H64 F25:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n", 0), 0u);
    const rt::CommandResult info = rt::Run(Tool(Quote(timeline) + " --info"));
    EXPECT_NE(info.out.find("colour converted from bt709"), std::string::npos) << info.out;
}

TEST_F(RenderPicture, AnInterlacedTsComesOutProgressiveForIdet)
{
    // tinterlace weaves two consecutive pictures of the 50 fps zoom into one, giving 25 fps. The
    // fields of a frame then show different moments, so a render that left them woven would show
    // combing.
    ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i mandelbrot=s=320x180:r=50 -vf tinterlace=interleave_top,fieldorder=tff "
                           "-frames:v 25 -c:v mpeg2video -flags +ildct+ilme -top 1 -b:v 4M -f mpegts "
                           + Quote(dir_ / "media/i.ts")));
    const auto timeline = TimelineOf("media/i.ts", 320, 180);
    const auto out = dir_ / "out.mp4";
    const rt::CommandResult r = Render(timeline, Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const rt::CommandResult idet = rt::Run("ffmpeg -hide_banner -nostdin -i " + Quote(out) + " -vf idet -f null -");
    // idet reports its totals on stderr. The scan starts at this label because the report also has
    // a single frame line with the same fields.
    const auto at = idet.err.find("Multi frame detection:");
    ASSERT_NE(at, std::string::npos) << idet.err;
    int tff = -1, bff = -1, progressive = -1;
    ASSERT_EQ(std::sscanf(idet.err.c_str() + at, "Multi frame detection: TFF: %d BFF: %d Progressive: %d", &tff,
                          &bff, &progressive),
              3);
    EXPECT_EQ(tff, 0);
    EXPECT_EQ(bff, 0);
    // Not all 25 frames are required, since idet may count some as undetermined.
    EXPECT_GT(progressive, 20);
    const rt::CommandResult info = rt::Run(Tool(Quote(timeline) + " --info"));
    EXPECT_NE(info.out.find("interlaced, top field first"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("deinterlaced (bwdif)"), std::string::npos) << info.out;
}

TEST_F(RenderPicture, AStillLastsTheStillLengthOrItsEnd)
{
    ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i color=0x808080:s=32x16 -frames:v 1 " + Quote(dir_ / "media/grey.png")));
    // The expected counts are seconds times 25 fps. In the last case dEnd of 1 s wins over a still
    // length of 2 s, giving 25 frames and not 50.
    const struct {
        const char* extraVideo;
        const char* extraSource;
        std::size_t frames;
    } cases[] = {
        {"", "", 125},                       // the default still length, 5 s
        {", \"StillSeconds\": 2", "", 50},   // the timeline's own
        {", \"StillSeconds\": 2", ", \"dEnd\": 1", 25},
    };
    for (const auto& c : cases) {
        const auto timeline = TimelineOf("media/grey.png", 32, 16, c.extraVideo, c.extraSource);
        const auto out = dir_ / "out.y4m";
        const rt::CommandResult r = Render(timeline, Quote(out));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Y4m y4m = ReadY4m(out);
        ASSERT_EQ(y4m.frames.size(), c.frames) << c.extraVideo << c.extraSource;
        // Grey 128 scaled to limited range: 219 * 128 / 255 is 109 in integer arithmetic, so about
        // 125 is expected. Reading the last frame shows that the picture holds to the end.
        EXPECT_NEAR(y4m.Y(c.frames - 1, 16, 8), 16 + 219 * 128 / 255, 2);
    }
    const auto timeline = TimelineOf("media/grey.png", 32, 16);
    const rt::CommandResult info = rt::Run(Tool(Quote(timeline) + " --info"));
    EXPECT_NE(info.out.find("still image"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("shown for 5.000 s (the still length)"), std::string::npos) << info.out;
    // A still length of zero is refused with exit code 3, even when only --info is asked for.
    const auto bad = TimelineOf("media/grey.png", 32, 16, ", \"StillSeconds\": 0");
    EXPECT_EQ(rt::Run(Tool(Quote(bad) + " --info")).exitCode, 3);
}

TEST_F(RenderPicture, InfoSaysTheAudioSourcesChannelsAndBits)
{
    ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i sine=frequency=300:sample_rate=48000:d=1 -filter_complex "
                           "'[0]asplit=6[a][b][c][d][e][f];[a][b][c][d][e][f]join=inputs=6:channel_layout=5.1' "
                           "-c:a pcm_s24le " + Quote(dir_ / "media/surround.wav")));
    // TimelineOf writes only a video section, so the audio timeline is written out here.
    const auto timeline = dir_ / "audio.json";
    rt::WriteText(timeline, R"({ "audio": { "SampleRate": 48000, "Channels": 2, "BitsPerSample": 16,
                                 "sources": [ { "path": "media/surround.wav" } ] } })");
    const rt::CommandResult info = rt::Run(Tool(Quote(timeline) + " --info"));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // Both sizes are right: FFmpeg decodes 24-bit PCM into 32-bit samples, so s32 is the sample
    // format and 24-bit the precision of the source.
    EXPECT_NE(info.out.find("format: pcm_s24le s32, 24-bit, 6 channels (5.1), 48000 Hz"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("delivered: 2 channels, 16-bit, 48000 Hz; downmixed from 6 channels, converted from "
                            "24-bit"),
              std::string::npos)
        << info.out;
}

} // namespace
