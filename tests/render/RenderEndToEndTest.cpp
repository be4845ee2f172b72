// slide-render end to end: a small timeline of generated media rendered
// into each kind of output, through the real library and its siblings.
#include "MediaTools.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>

namespace {

using rt::Quote;
using rt::Tool;

// The frames and levels of rt::kTwoClipTimeline.
constexpr int kFrames = 45;
// The tests decode audio at this rate and channel count, so a 0.5 s tone is 0.5 * 48000 * 2 =
// 48000 interleaved values.
constexpr int kRate = 48000;
constexpr int kChannels = 2;
// The tone's level: a sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2).
constexpr double kToneDb = -9.03;
// Half the amplitude is 20 * log10(0.5) = -6.02 dB, which puts the second, half-volume tone at
// -15.05 dB.
constexpr double kHalfToneDb = kToneDb - 6.02;

// The expected plane values of one flat-coloured timeline frame. Luma climbs by 8 per frame within
// a clip: frame 19 is 20 + 8 * 19 = 172 in clip A, and frame 44 is clip B's frame 19, 30 + 8 * 19
// = 182.
struct ExpectedFrame {
    int index;
    int y, u, v;
};
// Clip B's output frame k is timeline frame 25 + k.
constexpr ExpectedFrame kFramesToCheck[] = {
    {0, 20, 128, 128}, {10, 100, 128, 128}, {19, 172, 128, 128}, {30, 70, 100, 160}, {44, 182, 100, 160},
};

class RenderTest : public ::testing::Test {
protected:
    // Runs before each test, so a test may overwrite timeline.json or add media without upsetting
    // the next one.
    void SetUp() override
    {
        dir_ = rt::TestFolder();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against
        // half-made media.
        ASSERT_TRUE(rt::MakeTwoClipTimeline(dir_));
    }

    // Takes the arguments as one command-line string. Callers pass their own paths through Quote.
    // The result keeps stdout, stderr and the exit code apart, and the tests check them
    // separately.
    rt::CommandResult Render(const std::string& args) { return rt::Run(Tool(args)); }
    std::string Timeline() const { return Quote(dir_ / "timeline.json"); }

    std::filesystem::path dir_;
};

TEST_F(RenderTest, Mp4HasBothStreamsTheTimelinesLengthAndItsFrames)
{
    const auto out = dir_ / "out.mp4";
    const rt::CommandResult r = Render("-q " + Timeline() + " " + Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With -q a successful render must print nothing at all on stderr.
    EXPECT_EQ(r.err, "");

    const nlohmann::json probe = rt::Probe(out);
    // Fatal, because the lines below index both entries, and a const json array must not be
    // indexed past its end.
    ASSERT_EQ(probe["streams"].size(), 2u);
    // The order of the streams in the file is not part of the check, so each one is picked by its
    // type.
    const nlohmann::json& video = probe["streams"][0]["codec_type"] == "video" ? probe["streams"][0] : probe["streams"][1];
    const nlohmann::json& audio = probe["streams"][0]["codec_type"] == "audio" ? probe["streams"][0] : probe["streams"][1];
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], 64);
    EXPECT_EQ(video["height"], 48);
    EXPECT_EQ(video["r_frame_rate"], "25/1");
    // ffprobe reports this count and the sample rate as JSON strings, but width, height and
    // channels as numbers, hence the std::to_string on some expectations only.
    EXPECT_EQ(video["nb_read_frames"], std::to_string(kFrames));
    // 45 frames at 25 per second last 1.8 s.
    EXPECT_NEAR(std::stod(video["duration"].get<std::string>()), 1.8, 1e-6);
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], std::to_string(kRate));
    EXPECT_EQ(audio["channels"], kChannels);
    // The sound ends with the second tone, at 1.0 + 0.5 = 1.5 s. The tolerance leaves room for one
    // AAC frame of 1024 samples, about 0.021 s.
    EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), 1.5, 0.03);
    // The file as a whole lasts as long as its longer stream, here the video.
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 1.8, 0.01);

    const std::vector<rt::PlaneMeans> frames = rt::DecodeFrameMeans(out, 64, 48);
    // Fatal, because the loop below indexes frames up to 44.
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    for (const ExpectedFrame& e : kFramesToCheck) {
        SCOPED_TRACE("frame " + std::to_string(e.index));
        // Lossy coding needs some slack, but 2.5 is well under the luma step of 8 between
        // neighbouring frames, so a picture that is one frame early or late still fails.
        EXPECT_NEAR(frames[e.index].y, e.y, 2.5);
        EXPECT_NEAR(frames[e.index].u, e.u, 2.5);
        EXPECT_NEAR(frames[e.index].v, e.v, 2.5);
    }

    const std::vector<std::int16_t> samples = rt::DecodeAudio(out, kRate, kChannels);
    // The three windows lie inside the first tone (0 to 0.5 s), the silence (0.5 to 1.0 s) and the
    // second tone (1.0 to 1.5 s). Each stays 0.1 s clear of the edges, where a lossy codec smears
    // the change of level.
    EXPECT_NEAR(rt::LevelDb(samples, kRate, kChannels, 0.1, 0.4), kToneDb, 0.3);
    EXPECT_LT(rt::LevelDb(samples, kRate, kChannels, 0.6, 0.9), -60.0);
    EXPECT_NEAR(rt::LevelDb(samples, kRate, kChannels, 1.1, 1.4), kHalfToneDb, 0.3);
}

// A timeline with one section must give a file with one stream, not a second, empty one.
TEST_F(RenderTest, Mp4HoldsTheSectionsTheTimelineHas)
{
    struct Case {
        const char* timeline;
        const char* codec;
        int width, height;   // 0 for audio
    };
    // An odd output size is encoded one row and column smaller.
    const Case cases[] = {
        {R"({"audio": {"sources": [{"path": "media/tone.wav"}]}})", "aac", 0, 0},
        {R"({"video": {"Width": 63, "Height": 47, "FrameRate": 25, "sources": [{"path": "media/a.mkv"}]}})", "h264",
         62, 46},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeline);
        rt::WriteText(dir_ / "one.json", c.timeline);
        // Both cases write to this name, so the second render also has to replace an existing
        // file.
        const auto out = dir_ / "one.mp4";
        const rt::CommandResult r = Render("-q " + Quote(dir_ / "one.json") + " " + Quote(out));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const nlohmann::json probe = rt::Probe(out);
        ASSERT_EQ(probe["streams"].size(), 1u);
        const nlohmann::json& stream = probe["streams"][0];
        EXPECT_EQ(stream["codec_name"], c.codec);
        // A zero width marks the audio case, which has no picture size or frame count and is
        // checked by its duration instead.
        if (c.width != 0) {
            EXPECT_EQ(stream["width"], c.width);
            EXPECT_EQ(stream["height"], c.height);
            EXPECT_EQ(stream["nb_read_frames"], "20");
        } else {
            EXPECT_NEAR(std::stod(stream["duration"].get<std::string>()), 0.5, 0.03);
        }
    }
}

TEST_F(RenderTest, WavHoldsTheMixedSamplesExactly)
{
    const auto out = dir_ / "out.wav";
    const rt::CommandResult r = Render("-q " + Timeline() + " " + Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const std::string bytes = rt::ReadBytes(out);
    // 1.5 s * 48000 * 2 channels * 2 bytes = 288000 bytes of samples after a 44-byte header. Being
    // fatal, the check also keeps the header offsets read below inside the string.
    ASSERT_EQ(bytes.size(), 44u + 288000u);
    // Reads n bytes (at most 4) as a little-endian number, starting from the most significant one.
    // The bytes 80 BB 00 00 give 0, 0, 0xBB, then 0xBB80 = 48000. The cast to unsigned char stops
    // a byte such as 0x80 from being sign-extended and spoiling the bits above it.
    auto le = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size counts what follows the field itself: the file size less 8 bytes.
    EXPECT_EQ(le(4, 4), 36u + 288000u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    // Format tag 1 is plain PCM.
    EXPECT_EQ(le(20, 2), 1u);
    EXPECT_EQ(le(22, 2), 2u);
    EXPECT_EQ(le(24, 4), 48000u);
    EXPECT_EQ(le(34, 2), 16u);
    // The data chunk comes straight after the 16-byte format chunk, which began at offset 20. An
    // extra chunk in between would move it and fail here.
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le(40, 4), 288000u);

    // The source tone and the mix go through the same decoder, so their samples can be compared
    // for equality.
    const std::vector<std::int16_t> tone = rt::DecodeAudio(dir_ / "media/tone.wav", kRate, kChannels);
    const std::vector<std::int16_t> mix = rt::DecodeAudio(out, kRate, kChannels);
    ASSERT_EQ(tone.size(), 48000u);
    ASSERT_EQ(mix.size(), 144000u);
    // One pass checks the three 0.5 s parts together: the first tone at 0, silence at 48000, and
    // the second tone at 96000, which is 1.0 s * 48000 * 2. The assertions are fatal so that a
    // wrong mix reports its first bad sample and not thousands of them.
    for (std::size_t i = 0; i < 48000; ++i) {
        ASSERT_EQ(mix[i], tone[i]) << "sample " << i;
        ASSERT_EQ(mix[48000 + i], 0) << "sample " << 48000 + i;
        // The product is computed as int, so it cannot overflow 16 bits, and the division rounds
        // toward zero: a sample of -3 becomes -150 / 100 = -1. A mixer that rounded another way
        // would fail here.
        ASSERT_EQ(mix[96000 + i], tone[i] * 50 / 100) << "sample " << 96000 + i;
    }
}

TEST_F(RenderTest, Y4mHoldsEveryFrameExactly)
{
    const auto out = dir_ / "out.y4m";
    const rt::CommandResult r = Render("-q " + Timeline() + " " + Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const std::string bytes = rt::ReadBytes(out);
    const std::string header = "YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n";
    ASSERT_EQ(bytes.compare(0, header.size(), header), 0) << bytes.substr(0, 80);
    // The 6 bytes of "FRAME\n", a full-size luma plane of 3072 bytes and two chroma planes of half
    // the width and height, 768 bytes each: 4614 in all.
    const std::size_t frameBytes = 6 + 64 * 48 + 2 * 32 * 24;
    // The exact size rules out trailing data and keeps the offsets used in the loop in range.
    ASSERT_EQ(bytes.size(), header.size() + kFrames * frameBytes);
    // Every frame: clip A's 20 frames, black in the gap up to B's start
    // frame (25), then B's output frames 0 to 19.
    for (int k = 0; k < kFrames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        // These formulas agree with kFramesToCheck: k = 10 gives 20 + 80 = 100, and k = 30 gives
        // 30 + 8 * 5 = 70. Black is luma 16, the bottom of the limited range that the header
        // declares.
        const ExpectedFrame e = k < 20   ? ExpectedFrame{k, 20 + 8 * k, 128, 128}
                                : k < 25 ? ExpectedFrame{k, 16, 128, 128}
                                         : ExpectedFrame{k, 30 + 8 * (k - 25), 100, 160};
        const std::size_t at = header.size() + k * frameBytes;
        ASSERT_EQ(bytes.compare(at, 6, "FRAME\n"), 0);
        const std::string y = bytes.substr(at + 6, 64 * 48);
        const std::string u = bytes.substr(at + 6 + 64 * 48, 32 * 24);
        const std::string v = bytes.substr(at + 6 + 64 * 48 + 32 * 24, 32 * 24);
        // The output is uncompressed, so every pixel has to match without tolerance. A value above
        // 127, such as 172, may turn negative as a char, but it is the same byte on both sides.
        EXPECT_EQ(y, std::string(y.size(), static_cast<char>(e.y)));
        EXPECT_EQ(u, std::string(u.size(), static_cast<char>(e.u)));
        EXPECT_EQ(v, std::string(v.size(), static_cast<char>(e.v)));
    }
}

TEST_F(RenderTest, FrameWritesThePictureShownAtThatTime)
{
    struct Case {
        const char* seconds;
        double y, u, v;
    };
    // 0.4 s is clip A's frame 10; 1.2 s, 0.2 s into clip B, its frame 5.
    for (const Case& c : {Case{"0.4", 100, 128, 128}, Case{"1.2", 70, 100, 160}}) {
        SCOPED_TRACE(c.seconds);
        const auto png = dir_ / (std::string("at-") + c.seconds + ".png");
        const rt::CommandResult r = Render(Timeline() + " --frame " + c.seconds + " " + Quote(png));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const nlohmann::json probe = rt::Probe(png);
        EXPECT_EQ(probe["streams"][0]["codec_name"], "png");
        EXPECT_EQ(probe["streams"][0]["width"], 64);
        EXPECT_EQ(probe["streams"][0]["height"], 48);
        const std::vector<rt::PlaneMeans> frames = rt::DecodeFrameMeans(png, 64, 48);
        ASSERT_EQ(frames.size(), 1u);
        // PNG has no YUV form, so the picture goes to RGB and back before it is measured. The
        // small tolerance covers that rounding.
        EXPECT_NEAR(frames[0].y, c.y, 2.0);
        EXPECT_NEAR(frames[0].u, c.u, 2.0);
        EXPECT_NEAR(frames[0].v, c.v, 2.0);
    }
}

TEST_F(RenderTest, InfoShowsTheSlidesAndWhatTheLibraryMadeOfEachSource)
{
    // --info takes no output file and reports on stdout.
    const rt::CommandResult r = Render(Timeline() + " --info");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Most of the expected texts end in a newline, which pins the end of the printed line as well
    // as its start. BytesPerSecond is 48000 * 2 channels * 2 bytes = 192000.
    for (const char* line : {
             "audio: SampleRate 48000, Channels 2, BitsPerSample 16, BytesPerSecond 192000, Duration 1.500 s, "
             "CapsFlag 0\n",
             "  source 2: media/tone.wav  accepted\n",
             "    AudioClip::OutputLen[0.5], OriginalLen[0.5].\n",
             "video: Width 64, Height 48, FrameRate 25.000, TotalFrames 45 (1.800 s), Extra1 0, Extra2 0, "
             "CapsFlag 0\n",
             "  source 2: media/b.mkv  accepted\n",
             "    VideoClip::Source Video Info: (64x48) 25.000000fps, 20total frames, CapsFlag[0].\n",
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nnot in:\n" << r.out;
    EXPECT_EQ(r.out.find("AddAudioSource["), std::string::npos);
}

TEST_F(RenderTest, InfoShowsTheFormatTakenFromTheFirstSource)
{
    // SampleRate, Channels and FrameRate are left out and must come from the sources. Width and
    // Height are given, and differ from the 64x48 source, to show that stated values are kept.
    rt::WriteText(dir_ / "timeline.json", R"({
      "audio": {"sources": [{"path": "media/tone.wav"}]},
      "video": {"Width": 32, "Height": 24, "sources": [{"path": "media/a.mkv"}]}
    })");
    const rt::CommandResult r = Render(Timeline() + " --info");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("audio: SampleRate 48000, Channels 2, BitsPerSample 16, BytesPerSecond 192000, "
                         "Duration 0.500 s"),
              std::string::npos)
        << r.out;
    // 20 source frames at the source's 25 per second give 0.800 s.
    EXPECT_NE(r.out.find("video: Width 32, Height 24, FrameRate 25.000, TotalFrames 20 (0.800 s)"), std::string::npos)
        << r.out;
}

TEST_F(RenderTest, InfoNamesARefusedSourceAndTheReason)
{
    std::string timeline = rt::kTwoClipTimeline;
    // The search text includes dStart 1.0, so it finds the second use of the tone and not the
    // first. Only the path's length is replaced, which leaves the rest of the entry as it was. If
    // the text were not there, replace would throw and fail the test.
    timeline.replace(timeline.find("media/tone.wav\", \"dStart\": 1.0"), std::strlen("media/tone.wav"),
                     "media/missing.wav");
    rt::WriteText(dir_ / "timeline.json", timeline);
    const rt::CommandResult r = Render(Timeline() + " --info");
    // A refused source does not make --info fail. The report says that the timeline cannot be
    // rendered, but the exit code stays 0.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* line : {
             "  source 2: media/missing.wav  REFUSED: file not found\n"
             "    MediaSource::Open cannot open the file, error[-2]. file name[",
             "    AudioClip::GetAudioInfo faild with DecMod[0].\n",
             "cannot render: audio source 2 (media/missing.wav) was refused\n",
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nnot in:\n" << r.out;
    // The clip's description of the zeroed record it was given is left out.
    const std::size_t refused = r.out.find("REFUSED");
    // Fatal, because substr throws when it is given npos as its start.
    ASSERT_NE(refused, std::string::npos);
    // The search covers only the text from the refusal to the video section, so the same words
    // elsewhere in the report do not matter. If no video section followed, substr would clamp the
    // length to the end of the text.
    EXPECT_EQ(r.out.substr(refused, r.out.find("\nvideo:", refused) - refused).find("Source Audio Info"),
              std::string::npos)
        << r.out;
}

// Errors a user can act on: the exit code and what stderr names.
struct ErrorCase {
    // Becomes the last part of the GoogleTest name, so it has to be unique in the table and made
    // of letters and digits.
    const char* name;
    const char* timeline;       // written to bad.json; null: the good timeline
    const char* args;           // after the tool's name; {T} is the timeline, {D} the test folder
    // In this table 2 stands for arguments or output settings that cannot be used, 3 for a
    // timeline that cannot be read or understood, 4 for sources or an overlay that stop the
    // render, and 5 for an output that cannot be created. A well-formed Output section that the
    // container cannot take is 2, while a misspelt field in it is 3.
    int exitCode;
    // Each text must occur somewhere in stderr. Their order is not checked.
    std::vector<const char*> says;
};

const ErrorCase kErrorCases[] = {
    {"SyntaxError", "{\n  \"audio\": {\n    \"SampleRate\": 48000,\n    \"Channels\": 2,,\n", "{T} {D}/o.mp4", 3,
     {"bad.json:4:19: syntax error while parsing object key - unexpected ','"}},
    {"ColumnsCountCharacters", "{\n  \"\xc3\xa9\": @\n}", "{T} {D}/o.mp4", 3, {"bad.json:2:8: syntax error"}},
    {"TruncatedFile", "{\n  \"video\": {\n", "{T} {D}/o.mp4", 3, {"bad.json:3:1: ", "unexpected end of input"}},
    {"UnknownField",
     R"({"video": {"Width": 64, "Height": 48, "FrameRate": 25, "sources": [{"path": "media/a.mkv", "dStrat": 1}]}})",
     "{T} {D}/o.mp4", 3, {"bad.json:1:92: video.sources[0].dStrat: unknown field (did you mean dStart?)"}},
    {"WrongType", R"({"audio": {"sources": [{"path": "media/tone.wav", "Volum": "loud"}]}})", "{T} {D}/o.wav", 3,
     {"bad.json:1:51: audio.sources[0].Volum: expected an integer"}},
    {"NoSections", "{}", "{T} {D}/o.mp4", 3, {"neither an \"audio\" nor a \"video\" section"}},
    {"MissingTimeline", nullptr, "{D}/none.json {D}/o.mp4", 3, {"none.json: cannot read the timeline file"}},
    {"TimelineIsAFolder", nullptr, "{D} {D}/o.mp4", 3, {": a folder, not a timeline file"}},
    {"MissingSource", R"({"audio": {"sources": [{"path": "media/gone.wav"}]}})", "{T} {D}/o.wav", 4,
     {"cannot render: audio source 1 (media/gone.wav) was refused\n"
      "  audio source 1 (media/gone.wav) was refused: file not found\n"
      "    MediaSource::Open cannot open the file, error[-2]. file name[",
      "    AudioSlide::Get audio info failure["}},
    {"NotMedia", R"({"video": {"Width": 64, "Height": 48, "FrameRate": 25, "sources": [{"path": "bad.json"}]}})",
     "{T} {D}/o.mp4", 4,
     {"  video source 1 (bad.json) was refused: not a media file (no demuxer of this build recognises it)\n"
      "    MediaSource::Open not a readable media file, error[",
      "    VideoClip::GetVideoInfo faild with DecMod[0].\n"}},
    {"NoVideoStream",
     R"({"video": {"Width": 64, "Height": 48, "FrameRate": 25, "sources": [{"path": "media/a.mkv"},
        {"path": "media/tone.wav"}]}})",
     "{T} {D}/o.mp4", 4,
     {"  video source 2 (media/tone.wav) was refused: no video stream\n"
      "    MediaSource::Open no video stream with Track[0]. file name["}},
    {"NoAudioStreamAndNoSourceDescription",
     R"({"audio": {"SampleRate": 48000, "Channels": 2, "sources": [{"path": "media/a.mkv"}]}})", "{T} {D}/o.wav", 4,
     {"  audio source 1 (media/a.mkv) was refused: no audio stream\n"
      "    MediaSource::Open no audio stream with Track[0]. file name["}},
    {"UnreadableFolderAsSource", R"({"audio": {"sources": [{"path": "media"}]}})", "{T} {D}/o.wav", 4,
     {"  audio source 1 (media) was refused: a folder, not a media file\n"}},
    {"MissingOverlay",
     R"({"video": {"Width": 64, "Height": 48, "FrameRate": 25, "OverlayData": "logo.png",
        "sources": [{"path": "media/a.mkv"}]}})",
     "{T} {D}/o.mp4", 4, {"the overlay image", "logo.png' does not exist or cannot be read"}},
    {"NoArguments", nullptr, "", 2, {"no timeline file given", "usage: slide-render"}},
    {"UnknownOption", nullptr, "--fast {T}", 2, {"unknown option '--fast'"}},
    {"FrameWithoutArguments", nullptr, "{T} --frame", 2, {"--frame needs a time in seconds and a .png file"}},
    {"NegativeFrameTime", nullptr, "{T} --frame -1 {D}/f.png", 2, {"--frame: '-1' is not a time in seconds"}},
    {"FrameNotPng", nullptr, "{T} --frame 1 {D}/f.jpg", 2, {"--frame writes a .png file"}},
    {"FramePastTheEnd", nullptr, "{T} --frame 1.8 {D}/f.png", 2, {"--frame 1.8: the video lasts 1.800 s"}},
    {"WavWithoutAudio",
     R"({"video": {"Width": 64, "Height": 48, "FrameRate": 25, "sources": [{"path": "media/a.mkv"}]}})",
     "{T} {D}/o.wav", 2, {"a .wav output needs an audio section"}},
    {"M4aWithoutAudio",
     R"({"video": {"Width": 64, "Height": 48, "FrameRate": 25, "sources": [{"path": "media/a.mkv"}]}})",
     "{T} {D}/o.m4a", 2, {"a .m4a output needs an audio section"}},
    {"JoinIntoAudioAlone", nullptr, "--join {D}/o.m4a {D}/p.mkv", 2, {"--join writes a container (.mp4, "}},
    {"OutputFolderMissing", nullptr, "{T} {D}/no/such/folder/o.mp4", 5, {"o.mp4: cannot create"}},
    {"UnknownExtension", nullptr, "{T} {D}/o.txt", 2,
     {"o.txt' has an extension slide-render does not write; it writes .mp4, .m4v, .mov, .mkv, .webm, .m4a, .wav, .y4m"}},
    {"NoExtension", nullptr, "{T} {D}/o", 2, {"/o' has no extension; it writes .mp4"}},
    {"CodecTheContainerCannotHold", nullptr, "{T} {D}/o.webm --video-codec h264", 2,
     {"o.webm: a .webm file cannot hold h264 video (it takes vp9)"}},
    {"CodecTheBuildLacks", nullptr, "{T} {D}/o.mp4 --video-codec h265", 2,
     {"slide-render: --video-codec: unknown video codec 'h265' (this build offers h264, vp9, mpeg4, ffv1)\n"
      "Try 'slide-render --help' for the options.\n"}},
    {"CrfAndBitrate", nullptr, "{T} {D}/o.mp4 --crf 20 --bitrate 1M", 2, {"crf and bitrate cannot be combined"}},
    {"EncoderSettingForWav", nullptr, "{T} {D}/o.wav --audio-bitrate 96k", 2,
     {"--audio-bitrate applies to an encoded file, not to a .wav output"}},
    {"OutputSectionAgainstTheContainer",
     R"({"Output": {"videoCodec": "mpeg4", "crf": 4},
        "video": {"Width": 64, "Height": 48, "FrameRate": 25, "sources": [{"path": "media/a.mkv"}]}})",
     "{T} {D}/o.mp4", 2, {"o.mp4: mpeg4 has no crf mode: give a bitrate instead"}},
    {"OutputSectionMisspelt",
     R"({"Output": {"videoCodec": "vp9", "bitRate": "1M"},
        "video": {"Width": 64, "Height": 48, "FrameRate": 25, "sources": [{"path": "media/a.mkv"}]}})",
     "{T} {D}/o.mp4", 3, {"bad.json:1:34: Output.bitRate: unknown field (did you mean bitrate?)"}},
    {"EverySourceRefusedAndSkipped", R"({"audio": {"sources": [{"path": "media/gone.wav"}]}})",
     "--skip-refused {T} {D}/o.wav", 4, {"cannot render: every audio source was refused"}},
};

// Takes the parameter through WithParamInterface, because TestWithParam would bring in a second
// ::testing::Test base beside the one from RenderTest.
class RenderErrorTest : public RenderTest, public ::testing::WithParamInterface<ErrorCase> {};

// Fills in the placeholders on its own copy of the text. With /t/bad.json and /t, "{T} {D}/o.mp4"
// becomes "/t/bad.json /t/o.mp4". The search starts again from the front after each replacement,
// so neither path may itself contain a placeholder.
std::string Expand(std::string text, const std::string& timeline, const std::string& dir)
{
    for (std::size_t at; (at = text.find("{T}")) != std::string::npos;)
        text.replace(at, 3, timeline);
    for (std::size_t at; (at = text.find("{D}")) != std::string::npos;)
        text.replace(at, 3, dir);
    return text;
}

TEST_P(RenderErrorTest, ExitsWithItsCodeAndSaysWhatIsWrong)
{
    const ErrorCase& c = GetParam();
    std::string timeline = (dir_ / "timeline.json").string();
    if (c.timeline != nullptr) {
        // The file name is part of the contract with the table: many expected messages begin with
        // bad.json.
        timeline = (dir_ / "bad.json").string();
        rt::WriteText(timeline, c.timeline);
    }
    const rt::CommandResult r = Render(Expand(c.args, timeline, dir_.string()));
    // Not fatal, so a wrong exit code still lets the messages and the absent output be checked.
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    for (const char* text : c.says)
        EXPECT_NE(r.err.find(text), std::string::npos) << text << "\nnot in:\n" << r.err;
    // A failed run must not leave an output behind, not even a partial one. These are the two
    // names most cases write to.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "o.mp4"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "o.wav"));
}

// The generator names each test after its case, so a single one can be picked with a filter such
// as *SyntaxError.
INSTANTIATE_TEST_SUITE_P(Cases, RenderErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST_F(RenderTest, AnArgumentErrorIsOneLineAndAPointerToHelp)
{
    // Three different ways to go wrong: an option that does not exist, an extension that is not
    // written, and a value that is not a number.
    for (const std::string& args : {"--fast " + Timeline(), Timeline() + " o.txt", Timeline() + " --crf x"}) {
        const rt::CommandResult r = Render(args);
        EXPECT_EQ(r.exitCode, 2) << args;
        const std::size_t first = r.err.find('\n');
        ASSERT_NE(first, std::string::npos) << r.err;
        // rfind with position 0 can match only at the start, which makes it a prefix test that
        // does not scan the whole text.
        EXPECT_EQ(r.err.rfind("slide-render: ", 0), 0u) << r.err;
        // Equality, not a search: nothing may stand between the message and the pointer to help,
        // or after it.
        EXPECT_EQ(r.err.substr(first + 1), "Try 'slide-render --help' for the options.\n") << r.err;
    }
}

// The exit codes in --help and in docs/render.md's table are the same.
TEST_F(RenderTest, HelpAndTheDocsAgreeOnExitCodes)
{
    const rt::CommandResult help = Render("--help");
    ASSERT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    std::set<int> inHelp;
    // If the heading were missing, find would give npos and substr would throw, failing the test.
    const std::string codes = help.out.substr(help.out.find("Exit codes:"));
    // An entry is a line indented by exactly two spaces, with a number and two more spaces. The
    // match stops before the line's end, which leaves the next newline free to begin the next
    // entry.
    const std::regex helpLine(R"(\n  (\d+)  )");
    for (auto it = std::sregex_iterator(codes.begin(), codes.end(), helpLine); it != std::sregex_iterator(); ++it)
        inHelp.insert(std::stoi((*it)[1]));

    const std::string docs = rt::ReadBytes(std::filesystem::path(RENDER_SOURCE_DIR) / "docs/render.md");
    const std::size_t table = docs.find("### Exit codes");
    ASSERT_NE(table, std::string::npos);
    // The section runs to the next second-level heading. A "###" heading does not end it, because
    // the pattern wants a space after two signs. With no later heading, substr clamps the length
    // to the end of the file.
    const std::string section = docs.substr(table, docs.find("\n## ", table) - table);
    std::set<int> inDocs;
    // The table's header and divider rows have no number in the first cell, so they do not match.
    const std::regex docsRow(R"(\n\| (\d+) \|)");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), docsRow); it != std::sregex_iterator(); ++it)
        inDocs.insert(std::stoi((*it)[1]));
    // Without this, two patterns that both stopped matching would compare equal as empty sets and
    // the test would pass.
    EXPECT_FALSE(inHelp.empty());
    EXPECT_EQ(inHelp, inDocs);
}

// Each container with its default codecs and with others it holds: the
// streams, and the pictures and sound they decode to.
TEST_F(RenderTest, ContainersHoldTheCodecsAsked)
{
    struct Case {
        const char* output;
        const char* args;
        const char* video;
        const char* audio;
    };
    // Empty args ask for the container's default codecs.
    const Case cases[] = {
        {"o.webm", "", "vp9", "opus"},
        {"o.mkv", "", "h264", "aac"},
        {"o.mov", "", "h264", "aac"},
        {"o.m4v", "--video-codec mpeg4 --audio-codec mp3", "mpeg4", "mp3"},
        {"v.mkv", "--video-codec vp9 --audio-codec flac", "vp9", "flac"},
        {"o.mp4", "--audio-codec opus", "h264", "opus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const auto out = dir_ / c.output;
        const rt::CommandResult r = Render("-q " + Timeline() + " " + Quote(out) + " " + c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const nlohmann::json probe = rt::Probe(out);
        ASSERT_EQ(probe["streams"].size(), 2u);
        for (const nlohmann::json& stream : probe["streams"]) {
            EXPECT_EQ(stream["codec_name"], stream["codec_type"] == "video" ? c.video : c.audio);
            if (stream["codec_type"] != "video")
                continue;
            // What the library makes, said in full, so that no player
            // guesses BT.709 for a large picture.
            EXPECT_EQ(stream.value("color_space", ""), "smpte170m");
            // value() gives an empty string when ffprobe omits the field, so a missing tag fails
            // as a mismatch. Indexing a const json object by a key it lacks would be undefined.
            EXPECT_EQ(stream.value("color_primaries", ""), "smpte170m");
            EXPECT_EQ(stream.value("color_transfer", ""), "smpte170m");
        }
        // The same timeline gives the same bytes again: no random
        // identifiers, no time of writing.
        const auto again = dir_ / (std::string("again-") + c.output);
        ASSERT_EQ(Render("-q " + Timeline() + " " + Quote(again) + " " + c.args).exitCode, 0);
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both whole files when they
        // differ.
        EXPECT_TRUE(rt::ReadBytes(out) == rt::ReadBytes(again));

        const std::vector<rt::PlaneMeans> frames = rt::DecodeFrameMeans(out, 64, 48);
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
        for (const ExpectedFrame& e : kFramesToCheck) {
            SCOPED_TRACE("frame " + std::to_string(e.index));
            // Wider than for the MP4 alone, as several codecs share the limit, yet still only half
            // the luma step of 8 between neighbouring frames.
            EXPECT_NEAR(frames[e.index].y, e.y, 4.0);
            EXPECT_NEAR(frames[e.index].u, e.u, 4.0);
            EXPECT_NEAR(frames[e.index].v, e.v, 4.0);
        }
        const std::vector<std::int16_t> samples = rt::DecodeAudio(out, kRate, kChannels);
        EXPECT_NEAR(rt::LevelDb(samples, kRate, kChannels, 0.1, 0.4), kToneDb, 0.5);
        EXPECT_LT(rt::LevelDb(samples, kRate, kChannels, 0.6, 0.9), -50.0);
        EXPECT_NEAR(rt::LevelDb(samples, kRate, kChannels, 1.1, 1.4), kHalfToneDb, 0.5);
    }
}

// x264 writes its settings into the stream; the audio bitrate shows in the
// container.
TEST_F(RenderTest, EncoderSettingsComeFromTheCommandLineOverTheOutputSection)
{
    struct Case {
        const char* output;   // the timeline's Output section
        const char* args;
        const char* inStream;
        bool ultrafast;       // x264's ultrafast records subme=0
    };
    // The rows go from the default, to options alone, to the section alone, to both. Where the
    // section says crf 33 and the option says 25, the stream must record 25.0. The last row gives
    // a bitrate against the section's crf: the option replaces it, although the two together on
    // the command line are refused.
    const Case cases[] = {
        {"", "", "crf=20.0", false},
        {"", "--crf 37 --preset ultrafast", "crf=37.0", true},
        {R"("Output": {"crf": 33, "preset": "ultrafast"},)", "", "crf=33.0", true},
        {R"("Output": {"crf": 33},)", "--crf 25", "crf=25.0", false},
        {R"("Output": {"crf": 33},)", "--bitrate 300k", "bitrate=300", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + c.args);
        std::string timeline = rt::kTwoClipTimeline;
        // Goes in right after the opening brace, which is why each non-empty section in the table
        // ends with a comma.
        timeline.insert(1, c.output);
        rt::WriteText(dir_ / "timeline.json", timeline);
        const auto out = dir_ / "o.mp4";
        const rt::CommandResult r = Render("-q " + Timeline() + " " + Quote(out) + " " + c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string bytes = rt::ReadBytes(out);
        // x264 stores its settings as readable text inside the stream, so a plain search of the
        // file's bytes finds them.
        EXPECT_NE(bytes.find(c.inStream), std::string::npos);
        // Checked both ways: the mark must be there with ultrafast and absent without it.
        EXPECT_EQ(bytes.find("subme=0") != std::string::npos, c.ultrafast);
    }

    const auto mp3 = dir_ / "o.mkv";
    const rt::CommandResult r =
        Render("-q " + Timeline() + " " + Quote(mp3) + " --audio-codec mp3 --audio-bitrate 96k");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Asks for the stream's bit rate and for its BPS tag, so the figure is found in whichever of
    // the two carries it. 96k is 96000 bits per second.
    const rt::CommandResult rate =
        rt::Run("ffprobe -v error -select_streams a -show_entries stream=bit_rate:stream_tags=BPS -of csv=p=0 " +
                Quote(mp3));
    EXPECT_NE(rate.out.find("96000"), std::string::npos) << rate.out;
}

TEST_F(RenderTest, SkipRefusedRendersTheOtherSourcesAndListsTheRefused)
{
    std::string timeline = rt::kTwoClipTimeline;
    timeline.replace(timeline.find("media/tone.wav\", \"dStart\": 1.0"), std::strlen("media/tone.wav"),
                     "media/missing.wav");
    rt::WriteText(dir_ / "timeline.json", timeline);
    const auto out = dir_ / "out.wav";
    const rt::CommandResult refused = Render("-q " + Timeline() + " " + Quote(out));
    // Without the option, one refused source stops the whole render.
    EXPECT_EQ(refused.exitCode, 4);

    const rt::CommandResult r = Render("--skip-refused " + Timeline() + " " + Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* line : {"slide-render: rendering without 1 refused source:\n",
                             "  audio source 2 (media/missing.wav) was refused: file not found\n"
                             "    MediaSource::Open cannot open the file, error[-2]. file name["})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\nnot in:\n" << r.err;
    // The slide holds the first tone alone.
    const std::vector<std::int16_t> tone = rt::DecodeAudio(dir_ / "media/tone.wav", kRate, kChannels);
    const std::vector<std::int16_t> mix = rt::DecodeAudio(out, kRate, kChannels);
    // The slide now lasts 0.5 s, not 1.5 s: the refused source at 1.0 s leaves no silence behind
    // to hold its place.
    ASSERT_EQ(mix.size(), tone.size());
    EXPECT_EQ(mix, tone);
}

// FFmpeg's own complaints about a broken source stay out of the way unless
// asked for, and then carry the tool's prefix.
TEST_F(RenderTest, FfmpegSpeaksOnlyWithVerboseAndThroughTheToolsPrefix)
{
    ASSERT_TRUE(rt::Ffmpeg("-i " + Quote(dir_ / "media/a.mkv") + " -c:v mpeg4 " + Quote(dir_ / "media/a.mp4")));
    // The statement below writes the first half through a temporary stream, which is flushed and
    // closed when that statement ends, before the tool opens the file.
    const std::string mp4 = rt::ReadBytes(dir_ / "media/a.mp4");
    // The moov atom is at the end: without it nothing can be read.
    std::ofstream(dir_ / "media/cut.mp4", std::ios::binary) << mp4.substr(0, mp4.size() / 2);
    rt::WriteText(dir_ / "timeline.json", R"({"video": {"Width": 64, "Height": 48, "FrameRate": 25,
        "sources": [{"path": "media/cut.mp4"}]}})");
    const rt::CommandResult quiet = Render(Timeline() + " " + Quote(dir_ / "o.mp4"));
    // The source is refused with the same exit code in both runs. Only what stderr shows may
    // differ.
    EXPECT_EQ(quiet.exitCode, 4);
    EXPECT_EQ(quiet.err.find("moov atom not found"), std::string::npos) << quiet.err;

    const rt::CommandResult verbose = Render("--verbose " + Timeline() + " " + Quote(dir_ / "o.mp4"));
    EXPECT_EQ(verbose.exitCode, 4);
    EXPECT_NE(verbose.err.find("moov atom not found"), std::string::npos) << verbose.err;
    // Walks stderr one complete line at a time, moving start past each newline.
    std::size_t start = 0;
    for (std::size_t end; (end = verbose.err.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = verbose.err.substr(start, end - start);
        // Lines indented by two spaces are details under a message, and they carry no prefix.
        if (line.rfind("  ", 0) != 0) {
            EXPECT_EQ(line.rfind("slide-render: ", 0), 0u) << line;
        }
    }
}

// The progress bar in a terminal 50 columns wide fits it; after the
// terminal is narrowed to 36 columns (which sends SIGWINCH), the next lines
// fit the new width.
TEST_F(RenderTest, TheProgressLineFitsTheTerminalAndFollowsAResize)
{
    // 120 s at 25 frames per second is 3000 frames, enough work for the render to be still running
    // when the terminal is resized.
    ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i \"color=c=gray:s=64x48:r=25:d=120\" -c:v ffv1 " + Quote(dir_ / "media/long.mkv")));
    rt::WriteText(dir_ / "long.json", R"({"video": {"Width": 64, "Height": 48, "FrameRate": 25,
        "sources": [{"path": "media/long.mkv"}]}})");
    const std::string timeline = (dir_ / "long.json").string();
    const std::string output = (dir_ / "long.mkv").string();

    winsize size{};
    size.ws_row = 24;
    size.ws_col = 50;
    int terminal = -1;
    // Starts a child with the new terminal as its stdin, stdout and stderr, so the tool sees a
    // real terminal and draws its progress line. The parent gets the other end in terminal.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(RENDER_TOOL, RENDER_TOOL, timeline.c_str(), output.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit ends the child at once, so it neither goes on running
        // the tests nor flushes buffers copied from the parent.
        _exit(127);
    }
    std::string text;
    bool resized = false;
    char buffer[4096];
    // Reads until the child has closed its side, which Linux reports here as an error and not as
    // 0. Either one ends the loop.
    for (ssize_t n; (n = read(terminal, buffer, sizeof(buffer))) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
        // Waits for the first finished line before resizing, so there is something to check at the
        // old width. It searches all the text so far, because an escape sequence can be split
        // between two reads.
        if (!resized && text.find("\x1b[K") != std::string::npos) {
            size.ws_col = 36;
            ioctl(terminal, TIOCSWINSZ, &size);
            // Marks the place in the collected text only. Output that the tool wrote before the
            // resize but that is read later lands after the mark.
            text += "<resized>";
            resized = true;
        }
    }
    close(terminal);
    int status = 0;
    // Waits only after the output has been drained. A child blocked on a full terminal buffer
    // would never exit.
    waitpid(child, &status, 0);
    // The exit status has meaning only for a normal exit, so that is tested first. A failed execl
    // shows up here as 127.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;

    // The drawn lines, "\r" line "\x1b[K", before and after the resize.
    int before = 0, after = 0;
    const std::size_t mark = text.find("<resized>");
    for (std::size_t at = 0; (at = text.find('\r', at)) != std::string::npos; ++at) {
        const std::size_t end = text.find("\x1b[K", at);
        if (end == std::string::npos)
            break;
        // Counts the bytes strictly between the carriage return and the erase sequence: from 10 to
        // 40 that is 29.
        const std::size_t width = end - at - 1;
        // The first redraw after the resize may have been written before it.
        if (at < mark || after == 0) {
            // Strictly less than the terminal's width, so at least one column stays free.
            EXPECT_LT(width, 50u) << text.substr(at + 1, width);
            before += at < mark ? 1 : 0;
            // Counting the first line after the mark makes after nonzero, which sends the
            // following lines to the stricter check below.
            after += at > mark ? 1 : 0;
        } else {
            EXPECT_LT(width, 36u) << text.substr(at + 1, width);
            ++after;
        }
    }
    EXPECT_GE(before, 1);
    // The first line after the mark is held only to the old width, so it takes two to be sure that
    // one was checked against 36 columns.
    EXPECT_GE(after, 2) << "the render ended before the resize took effect";
    EXPECT_NE(text.find("100% ["), std::string::npos);
}

} // namespace
