// The parts of slide-render that need no media: the timeline reader, the
// command line, the picture converter, the progress line, UTF conversion.
#include "Encoding.h"
#include "FieldLocator.h"
#include "Limits.h"
#include "Options.h"
#include "Picture.h"
#include "Progress.h"
#include "Spelling.h"
#include "Timeline.h"
#include "Utf.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <optional>
#include <vector>

namespace {

using namespace render;

// Feeds PositionOfOffset byte offsets and checks the 1-based line and column it gives back. The
// same function turns LocateField's offsets into positions in FieldLocatorTest below.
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

// Parses one timeline that sets some fields and leaves others out, so both the values read and the
// defaults filled in can be checked on the same records. The second argument of ParseTimeline is
// the folder relative paths start from; the third is the name that errors begin with.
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
    // Channels is not in the text, so it stays 0, while the Volum left out of the source becomes
    // 100: an absent field takes its own default, which need not be zero.
    EXPECT_EQ(t.audio->format.Channels, 0);
    ASSERT_EQ(t.audio->sources.size(), 1u);
    // The relative "a.wav" is joined to the base folder, while the video source's "/abs/v.mp4"
    // further down is already absolute and must come through unchanged.
    EXPECT_EQ(t.audio->sources[0].resolved, std::filesystem::path("/base/a.wav"));
    EXPECT_EQ(t.audio->sources[0].params.dStart, 1.5);
    EXPECT_EQ(t.audio->sources[0].params.Volum, 100);
    EXPECT_EQ(t.audio->sources[0].params.Track, 2);

    const VideoOutputFormat& f = t.video->format;
    EXPECT_EQ(f.Width, 320);
    EXPECT_DOUBLE_EQ(f.FrameRate, 29.97);
    // The text gives OverlayData and OverlayRect but neither OverlayMode nor OverlayParam, so 1
    // and 100 are the reader's defaults.
    EXPECT_EQ(f.OverlayMode, 1);
    EXPECT_EQ(f.OverlayParam, 100);
    EXPECT_EQ(f.OverlayRect[0], 1);
    EXPECT_EQ(f.OverlayRect[3], 4);
    const std::u16string overlay = u"/base/logo.png";
    // OverlayData holds UTF-16, and its bytes are compared with the terminator included: 14 units
    // of path plus one zero unit, 30 bytes in all. Without the + 1, a path that ran on into
    // leftover text would still pass.
    EXPECT_EQ(std::memcmp(f.OverlayData, overlay.c_str(), (overlay.size() + 1) * 2), 0);
    EXPECT_EQ(t.video->sources[0].resolved, std::filesystem::path("/abs/v.mp4"));
    // The four numbers of a rectangle are taken in the order left, top, right, bottom, so [5, 6,
    // 7, 8] puts 5 in left and 8 in bottom. Checking both ends catches a reader that takes width
    // and height instead.
    EXPECT_EQ(t.video->sources[0].params.CropRect.left, 5);
    EXPECT_EQ(t.video->sources[0].params.CropRect.bottom, 8);
    EXPECT_EQ(t.video->sources[0].params.FlipFlag, 1);
}

// Each text breaks one rule of the reader, which must return false and name the field by its full
// path, array index included, such as video.sources[0].CropRect[3].
TEST(TimelineTest, RefusesFieldsThatDoNotFitTheirRecords)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // Where a position is given, it is that of the field's key: in the second case the quote that
    // opens "sources" is character 12. A missing field has no key, so the object that lacks it is
    // pointed at, the brace at character 24 in the third case. A root of the wrong type gets no
    // position at all.
    const Case cases[] = {
        {"[]", "t.json: the timeline: expected an object"},
        {R"({"audio": {"sources": []}})", "t.json:1:12: audio.sources: expected a non-empty array of sources"},
        {R"({"audio": {"sources": [{"dStart": 1}]}})", "t.json:1:24: audio.sources[0].path: missing"},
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
        {R"({"audio": {"sources": [{"path": "a"}]}, "extra": 1})", "t.json:1:41: extra: unknown field"},
        {R"({"audio": {"SampleRate": 384001, "sources": [{"path": "a"}]}})", "audio.SampleRate: expected 0"},
        {R"({"video": {"Width": 2, "Height": 2, "FrameRate": 1000.5, "sources": [{"path": "a"}]}})",
         "video.FrameRate: expected 0 (the first source's rate) up to 1000"},
        // An escaped NUL would cut the path short where the library reads it.
        {R"({"audio": {"sources": [{"path": "tone.wav\u0000x.txt"}]}})",
         "audio.sources[0].path: a path cannot hold a NUL character"},
        {R"({"video": {"Width": 2, "Height": 2, "sources": [{"path": "a"}, {"path": "\u0000"}]}})",
         "video.sources[1].path: a path cannot hold a NUL character"},
        {R"({"video": {"Width": 2, "Height": 2, "OverlayData": "logo.png\u0000.txt", "sources": [{"path": "a"}]}})",
         "video.OverlayData: a path cannot hold a NUL character"},
    };
    for (const Case& c : cases) {
        // A fresh Timeline and error for each text keep a message left by one case from satisfying
        // the next.
        Timeline t;
        std::string error;
        EXPECT_FALSE(ParseTimeline(c.text, "/base", "t.json", t, error)) << c.text;
        // A substring is searched for, so a case may quote just the part of the message it is
        // about; the rest of the wording can change without touching the table.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n" << error;
    }
}

// Numbers too large for a double are refused with the position of the number itself, not of its
// key as in the test above: in the first case the key starts at character 12 and 1e400 at 26. The
// check covers integer fields too, such as SampleRate and Volum.
TEST(TimelineTest, ANumberBeyondADoubleIsRefusedWithItsLineAndColumn)
{
    struct Case {
        std::string text;
        const char* error;
    };
    // The third number is 1000 nines, about 1e1000 against a double's largest value of about
    // 1.8e308. Its message quotes the first digits and ends in dots, so a huge literal cannot
    // flood the error line.
    const Case cases[] = {
        {R"({"audio": {"SampleRate": 1e400, "sources": [{"path": "a"}]}})", "t.json:1:26: number out of range: 1e400"},
        {"{\n  \"audio\": {\"sources\": [\n    {\"path\": \"a\", \"dStart\": -1e999}]}}",
         "t.json:3:29: number out of range: -1e999"},
        {R"({"audio": {"sources": [{"path": "a", "Volum": )" + std::string(1000, '9') + "}]}}",
         "t.json:1:47: number out of range: 9999999999999999999999999999999999999999..."},
    };
    for (const Case& c : cases) {
        Timeline t;
        std::string error;
        EXPECT_FALSE(ParseTimeline(c.text, "/base", "t.json", t, error)) << c.text;
        // The whole message is compared here, so text added after the number would fail the test
        // too.
        EXPECT_EQ(error, c.error);
    }
}

// The length limit is a second step after parsing: CheckTimelineTimes goes over the finished
// records with the limit the caller passes in. It has the file's name but not its text, which is
// why its messages carry no line and column.
TEST(TimelineLimitsTest, ATimeBeyondTheMaximumLengthIsRefusedByItsField)
{
    struct Case {
        const char* source;     // the fields of one source
        double maxSeconds;
        const char* error;      // null: accepted
    };
    // The limit itself is still allowed: 86400 passes in all four time fields and 86400.5 does
    // not. The same 1.8e19 is refused under the default and accepted under 2e19, so the bound
    // really comes from the argument.
    const Case cases[] = {
        {R"("dStart": 86400, "dEnd": 86400, "dTrimFrom": 86400, "dTrimTo": 86400)", kDefaultMaxSeconds, nullptr},
        {R"("dStart": 1e308)", kDefaultMaxSeconds, "t.json: video.sources[1].dStart: 1e+308 s is beyond the "
                                                   "timeline's maximum; the maximum length is 86400 s"},
        {R"("dEnd": 86400.5)", kDefaultMaxSeconds, "video.sources[1].dEnd: 86400.5 s is beyond"},
        {R"("dTrimFrom": 1e10)", kDefaultMaxSeconds, "video.sources[1].dTrimFrom"},
        {R"("dTrimTo": 1.8e19)", kDefaultMaxSeconds, "video.sources[1].dTrimTo: 1.8e+19 s"},
        {R"("dTrimTo": 1.8e19)", 2e19, nullptr},
        {R"("dStart": 11)", 10.0, "(--max-length raises it)"},
    };
    for (const Case& c : cases) {
        // The field under test sits in the second video source, so a message must say sources[1]
        // to match. The audio source's dStart of 5 is below the smallest limit in the table, 10,
        // and cannot be what gets refused.
        const std::string text = R"({"audio": {"sources": [{"path": "a", "dStart": 5}]},
            "video": {"Width": 2, "Height": 2, "sources": [{"path": "a"}, {"path": "b", )" +
                                 std::string(c.source) + "}]}}";
        Timeline t;
        std::string error;
        // Parsing must succeed even with 1e308, which is a valid double. A failure here means the
        // reader has begun to judge lengths, which is the next call's job.
        ASSERT_TRUE(ParseTimeline(text, "/base", "t.json", t, error)) << error;
        const bool accepted = CheckTimelineTimes(t, c.maxSeconds, "t.json", error);
        EXPECT_EQ(accepted, c.error == nullptr) << c.source;
        if (c.error != nullptr) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.source << "\n" << error;
        }
    }
}

// The tool's picture-size bound is FFmpeg's own rule, which every writer
// meets: the same answer at its edges as libavutil's check.
TEST(TimelineLimitsTest, ThePictureSizeBoundIsFfmpegs)
{
    // av_image_check_size logs an error for a size it refuses, which would clutter the test's
    // output. The level is global to the process, so it stays quiet for the tests that run
    // afterwards as well.
    av_log_set_level(AV_LOG_QUIET);
    // Neighbouring sizes such as 16255 and 16256, or 16128 and 16129 beside 16384, differ by a
    // single pixel, so a bound that is off by one gives a different answer from the library's. The
    // swapped pairs check that width and height are treated alike. No expected answer is written
    // down: the linked libavutil supplies it.
    const int sizes[][2] = {{1, 1},         {16255, 16255}, {16256, 16256}, {16384, 16128}, {16384, 16129},
                            {16128, 16384}, {16129, 16384}, {16384, 16384}, {16384, 1},     {8192, 8192}};
    for (const auto& [w, h] : sizes)
        EXPECT_EQ(FfmpegMakesPicture(w, h), av_image_check_size(w, h, 0, nullptr) == 0) << w << "x" << h;
}

TEST(TimelineTest, RefusesAnOverlayPathLongerThanItsField)
{
    // The resolved path is what counts: "/base/" and 600 letters make 606 UTF-16 units, over the
    // 511 the message allows. A name short enough by itself can therefore still be refused in a
    // deep folder.
    const std::string name(600, 'x');
    const std::string text = R"({"video": {"Width": 2, "Height": 2, "OverlayData": ")" + name +
                             R"(", "sources": [{"path": "a"}]}})";
    Timeline t;
    std::string error;
    EXPECT_FALSE(ParseTimeline(text, "/base", "t.json", t, error));
    EXPECT_NE(error.find("video.OverlayData: the resolved path is longer than 511 UTF-16 units"), std::string::npos)
        << error;
}

// One Options object is parsed into repeatedly, and each check looks at what the latest command
// line must have set. The mode follows from the options given, and the kind of output from the
// file's extension.
TEST(OptionsTest, ReadsTheThreeModes)
{
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({"dir/show.json"}, o, error));
    EXPECT_EQ(o.mode, Mode::Render);
    // With no output named, the timeline's own name is used with .mp4, and its folder is dropped:
    // dir/show.json gives show.mp4 in the current folder.
    EXPECT_EQ(o.output, std::filesystem::path("show.mp4"));
    ASSERT_TRUE(ParseOptions({"-q", "t.json", "out.y4m"}, o, error));
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(OutputKindOf(o.output), OutputKind::Y4m);
    // The upper-case .PNG is accepted as a still's file, as x.WAV is recognised below: extensions
    // are compared without regard to case.
    ASSERT_TRUE(ParseOptions({"t.json", "--frame", "2.5", "a.PNG"}, o, error));
    EXPECT_EQ(o.mode, Mode::Still);
    EXPECT_EQ(o.stillTime, 2.5);
    ASSERT_TRUE(ParseOptions({"--info", "t.json"}, o, error));
    EXPECT_EQ(o.mode, Mode::Info);
    EXPECT_EQ(OutputKindOf("x.WAV"), OutputKind::Wav);
    EXPECT_EQ(OutputKindOf("x.mkv"), OutputKind::Container);
    // None of the command lines so far gave --max-length, so the default must still stand here.
    // This check has to come before the next parse, which sets 172800.
    EXPECT_EQ(o.maxSeconds, kDefaultMaxSeconds);
    ASSERT_TRUE(ParseOptions({"--max-length", "172800", "t.json"}, o, error));
    EXPECT_EQ(o.maxSeconds, 172800.0);
}

// Command lines that must be refused with some message; the wording is left to
// SaysInOneLineWhatIsWrong. They cover no file at all, one file too many, modes that exclude each
// other, an option without its value, a flag given a value, and numbers out of range or with
// letters after them.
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
             {"t.json", "--sheet", "s.jpg"},
             {"t.json", "--play", "--info"},
             {"t.json", "--crf"},
             {"t.json", "--quiet=1"},
             {"t.json", "--max-length"},
             {"t.json", "--max-length", "0"},
             {"t.json", "--max-length", "-1"},
             {"t.json", "--max-length", "1h"},
         }) {
        Options o;
        std::string error;
        EXPECT_FALSE(ParseOptions(args, o, error)) << (args.empty() ? "(none)" : args.back());
        EXPECT_FALSE(error.empty());
    }
}

TEST(OptionsTest, ReadsTheNewModesAndTheEncoderSettings)
{
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({"t.json", "--sheet", "s.png"}, o, error)) << error;
    EXPECT_EQ(o.mode, Mode::Sheet);
    EXPECT_EQ(o.output, std::filesystem::path("s.png"));

    // Starting again from a default Options keeps the sheet's mode and output out of the next
    // checks, so a value found there must come from its own command line.
    o = Options{};
    ASSERT_TRUE(ParseOptions({"--play", "t.json", "--play-script", "space quit", "--skip-refused"}, o, error)) << error;
    EXPECT_EQ(o.mode, Mode::Play);
    EXPECT_EQ(o.playScript, "space quit");
    EXPECT_TRUE(o.skipRefused);

    o = Options{};
    // A value may follow its option as the next word or after an equals sign, as --crf=31 does.
    // The k stands for a thousand, so 96k is stored as 96000 bits per second.
    ASSERT_TRUE(ParseOptions({"t.json", "o.webm", "--video-codec", "vp9", "--crf=31", "--audio-codec", "opus",
                              "--audio-bitrate", "96k"},
                             o, error))
        << error;
    EXPECT_EQ(o.encode.videoCodec, "vp9");
    EXPECT_EQ(o.encode.crf, 31);
    EXPECT_EQ(o.encode.audioCodec, "opus");
    EXPECT_EQ(o.encode.audioBitrate, 96000);
    // videoBitrate is empty unless asked for, which lets ResolveEncoding tell "not given" from a
    // given rate. Filling in a default here would make it clash with the crf on the same line.
    EXPECT_FALSE(o.encode.videoBitrate);

    o = Options{};
    ASSERT_TRUE(ParseOptions({"t.json", "o.mkv", "--bitrate", "2.5M", "--preset", "slow"}, o, error)) << error;
    EXPECT_EQ(o.encode.videoBitrate, 2500000);
    EXPECT_EQ(o.encode.preset, "slow");

    // Help and version win over everything else on the line.
    for (const char* word : {"--help", "-h", "--version"}) {
        o = Options{};
        // --bogus is not an option, yet parsing succeeds: an unknown word must not keep the user
        // from the help that would explain it.
        ASSERT_TRUE(ParseOptions({word, "--bogus"}, o, error)) << word;
        EXPECT_EQ(o.mode, std::string(word) == "--version" ? Mode::Version : Mode::Help);
    }
}

// Each command line must give the message quoted beside it, or one containing that part. The codec
// messages list what this build offers, so these cases hold where the linked FFmpeg has encoders
// for h264, vp9, mpeg4, ffv1, aac, opus, mp3 and flac.
TEST(OptionsTest, SaysInOneLineWhatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // The file's name is quoted as typed, so o.XYZ keeps its capitals. --size is read for an .otio
    // input and refused for a .json one, and 16384x16384 fails although both numbers are readable,
    // because the picture as a whole is too large. --frame takes two values, a time and a file,
    // which is why the equals form is refused for it.
    const Case cases[] = {
        {{"t.json", "o.txt"},
         "'o.txt' has an extension slide-render does not write; it writes .mp4, .m4v, .mov, .mkv, .webm, .m4a, .wav, .y4m, "
         ".otio (and .png with --frame or --sheet)"},
        {{"t.json", "o"}, "'o' has no extension; it writes .mp4"},
        {{"t.json", "o.XYZ"}, "'o.XYZ' has an extension slide-render does not write"},
        {{"t.json", "o.wav", "--crf", "20"}, "--crf applies to an encoded file, not to a .wav output"},
        {{"t.json", "o.otio", "--crf", "20"}, "--crf applies to an encoded file, not to a .otio output"},
        {{"t.json", "o.otio", "--range", "0", "10"}, "--range needs a rendered file, not an .otio timeline"},
        {{"t.json", "o.mp4", "--size", "640x360"},
         "--size sets the size of an .otio timeline; a timeline file gives its own Width and Height"},
        {{"t.otio", "o.mp4", "--size", "640"}, "--size: '640' is not a picture size such as 1280x720"},
        {{"t.otio", "o.mp4", "--size", "0x360"}, "--size: '0x360' is not a picture size"},
        {{"t.otio", "o.mp4", "--size", "16384x16384"}, "--size: '16384x16384' is not a picture size"},
        {{"t.json", "--info", "--audio-codec", "aac"}, "--audio-codec applies to a rendered file, not to --info"},
        {{"t.json", "--play-script", "quit"}, "--play-script needs --play"},
        {{"t.json", "--frame", "1", "a.png", "--sheet", "b.png"}, "--frame and --sheet cannot be combined"},
        {{"t.json", "--video-codec", "h265"},
         "--video-codec: unknown video codec 'h265' (this build offers h264, vp9, mpeg4, ffv1)"},
        {{"t.json", "--audio-codec", "vorbis"},
         "--audio-codec: unknown audio codec 'vorbis' (this build offers aac, opus, mp3, flac)"},
        {{"t.json", "--crf", "-3"}, "--crf: '-3' is not a whole number from 0"},
        {{"t.json", "--bitrate", "fast"}, "--bitrate: 'fast' is not a rate such as 2M"},
        {{"t.json", "--audio-bitrate", "12"}, "--audio-bitrate: '12' is not a rate"},
        {{"t.json", "--frame", "1"}, "--frame needs a time in seconds and a .png file"},
        {{"t.json", "--sheet"}, "--sheet needs a .png file"},
        {{"t.json", "--info=1"}, "--info takes no value"},
        {{"t.json", "--frame=1", "a.png"}, "--frame takes its values as separate words"},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        EXPECT_FALSE(ParseOptions(c.args, o, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The message must stay on one line, whatever the option or the length of the list it
        // prints.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(OptionsTest, HelpListsEveryOptionAndExitCode)
{
    const std::string help = UsageText();
    // The space or newline demanded after each name stops a longer option from standing in for a
    // shorter one: without it, --play would be found inside --play-script even if its own entry
    // were gone.
    for (const char* option : {"--frame", "--sheet", "--play", "--play-script", "--info", "--video-codec", "--crf",
                               "--bitrate", "--preset", "--audio-codec", "--audio-bitrate", "--skip-refused",
                               "--quiet", "--verbose", "--help", "--version"})
        EXPECT_TRUE(help.find(std::string(option) + " ") != std::string::npos ||
                    help.find(std::string(option) + "\n") != std::string::npos)
            << option;
    // The help must print each entry of ExitCodes() as two spaces, the code, two spaces and the
    // meaning, so a code added to that list without reaching the help fails here.
    for (const ExitCodeText& code : ExitCodes())
        EXPECT_NE(help.find("  " + std::to_string(code.code) + "  " + code.meaning + "\n"), std::string::npos)
            << code.code;
    std::size_t start = 0;
    // Measures each line that ends in a newline, without the newline itself, against a limit of
    // 80. A longer option text has to be wrapped onto a further line.
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
}

// ResolveEncoding combines three layers: the command line's settings, then the timeline's, then
// the defaults of the container and of the codec chosen. Each row gives the first two and the
// encoding that must come out.
TEST(EncodingTest, ChoosesTheContainersDefaultsAndTheGivenSettings)
{
    struct Case {
        const char* extension;
        EncodeSettings timeline;
        EncodeSettings command;
        // A null video means the container takes no picture. In the numbers, a crf of -1 and a
        // bitrate of 0 mean that none applies.
        const char* video;
        const char* audio;
        int crf;
        std::int64_t bitrate;
        const char* preset;
    };
    EncodeSettings crf30;
    crf30.crf = 30;
    EncodeSettings bitrate1M;
    bitrate1M.videoBitrate = 1000000;
    EncodeSettings vp9;
    vp9.videoCodec = "vp9";
    EncodeSettings slow;
    slow.preset = "slow";
    EncodeSettings mpeg4;
    mpeg4.videoCodec = "mpeg4";
    // Quality defaults follow the codec, not the container: .mkv with vp9 gets vp9's crf 32 and
    // keeps the container's aac. In the .mov row the two layers set different fields, so both
    // survive, preset slow and crf 30. Crf and bitrate are rivals, so the command's choice clears
    // the timeline's: with crf 30 below and 1000000 above, crf ends as -1.
    const Case cases[] = {
        {".mp4", {}, {}, "h264", "aac", 20, 0, "veryfast"},
        {".webm", {}, {}, "vp9", "opus", 32, 0, ""},
        {".mkv", vp9, {}, "vp9", "aac", 32, 0, ""},
        {".mov", slow, crf30, "h264", "aac", 30, 0, "slow"},
        // A rate on the command line replaces the timeline's.
        {".mp4", crf30, bitrate1M, "h264", "aac", -1, 1000000, "veryfast"},
        {".mp4", bitrate1M, crf30, "h264", "aac", 30, 0, "veryfast"},
        {".m4v", mpeg4, {}, "mpeg4", "aac", -1, 0, ""},
        // Audio alone: the timeline's video settings are for its other
        // renders.
        {".m4a", mpeg4, {}, nullptr, "aac", -1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        Encoding e;
        std::string error;
        ASSERT_TRUE(ResolveEncoding(*ContainerOf(c.extension), c.timeline, c.command, e, error)) << error;
        // The null case is checked apart because the other branch reads e.video->name, which would
        // crash for .m4a.
        if (c.video == nullptr)
            EXPECT_EQ(e.video, nullptr);
        else
            EXPECT_STREQ(e.video->name, c.video);
        EXPECT_STREQ(e.audio->name, c.audio);
        EXPECT_EQ(e.crf, c.crf);
        EXPECT_EQ(e.videoBitrate, c.bitrate);
        EXPECT_EQ(e.preset, c.preset);
    }
}

TEST(EncodingTest, RefusesWhatTheContainerOrTheCodecCannotDo)
{
    struct Case {
        const char* extension;
        EncodeSettings settings;
        const char* error;
    };
    // Builds an EncodeSettings with just the fields a case needs: the lambda passed in changes a
    // default object, and the rest stays unset. That keeps each row to the settings that cause its
    // refusal.
    auto with = [](auto set) {
        EncodeSettings s;
        set(s);
        return s;
    };
    // The crf rows use the first value past each codec's range, 52 for h264 and 64 for vp9. The
    // others pair a setting with a codec or container that has no use for it: a preset for vp9, a
    // bitrate for lossless flac, video settings for .m4a.
    const Case cases[] = {
        {".webm", with([](EncodeSettings& s) { s.videoCodec = "h264"; }),
         "a .webm file cannot hold h264 video (it takes vp9)"},
        {".webm", with([](EncodeSettings& s) { s.audioCodec = "aac"; }),
         "a .webm file cannot hold aac audio (it takes opus)"},
        {".mov", with([](EncodeSettings& s) { s.audioCodec = "flac"; }), "a .mov file cannot hold flac audio"},
        {".mp4", with([](EncodeSettings& s) { s.videoCodec = "theora"; }), "unknown video codec 'theora'"},
        {".mp4", with([](EncodeSettings& s) { s.crf = 20; s.videoBitrate = 1000000; }),
         "crf and bitrate cannot be combined"},
        {".mp4", with([](EncodeSettings& s) { s.crf = 52; }), "crf 52 is out of h264's range 0 to 51"},
        {".webm", with([](EncodeSettings& s) { s.crf = 64; }), "crf 64 is out of vp9's range 0 to 63"},
        {".mp4", with([](EncodeSettings& s) { s.videoCodec = "mpeg4"; s.crf = 3; }),
         "mpeg4 has no crf mode: give a bitrate instead"},
        {".webm", with([](EncodeSettings& s) { s.preset = "fast"; }), "vp9 takes no preset"},
        {".mp4", with([](EncodeSettings& s) { s.preset = "quick"; }), "unknown preset 'quick' (one of ultrafast,"},
        {".mkv", with([](EncodeSettings& s) { s.audioCodec = "flac"; s.audioBitrate = 128000; }),
         "flac is lossless: an audio bitrate does not apply"},
        {".m4a", with([](EncodeSettings& s) { s.crf = 20; }),
         "a .m4a file holds audio alone: video encoder settings do not apply"},
        {".m4a", with([](EncodeSettings& s) { s.audioCodec = "flac"; }), "a .m4a file cannot hold flac audio"},
    };
    for (const Case& c : cases) {
        Encoding e;
        std::string error;
        // The settings go in as the command line's, over an empty timeline, so nothing is
        // inherited that could be the cause of the refusal instead.
        EXPECT_FALSE(ResolveEncoding(*ContainerOf(c.extension), {}, c.settings, e, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// A build without an H.264 encoder and libopus, as a package may be
// configured.
bool WithoutX264OrOpus(const char* encoder)
{
    // True means the build has the encoder. The argument is FFmpeg's encoder name, not the
    // codec's: h264 disappears only when both libx264 and libopenh264 are denied.
    return std::strcmp(encoder, "libx264") != 0 && std::strcmp(encoder, "libopenh264") != 0 &&
           std::strcmp(encoder, "libopus") != 0;
}

// The LGPL build (Windows): H.264 through OpenH264, not x264.
bool WithOpenH264(const char* encoder)
{
    return std::strcmp(encoder, "libx264") != 0;
}

// Denies each encoder it is asked about, which brings out the wording for a build that offers
// nothing.
bool WithoutAny(const char*)
{
    return false;
}

TEST(EncodingTest, OffersWhatTheBuildEncodes)
{
    // A codec slide-render knows but cannot encode here is told apart from one it does not know:
    // the first message names the encoders that would be needed, the second calls the name
    // unknown. Both end with what is left. An empty string means there is no problem.
    EXPECT_EQ(VideoCodecProblem("h264", WithoutX264OrOpus),
              "this build has no encoder for h264 (libx264 or libopenh264); it offers vp9, mpeg4, ffv1");
    EXPECT_EQ(AudioCodecProblem("opus", WithoutX264OrOpus),
              "this build has no encoder for opus (libopus); it offers aac, mp3, flac");
    EXPECT_EQ(VideoCodecProblem("h265", WithoutX264OrOpus),
              "unknown video codec 'h265' (this build offers vp9, mpeg4, ffv1)");
    EXPECT_EQ(AudioCodecProblem("aac", WithoutAny), "this build has no encoder for aac (aac); it offers none");
    EXPECT_EQ(VideoCodecProblem("mpeg4", WithoutX264OrOpus), "");

    // The default is the container's first codec the build encodes.
    Encoding e;
    std::string error;
    ASSERT_TRUE(ResolveEncoding(*ContainerOf(".mp4"), {}, {}, e, error, WithoutX264OrOpus)) << error;
    EXPECT_STREQ(e.video->name, "mpeg4");
    EXPECT_STREQ(e.audio->name, "aac");
    // A codec that was asked for is not replaced. The .mp4 default above moved on from h264 to
    // mpeg4, but h264 named in the timeline is an error, even in .mkv, which could hold three
    // other codecs.
    EncodeSettings h264;
    h264.videoCodec = "h264";
    EXPECT_FALSE(ResolveEncoding(*ContainerOf(".mkv"), h264, {}, e, error, WithoutX264OrOpus));
    EXPECT_EQ(error, "this build has no encoder for h264 (libx264 or libopenh264); it offers vp9, mpeg4, ffv1");
    // Here vp9 is available and the sound is what fails: opus is the one audio codec .webm takes,
    // so there is no other to fall back on.
    EXPECT_FALSE(ResolveEncoding(*ContainerOf(".webm"), {}, {}, e, error, WithoutX264OrOpus));
    EXPECT_EQ(error, "this build has no encoder for opus (libopus); it offers aac, mp3, flac");

    // Codecs are listed in order of preference, so the first on each line is the container's
    // default: mpeg4 for .mp4 once h264 is gone. A container keeps its line even with one side
    // empty, as .webm does with "audio none".
    EXPECT_EQ(BuildFormatsText(WithoutX264OrOpus), "  .mp4   video mpeg4, vp9; audio aac, mp3\n"
                                                   "  .m4v   video mpeg4, vp9; audio aac, mp3\n"
                                                   "  .mov   video mpeg4; audio aac, mp3\n"
                                                   "  .mkv   video vp9, mpeg4, ffv1; audio aac, mp3, flac\n"
                                                   "  .webm  video vp9; audio none\n"
                                                   "  .m4a   video none; audio aac, mp3\n");
    // Debian's FFmpeg has every encoder slide-render offers.
    EXPECT_EQ(BuildFormatsText(), "  .mp4   video h264, mpeg4, vp9; audio aac, mp3, opus\n"
                                  "  .m4v   video h264, mpeg4, vp9; audio aac, mp3, opus\n"
                                  "  .mov   video h264, mpeg4; audio aac, mp3\n"
                                  "  .mkv   video h264, vp9, mpeg4, ffv1; audio aac, opus, mp3, flac\n"
                                  "  .webm  video vp9; audio opus\n"
                                  "  .m4a   video none; audio aac, mp3, opus\n");
    // The help contains this same text, so the formats it shows are those of the running build.
    EXPECT_NE(UsageText().find(BuildFormatsText()), std::string::npos);
}

TEST(EncodingTest, TakesH264FromOpenH264WithoutX264)
{
    // .mp4 still defaults to H.264 and AAC, through OpenH264, which keeps to
    // a bitrate: none given, a tenth of a bit per pixel, at least 100 kb/s.
    Encoding e;
    std::string error;
    ASSERT_TRUE(ResolveEncoding(*ContainerOf(".mp4"), {}, {}, e, error, WithOpenH264)) << error;
    EXPECT_STREQ(e.video->name, "h264");
    // The codec's name stays h264 while the encoder behind it changes, so code that needs to know
    // about crf or presets must look at the encoder, not the name.
    EXPECT_STREQ(e.video->encoder, "libopenh264");
    EXPECT_STREQ(e.audio->name, "aac");
    EXPECT_EQ(e.crf, -1);
    EXPECT_EQ(e.preset, "");
    // 1280 x 720 x 25 is 23040000 pixels a second, and a tenth of that is 2304000. The small
    // picture would get 160 x 120 x 25 / 10 = 48000, so the minimum of 100000 applies instead.
    EXPECT_EQ(VideoBitrate(e, 1280, 720, 25.0), 2304000);
    EXPECT_EQ(VideoBitrate(e, 160, 120, 25.0), 100000);
    EncodeSettings bitrate;
    bitrate.videoBitrate = 800000;
    ASSERT_TRUE(ResolveEncoding(*ContainerOf(".mkv"), {}, bitrate, e, error, WithOpenH264)) << error;
    // A rate that was given is used as it is, whatever the picture's size: 800000 here, well under
    // the 2304000 worked out for the same picture above.
    EXPECT_EQ(VideoBitrate(e, 1280, 720, 25.0), 800000);

    // x264's settings are refused, naming what it takes.
    EncodeSettings crf;
    crf.crf = 20;
    // A crf is refused rather than turned into some bitrate, and the message names the option to
    // use instead. The defaults for the same encoder carry neither crf nor preset, so a plain .mp4
    // still resolves.
    EXPECT_FALSE(ResolveEncoding(*ContainerOf(".mp4"), {}, crf, e, error, WithOpenH264));
    EXPECT_EQ(error, "h264 is libopenh264's in this build, which has no crf mode: give a bitrate instead (--bitrate)");
    EncodeSettings preset;
    preset.preset = "slow";
    EXPECT_FALSE(ResolveEncoding(*ContainerOf(".mp4"), {}, preset, e, error, WithOpenH264));
    EXPECT_EQ(error, "h264 takes no preset (presets are for h264 through libx264)");

    // --help says so; with x264 it has nothing to say.
    const std::string formats = BuildFormatsText(WithOpenH264);
    EXPECT_NE(formats.find("  .mp4   video h264, mpeg4, vp9; audio aac, mp3, opus\n"), std::string::npos);
    EXPECT_NE(formats.find("  h264 is libopenh264's here: it takes --bitrate, not --crf or --preset\n"),
              std::string::npos);
    EXPECT_EQ(BuildFormatsText().find("--bitrate"), std::string::npos);

    // Other encoders' bitrates are theirs to choose without one.
    ASSERT_TRUE(ResolveEncoding(*ContainerOf(".webm"), {}, {}, e, error, WithOpenH264)) << error;
    EXPECT_EQ(VideoBitrate(e, 1280, 720, 25.0), 0);
}

// --crf's and --preset's help, with each option's lines joined: what the
// build's h264 takes.
TEST(OptionsTest, HelpOnCrfAndPresetIsTheBuildsOwn)
{
    // The help wraps an option's text onto lines indented by 26 spaces. Turning each such break
    // into one space makes the option a single line again, so the checks below do not depend on
    // where the text was wrapped. Each pass removes one newline, so the loop ends.
    const auto joined = [](std::string help) {
        const std::string indent = "\n" + std::string(26, ' ');
        for (std::size_t at; (at = help.find(indent)) != std::string::npos;)
            help.replace(at, indent.size(), " ");
        return help;
    };
    const std::string x264 = joined(UsageText());
    EXPECT_NE(x264.find("--crf N                 constant quality, lower is better: h264 20 (0-51), vp9 32 (0-63) "
                        "by default; not mpeg4, ffv1\n"),
              std::string::npos)
        << x264;
    EXPECT_NE(x264.find("--preset NAME           h264's speed, ultrafast ... placebo; veryfast by default\n"),
              std::string::npos)
        << x264;

    // With OpenH264, h264 moves from the list of codecs with a default crf to the list of those
    // without one, and the preset text says why no codec takes a preset.
    const std::string openH264 = joined(UsageText(WithOpenH264));
    EXPECT_NE(openH264.find("--crf N                 constant quality, lower is better: vp9 32 (0-63) by default; "
                            "not h264, mpeg4, ffv1\n"),
              std::string::npos)
        << openH264;
    EXPECT_NE(openH264.find("--preset NAME           x264's speed presets: none of this build's video codecs takes "
                            "one (h264 is libopenh264's here)\n"),
              std::string::npos)
        << openH264;

    const std::string none = joined(UsageText(WithoutAny));
    EXPECT_NE(none.find("--crf N                 constant quality: none of this build's video codecs has it\n"),
              std::string::npos)
        << none;
}

// Reads a number with an optional k or M, in thousands and millions, and refuses what cannot be a
// sensible rate or has anything after the suffix.
TEST(EncodingTest, ReadsBitrates)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> bits;
    };
    // The bounds show in the cases: 999 is too low, 1000M is still accepted and 1001M is not. A
    // fraction is allowed before the suffix, so 1.5m is 1500000, and a small m means the same as
    // M. A suffix without a number is refused.
    for (const Case& c : {Case{"128000", 128000}, Case{"128k", 128000}, Case{"2M", 2000000}, Case{"1.5m", 1500000},
                          Case{"1000M", 1000000000}, Case{"999", std::nullopt}, Case{"1001M", std::nullopt},
                          Case{"", std::nullopt}, Case{"-5k", std::nullopt}, Case{"5kb", std::nullopt},
                          Case{"k", std::nullopt}, Case{"nan", std::nullopt}}) {
        std::int64_t bits = 0;
        // The return value says whether bits can be used; the number is compared just for texts
        // that must be accepted.
        EXPECT_EQ(ParseBitrate(c.text, bits), c.bits.has_value()) << c.text;
        if (c.bits) {
            EXPECT_EQ(bits, *c.bits) << c.text;
        }
    }
}

// ClosestName ignores case and allows for a small slip: two letters swapped in dStrat, one letter
// too many in volume. With nothing near enough it returns an empty string, so that an error can
// leave out its "did you mean". ReadsTheOutputSection shows those hints in use.
TEST(SpellingTest, SuggestsTheNameMeantAndNothingFarFetched)
{
    const std::vector<std::string> known = {"path", "dStart", "dEnd", "dTrimFrom", "dTrimTo", "Volum"};
    EXPECT_EQ(ClosestName("dStrat", known), "dStart");
    EXPECT_EQ(ClosestName("volume", known), "Volum");
    EXPECT_EQ(ClosestName("VOLUM", known), "Volum");
    EXPECT_EQ(ClosestName("dTrimForm", known), "dTrimFrom");
    EXPECT_EQ(ClosestName("dend", known), "dEnd");
    EXPECT_EQ(ClosestName("colour", known), "");
    EXPECT_EQ(ClosestName("x", known), "");
}

TEST(FieldLocatorTest, FindsTheFieldAnErrorNames)
{
    // Traps for a search that does not follow the syntax: a "video" key inside a line comment,
    // brackets and an escaped quote inside a string, and a closing brace inside a block comment.
    // Taking any of them as structure would put the later fields in the wrong place.
    const std::string text = "{ // \"video\": not this one\n"
                             "  \"audio\": {\"note\": \"{[\\\"\", \"sources\": [ {\"path\": \"a\"},\n"
                             "    /* } */ {\"path\": \"b\", \"Volum\": 1e3} ] },\n"
                             "  \"video\": {\"Width\": [1, 2]}\n}";
    struct Case {
        const char* path;
        std::size_t line, column;
    };
    for (const Case& c : {Case{"audio", 2, 3}, Case{"audio.sources", 2, 29}, Case{"audio.sources[1]", 3, 13},
                          Case{"audio.sources[1].Volum", 3, 27}, Case{"video.Width", 4, 13},
                          Case{"video.Width[1]", 4, 26}}) {
        std::size_t offset = 0;
        ASSERT_TRUE(LocateField(text, c.path, offset)) << c.path;
        const TextPosition p = PositionOfOffset(text, offset);
        EXPECT_EQ(p.line, c.line) << c.path;
        EXPECT_EQ(p.column, c.column) << c.path;
    }
    std::size_t offset = 0;
    // Paths that lead nowhere return false: an index past the end, an unknown key, a member asked
    // of an array. "the timeline" is the label the reader uses for the root, which is why an error
    // about the root has no position.
    for (const char* missing : {"audio.sources[2]", "audio.gone", "video.Width.x", "", "the timeline"})
        EXPECT_FALSE(LocateField(text, missing, offset)) << missing;
}

// The Output section fills the same EncodeSettings the command line does, with the same rate
// syntax, so 96k becomes 96000. The reader keeps the preset "x" as it stands; whether a preset
// exists is judged later, by ResolveEncoding.
TEST(TimelineTest, ReadsTheOutputSection)
{
    Timeline t;
    std::string error;
    ASSERT_TRUE(ParseTimeline(R"({"Output": {"videoCodec": "vp9", "crf": 28, "audioCodec": "opus",
                                             "audioBitrate": "96k", "preset": "x"},
                                  "audio": {"sources": [{"path": "a"}]}})",
                              "/base", "t.json", t, error))
        << error;
    EXPECT_EQ(t.output.videoCodec, "vp9");
    EXPECT_EQ(t.output.crf, 28);
    EXPECT_EQ(t.output.audioCodec, "opus");
    EXPECT_EQ(t.output.audioBitrate, 96000);
    EXPECT_EQ(t.output.preset, "x");

    struct Case {
        const char* text;
        const char* error;
    };
    // Field names are matched with their exact case, so audiocodec and output are unknown, and the
    // suggestion gives the right spelling. A field inside Output is reported at character 13, the
    // section's own key at character 2.
    for (const Case& c : {
             Case{R"({"Output": {"bitrate": "lots"}, "audio": {"sources": [{"path": "a"}]}})",
                  "t.json:1:13: Output.bitrate: expected a rate such as 2M"},
             Case{R"({"Output": {"crf": -1}, "audio": {"sources": [{"path": "a"}]}})",
                  "t.json:1:13: Output.crf: must not be negative"},
             Case{R"({"Output": {"audiocodec": "aac"}, "audio": {"sources": [{"path": "a"}]}})",
                  "t.json:1:13: Output.audiocodec: unknown field (did you mean audioCodec?)"},
             Case{R"({"output": {}, "audio": {"sources": [{"path": "a"}]}})",
                  "t.json:1:2: output: unknown field (did you mean Output?)"},
         }) {
        EXPECT_FALSE(ParseTimeline(c.text, "/base", "t.json", t, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// A library frame: header and YV12 planes filled with y, v and u.
std::vector<std::uint8_t> MakeFrame(int w, int h, std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    const SDBitmapInfoHeader header = SDYV12Header(w, h);
    const std::size_t luma = static_cast<std::size_t>(w) * h;
    // The chroma size comes from the header's biSizeImage instead of being worked out here, so the
    // planes fill exactly the image size the header states, for odd sizes too. The parameters come
    // in the order y, u, v, but V is written before U, as YV12 stores them.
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
    // The pointer looks into the vector's own bytes, so the vector must outlive its use. A
    // temporary from MakeFrame is good until the end of the full expression, which is why the
    // tests convert and check within one statement.
    return reinterpret_cast<const SDBitmapInfoHeader*>(bytes.data());
}

// Every pixel of each plane equals its value (within tolerance).
void ExpectPicture(const AVFrame* p, int y, int u, int v, int tolerance = 0)
{
    // An ASSERT ends this helper, not the test that called it. It has to come first, since the
    // loops below read through p.
    ASSERT_NE(p, nullptr);
    const int values[3] = {y, u, v};
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? p->width : (p->width + 1) / 2;
        const int h = plane == 0 ? p->height : (p->height + 1) / 2;
        // Chroma planes are half the size, rounded up. Rows are found through linesize, which may
        // be larger than the width because FFmpeg pads its rows; stepping by width would then read
        // the wrong pixels.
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
    // U and V get clearly different values, 90 and 200, so planes left in the library's order
    // would fail at once. The tolerance is 0: a frame already of the right size must be copied,
    // not resampled.
    ExpectPicture(converter.Convert(AsFrame(MakeFrame(6, 4, 50, 90, 200))), 50, 90, 200);
}

TEST(PictureConverterTest, DropsTheOddLastRowAndColumnOfAnOddFrame)
{
    PictureConverter converter(4, 2);
    // A 5 x 3 frame goes into a 4 x 2 picture, and the tolerance is still 0, so the values must
    // come through exact.
    ExpectPicture(converter.Convert(AsFrame(MakeFrame(5, 3, 60, 100, 150))), 60, 100, 150);
}

TEST(PictureConverterTest, ScalesAFrameOfAnotherSize)
{
    PictureConverter converter(64, 48);
    // Scaling 16 x 12 up to 64 x 48 passes through rounding arithmetic, so each value may be off
    // by one. A frame of another size is not an unreadable one, and the counter must stay at 0.
    ExpectPicture(converter.Convert(AsFrame(MakeFrame(16, 12, 120, 80, 170))), 120, 80, 170, 1);
    EXPECT_EQ(converter.UnreadableFrames(), 0);
}

// Three frames are damaged in one header field each, and the converter must reject them from the
// header. Their pixels are all 200, so anything copied from them would show against the expected
// black.
TEST(PictureConverterTest, GivesBlackForANullOrUnreadableFrame)
{
    PictureConverter converter(8, 8);
    auto wrongFormat = MakeFrame(8, 8, 200, 200, 200);
    reinterpret_cast<SDBitmapInfoHeader*>(wrongFormat.data())->biCompression = 0;
    auto tooShort = MakeFrame(8, 8, 200, 200, 200);
    // An 8 x 8 picture needs 64 + 16 + 16 = 96 bytes, so 95 is one byte short. Accepting it would
    // mean reading past the image size the header declares.
    reinterpret_cast<SDBitmapInfoHeader*>(tooShort.data())->biSizeImage = 95;
    auto badSize = MakeFrame(8, 8, 200, 200, 200);
    reinterpret_cast<SDBitmapInfoHeader*>(badSize.data())->biHeight = -8;

    // The cast gives the null the same type as the other entries, without which the list's element
    // type could not be deduced.
    for (const SDBitmapInfoHeader* frame : {static_cast<const SDBitmapInfoHeader*>(nullptr), AsFrame(wrongFormat),
                                            AsFrame(tooShort), AsFrame(badSize)}) {
        // 16, 128, 128 is black in limited-range YUV; zeros in all three planes would come out
        // green.
        ExpectPicture(converter.Convert(frame), 16, 128, 128);
    }
    // Four frames went in and three are counted: a null means there is no picture at that point,
    // which is not an error, so it gives black without adding to the count.
    EXPECT_EQ(converter.UnreadableFrames(), 3);
}

// Line takes the seconds done, the total and the time spent. For 3 of 12 s after 1 s: 25%, 6 of
// the bar's 24 marks, a speed of 3 / 1 = 3.0x, and (12 - 3) / 3 = 3 s left.
TEST(ProgressTest, ShowsPercentSpeedAndTimeLeft)
{
    EXPECT_EQ(Progress::Line(3.0, 12.0, 1.0), " 25% [######                  ]    3.0/12.0 s    3.0x  0:03 left");
    // With no time spent there is no speed to divide by, so the time left is shown as dashes.
    EXPECT_EQ(Progress::Line(0.0, 12.0, 0.0), "  0% [                        ]    0.0/12.0 s    0.0x  --:-- left");
    EXPECT_EQ(Progress::Line(12.0, 12.0, 4.0), "100% [########################]   12.0/12.0 s    3.0x  0:00 left");
    // 1 s done in 2 s is 0.5x, so the other 7199 s take 14398 s, which is 3:59:58: hours appear
    // once they are needed. The share is under one percent and prints as 0%.
    EXPECT_EQ(Progress::Line(1.0, 7200.0, 2.0), "  0% [                        ]    1.0/7200.0 s    0.5x  3:59:58 left");
}

TEST(ProgressTest, FitsTheTerminalsWidth)
{
    // The full line is 66 characters; a narrower terminal shortens the bar,
    // then drops the time left, the speed and the seconds.
    EXPECT_EQ(Progress::Line(3.0, 12.0, 1.0, 80), Progress::Line(3.0, 12.0, 1.0));
    EXPECT_EQ(Progress::Line(3.0, 12.0, 1.0, 50), " 25% [##       ]    3.0/12.0 s    3.0x  0:03 left");
    // At 40 columns the time left has gone, and the room it frees lets the bar grow back to 10
    // places, for a line of 39 characters.
    EXPECT_EQ(Progress::Line(3.0, 12.0, 1.0, 40), " 25% [##        ]    3.0/12.0 s    3.0x");
    EXPECT_EQ(Progress::Line(3.0, 12.0, 1.0, 10), " 25%");
    // The line must be strictly shorter than the terminal, leaving the last column free, so at one
    // column it has to be empty. The larger numbers make a longer line than the cases above, which
    // tests the steps between them harder.
    for (int columns = 1; columns <= 100; ++columns)
        EXPECT_LT(Progress::Line(1234.5, 7200.0, 2.0, columns).size(), static_cast<std::size_t>(columns))
            << columns;
}

TEST(ProgressTest, PrintsNothingWhenDisabled)
{
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    Progress progress(10.0, false, sink);
    progress.Update(5.0);
    progress.Finish();
    // ftell also counts output still in the stream's buffer, so 0 shows that neither Update nor
    // Finish wrote anything, without a flush first.
    EXPECT_EQ(std::ftell(sink), 0);
    std::fclose(sink);
}

TEST(UtfTest, ConvertsPathsToUtf16)
{
    // The four characters take one, two, three and four bytes. The last lies beyond U+FFFF and
    // becomes a surrogate pair, so the result is five UTF-16 units.
    EXPECT_EQ(Utf8ToUtf16("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5"), u"a\u00e9\u20ac\U0001F3B5");
    // Malformed, overlong and surrogate sequences.
    EXPECT_EQ(Utf8ToUtf16("\xff" "a\xc3"), u"\uFFFD" "a\uFFFD");
    // One replacement character stands for a whole bad sequence, not for each byte: two bytes of
    // an overlong slash give one, and the three bytes of an encoded surrogate give one. The
    // literal is split before the b because b is a hex digit and would be read as part of the \xaf
    // escape.
    EXPECT_EQ(Utf8ToUtf16("\xc0\xaf" "b\xed\xa0\x80"), u"\uFFFD" "b\uFFFD");
}

} // namespace
