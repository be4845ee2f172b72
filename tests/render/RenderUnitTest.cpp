// The parts of slide-render that need no media: the timeline reader, the
// command line, the picture converter, the progress line, UTF conversion.
#include "Options.h"
#include "Picture.h"
#include "Progress.h"
#include "Timeline.h"
#include "Utf.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>
#include <vector>

namespace {

using namespace render;

TEST(TimelinePositionTest, CountsLinesAndCharactersFromOne)
{
    struct Case {
        const char* text;
        std::size_t offset, line, column;
    };
    for (const Case& c : {Case{"abc", 0, 1, 1}, Case{"abc", 2, 1, 3}, Case{"a\nbc", 3, 2, 2},
                          Case{"a\n\n", 3, 3, 1}, Case{"\xc3\xa9x", 2, 1, 2}, Case{"ab", 99, 1, 3}}) {
        const TextPosition p = PositionOfOffset(c.text, c.offset);
        EXPECT_EQ(p.line, c.line) << c.text << " @" << c.offset;
        EXPECT_EQ(p.column, c.column) << c.text << " @" << c.offset;
    }
}

TEST(TimelineTest, FillsTheRecordsWithDefaultsAndResolvesPaths)
{
    const std::string text = R"({
      // comments are allowed
      "audio": { "SampleRate": 44100, "sources": [ { "path": "a.wav", "dStart": 1.5, "Track": 2 } ] },
      "video": { "Width": 320, "Height": 240, "FrameRate": 29.97, "OverlayData": "logo.png",
                 "OverlayRect": [1, 2, 3, 4],
                 "sources": [ { "path": "/abs/v.mp4", "CropRect": [5, 6, 7, 8], "FlipFlag": 1 } ] }
    })";
    Timeline t;
    std::string error;
    ASSERT_TRUE(ParseTimeline(text, "/base", "t.json", t, error)) << error;
    ASSERT_TRUE(t.audio && t.video);
    EXPECT_EQ(t.audio->format.SampleRate, 44100);
    EXPECT_EQ(t.audio->format.Channels, 0);
    ASSERT_EQ(t.audio->sources.size(), 1u);
    EXPECT_EQ(t.audio->sources[0].resolved, std::filesystem::path("/base/a.wav"));
    EXPECT_EQ(t.audio->sources[0].params.dStart, 1.5);
    EXPECT_EQ(t.audio->sources[0].params.Volum, 100);
    EXPECT_EQ(t.audio->sources[0].params.Track, 2);

    const VideoOutputFormat& f = t.video->format;
    EXPECT_EQ(f.Width, 320);
    EXPECT_DOUBLE_EQ(f.FrameRate, 29.97);
    EXPECT_EQ(f.OverlayMode, 1);
    EXPECT_EQ(f.OverlayParam, 100);
    EXPECT_EQ(f.OverlayRect[0], 1);
    EXPECT_EQ(f.OverlayRect[3], 4);
    const std::u16string overlay = u"/base/logo.png";
    EXPECT_EQ(std::memcmp(f.OverlayData, overlay.c_str(), (overlay.size() + 1) * 2), 0);
    EXPECT_EQ(t.video->sources[0].resolved, std::filesystem::path("/abs/v.mp4"));
    EXPECT_EQ(t.video->sources[0].params.CropRect.left, 5);
    EXPECT_EQ(t.video->sources[0].params.CropRect.bottom, 8);
    EXPECT_EQ(t.video->sources[0].params.FlipFlag, 1);
}

TEST(TimelineTest, RefusesFieldsThatDoNotFitTheirRecords)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"[]", "t.json: the timeline: expected an object"},
        {R"({"audio": {"sources": []}})", "t.json: audio.sources: expected a non-empty array of sources"},
        {R"({"audio": {"sources": [{"dStart": 1}]}})", "t.json: audio.sources[0].path: missing"},
        {R"({"audio": {"Channels": -1, "sources": [{"path": "a"}]}})", "must not be negative"},
        {R"({"audio": {"sources": [{"path": "a", "Volum": 1.5}]}})", "audio.sources[0].Volum: expected an integer"},
        {R"({"audio": {"sources": [{"path": "a", "Volum": 3000000000}]}})", "Volum: out of the 32-bit integer range"},
        {R"({"audio": {"sources": [{"path": "a", "dEnd": true}]}})", "audio.sources[0].dEnd: expected a number"},
        {R"({"video": {"Height": 2, "sources": [{"path": "a"}]}})", "video: Width and Height must be given"},
        {R"({"video": {"Width": 2, "Height": 2, "FrameRate": -1, "sources": [{"path": "a"}]}})", "video.FrameRate"},
        {R"({"video": {"Width": 2, "Height": 2, "OverlayRect": [1, 2], "sources": [{"path": "a"}]}})",
         "video.OverlayRect: expected an array of four integers"},
        {R"({"video": {"Width": 2, "Height": 2, "sources": [{"path": "a", "CropRect": [0, 0, 0, "x"]}]}})",
         "video.sources[0].CropRect[3]: expected an integer"},
        {R"({"audio": {"sources": [{"path": "a"}]}, "extra": 1})", "t.json: extra: unknown field"},
    };
    for (const Case& c : cases) {
        Timeline t;
        std::string error;
        EXPECT_FALSE(ParseTimeline(c.text, "/base", "t.json", t, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n" << error;
    }
}

TEST(TimelineTest, RefusesAnOverlayPathLongerThanItsField)
{
    const std::string name(600, 'x');
    const std::string text = R"({"video": {"Width": 2, "Height": 2, "OverlayData": ")" + name +
                             R"(", "sources": [{"path": "a"}]}})";
    Timeline t;
    std::string error;
    EXPECT_FALSE(ParseTimeline(text, "/base", "t.json", t, error));
    EXPECT_NE(error.find("video.OverlayData: the resolved path is longer than 511 UTF-16 units"), std::string::npos)
        << error;
}

TEST(OptionsTest, ReadsTheThreeModes)
{
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({"dir/show.json"}, o, error));
    EXPECT_EQ(o.mode, Mode::Render);
    EXPECT_EQ(o.output, std::filesystem::path("show.mp4"));
    ASSERT_TRUE(ParseOptions({"-q", "t.json", "out.y4m"}, o, error));
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(OutputKindOf(o.output), OutputKind::Y4m);
    ASSERT_TRUE(ParseOptions({"t.json", "--frame", "2.5", "a.PNG"}, o, error));
    EXPECT_EQ(o.mode, Mode::Still);
    EXPECT_EQ(o.stillTime, 2.5);
    ASSERT_TRUE(ParseOptions({"--info", "t.json"}, o, error));
    EXPECT_EQ(o.mode, Mode::Info);
    EXPECT_EQ(OutputKindOf("x.WAV"), OutputKind::Wav);
    EXPECT_EQ(OutputKindOf("x.mkv"), OutputKind::Container);
}

TEST(OptionsTest, RefusesWhatCannotBeMeant)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {"t.json", "a.mp4", "b.mp4"},
             {"t.json", "--info", "a.mp4"},
             {"t.json", "--info", "--frame", "1", "a.png"},
             {"t.json", "--frame", "nan", "a.png"},
             {"t.json", "--frame", "1x", "a.png"},
             {"t.json", "out.png"},
             {"-x", "t.json"},
         }) {
        Options o;
        std::string error;
        EXPECT_FALSE(ParseOptions(args, o, error)) << (args.empty() ? "(none)" : args.back());
        EXPECT_FALSE(error.empty());
    }
}

// A library frame: header and YV12 planes filled with y, v and u.
std::vector<std::uint8_t> MakeFrame(int w, int h, std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    const SDBitmapInfoHeader header = SDYV12Header(w, h);
    const std::size_t luma = static_cast<std::size_t>(w) * h;
    const std::size_t chroma = (header.biSizeImage - luma) / 2;
    std::vector<std::uint8_t> bytes(sizeof(header) + header.biSizeImage);
    std::memcpy(bytes.data(), &header, sizeof(header));
    std::uint8_t* pixels = bytes.data() + sizeof(header);
    std::memset(pixels, y, luma);
    std::memset(pixels + luma, v, chroma);
    std::memset(pixels + luma + chroma, u, chroma);
    return bytes;
}

const SDBitmapInfoHeader* AsFrame(const std::vector<std::uint8_t>& bytes)
{
    return reinterpret_cast<const SDBitmapInfoHeader*>(bytes.data());
}

// Every pixel of each plane equals its value (within tolerance).
void ExpectPicture(const AVFrame* p, int y, int u, int v, int tolerance = 0)
{
    ASSERT_NE(p, nullptr);
    const int values[3] = {y, u, v};
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? p->width : (p->width + 1) / 2;
        const int h = plane == 0 ? p->height : (p->height + 1) / 2;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                ASSERT_NEAR(p->data[plane][row * p->linesize[plane] + col], values[plane], tolerance)
                    << "plane " << plane << " at " << col << "," << row;
    }
}

TEST(PictureConverterTest, CopiesAFrameOfItsSizeAndPutsUBeforeV)
{
    PictureConverter converter(6, 4);
    ASSERT_TRUE(converter.Ok());
    ExpectPicture(converter.Convert(AsFrame(MakeFrame(6, 4, 50, 90, 200))), 50, 90, 200);
}

TEST(PictureConverterTest, DropsTheOddLastRowAndColumnOfAnOddFrame)
{
    PictureConverter converter(4, 2);
    ExpectPicture(converter.Convert(AsFrame(MakeFrame(5, 3, 60, 100, 150))), 60, 100, 150);
}

TEST(PictureConverterTest, ScalesAFrameOfAnotherSize)
{
    PictureConverter converter(64, 48);
    ExpectPicture(converter.Convert(AsFrame(MakeFrame(16, 12, 120, 80, 170))), 120, 80, 170, 1);
    EXPECT_EQ(converter.UnreadableFrames(), 0);
}

TEST(PictureConverterTest, GivesBlackForANullOrUnreadableFrame)
{
    PictureConverter converter(8, 8);
    auto wrongFormat = MakeFrame(8, 8, 200, 200, 200);
    reinterpret_cast<SDBitmapInfoHeader*>(wrongFormat.data())->biCompression = 0;
    auto tooShort = MakeFrame(8, 8, 200, 200, 200);
    reinterpret_cast<SDBitmapInfoHeader*>(tooShort.data())->biSizeImage = 95;
    auto badSize = MakeFrame(8, 8, 200, 200, 200);
    reinterpret_cast<SDBitmapInfoHeader*>(badSize.data())->biHeight = -8;

    for (const SDBitmapInfoHeader* frame : {static_cast<const SDBitmapInfoHeader*>(nullptr), AsFrame(wrongFormat),
                                            AsFrame(tooShort), AsFrame(badSize)}) {
        ExpectPicture(converter.Convert(frame), 16, 128, 128);
    }
    EXPECT_EQ(converter.UnreadableFrames(), 3);
}

TEST(ProgressTest, ShowsPercentSpeedAndTimeLeft)
{
    EXPECT_EQ(Progress::Line(3.0, 12.0, 1.0), " 25% [######                  ]    3.0/12.0 s    3.0x  0:03 left");
    EXPECT_EQ(Progress::Line(0.0, 12.0, 0.0), "  0% [                        ]    0.0/12.0 s    0.0x  --:-- left");
    EXPECT_EQ(Progress::Line(12.0, 12.0, 4.0), "100% [########################]   12.0/12.0 s    3.0x  0:00 left");
    EXPECT_EQ(Progress::Line(1.0, 7200.0, 2.0), "  0% [                        ]    1.0/7200.0 s    0.5x  3:59:58 left");
}

TEST(ProgressTest, PrintsNothingWhenDisabled)
{
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    Progress progress(10.0, false, sink);
    progress.Update(5.0);
    progress.Finish();
    EXPECT_EQ(std::ftell(sink), 0);
    std::fclose(sink);
}

TEST(UtfTest, ConvertsPathsToUtf16)
{
    EXPECT_EQ(Utf8ToUtf16("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5"), u"a\u00e9\u20ac\U0001F3B5");
    // Malformed, overlong and surrogate sequences.
    EXPECT_EQ(Utf8ToUtf16("\xff" "a\xc3"), u"\uFFFD" "a\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xc0\xaf" "b\xed\xa0\x80"), u"\uFFFD" "b\uFFFD");
}

} // namespace
