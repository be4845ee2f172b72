// slide-render's segments end to end: a timeline rendered in ranges gives
// the whole render's frames and samples, and the ranges joined give the
// whole render back (lossless) or a file of the same lengths (H.264 + AAC).
#include "MediaTools.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using rt::Quote;
using rt::Tool;

// Cuts, a gap, an overlap, a source at 30 fps on a 25 fps timeline and a
// still, with two overlapping tones: 170 frames, 6.5 s of audio.
const char* const kTimeline = R"({
  "audio": { "SampleRate": 48000, "Channels": 2, "BitsPerSample": 16,
    "sources": [ { "path": "tone.wav", "dStart": 0 },
                 { "path": "tone.wav", "dStart": 2.5, "Volum": 50 } ] },
  "video": { "Width": 64, "Height": 48, "FrameRate": 25,
    "sources": [ { "path": "a.mkv", "dStart": 0 },
                 { "path": "b.mkv", "dStart": 3.5 },
                 { "path": "a.mkv", "dStart": 4.8, "dTrimFrom": 1.0 },
                 { "path": "still.png", "dStart": 2.6, "dEnd": 3.2 } ] }
})";

class SegmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = rt::TestFolder();
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i testsrc=s=64x48:r=25:d=3 -c:v ffv1 " + Quote(dir_ / "a.mkv")));
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i testsrc2=s=80x60:r=30:d=2 -c:v ffv1 " + Quote(dir_ / "b.mkv")));
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i smptebars=s=64x48 -frames:v 1 " + Quote(dir_ / "still.png")));
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i sine=f=440:r=48000:d=4 -ac 2 -c:a pcm_s16le " + Quote(dir_ / "tone.wav")));
        timeline_ = dir_ / "show.json";
        rt::WriteText(timeline_, kTimeline);
    }

    rt::CommandResult Render(const std::string& output, const std::string& args = "")
    {
        return rt::Run(Tool(Quote(timeline_) + " " + Quote(dir_ / output) + " -q " + args));
    }

    // What FFmpeg decodes of file: the pictures as raw 4:2:0, the audio as
    // 16-bit samples.
    std::string Decoded(const std::string& file, const char* stream)
    {
        const std::filesystem::path out = dir_ / (file + "." + stream + ".raw");
        const std::string format = std::string(stream) == "video" ? "-map 0:v -f rawvideo" : "-map 0:a -f s16le";
        EXPECT_TRUE(rt::Ffmpeg("-i " + Quote(dir_ / file) + " " + format + " " + Quote(out)));
        return rt::ReadBytes(out);
    }

    // Three H.264 segments of the timeline with FLAC audio, as --plan
    // makes them: their names, each quoted after a space.
    void RenderH264Segments(std::string& parts)
    {
        const char* const ranges[][2] = {{"0", "57"}, {"57", "113"}, {"113", "end"}};
        for (int i = 0; i < 3; ++i) {
            const std::string name = "h" + std::to_string(i) + ".mkv";
            ASSERT_EQ(
                Render(name, std::string("--audio-codec flac --range ") + ranges[i][0] + " " + ranges[i][1]).exitCode,
                0);
            parts += " " + Quote(dir_ / name);
        }
    }

    std::filesystem::path dir_;
    std::filesystem::path timeline_;
};

// The pictures of a Y4M file, header lines left out.
std::string Y4mPictures(const std::string& bytes)
{
    std::string pictures;
    for (std::size_t at = bytes.find('\n') + 1; at < bytes.size();) {
        const std::size_t picture = bytes.find('\n', at) + 1;
        const std::size_t next = bytes.find("FRAME\n", picture);
        pictures += bytes.substr(picture, (next == std::string::npos ? bytes.size() : next) - picture);
        at = next == std::string::npos ? bytes.size() : next;
    }
    return pictures;
}

// The samples of a WAV file the tool wrote (a 44-byte header).
std::string WavSamples(const std::string& bytes)
{
    return bytes.substr(44);
}

// The joined MP4's streams against the single render's: as many frames,
// lengths within one frame and one AAC frame, both from 0.
void ExpectLengthsOfWhole(const nlohmann::json& whole, const nlohmann::json& joined)
{
    ASSERT_EQ(joined["streams"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const nlohmann::json& a = whole["streams"][i];
        const nlohmann::json& b = joined["streams"][i];
        ASSERT_EQ(a["codec_type"], b["codec_type"]);
        const double tolerance = a["codec_type"] == "video" ? 1.0 / 25 : 1024.0 / 48000;
        EXPECT_NEAR(std::stod(b["duration"].get<std::string>()), std::stod(a["duration"].get<std::string>()),
                    tolerance)
            << a["codec_type"];
        EXPECT_NEAR(std::stod(b["start_time"].get<std::string>()), 0.0, 1e-6) << a["codec_type"];
    }
    EXPECT_EQ(joined["streams"][0]["nb_read_frames"], whole["streams"][0]["nb_read_frames"]);
}

struct Cuts {
    const char* name;
    std::vector<std::pair<const char*, const char*>> ranges;
};

TEST_F(SegmentTest, RangesTileTheWholeRenderFrameForFrameAndSampleForSample)
{
    ASSERT_EQ(Render("whole.y4m").exitCode, 0);
    ASSERT_EQ(Render("whole.wav").exitCode, 0);
    const std::string frames = Y4mPictures(rt::ReadBytes(dir_ / "whole.y4m"));
    const std::string samples = WavSamples(rt::ReadBytes(dir_ / "whole.wav"));
    const Cuts table[] = {
        {"frames", {{"0", "60"}, {"60", "123"}, {"123", "end"}}},
        // 2.6 s and 3.2 s are the still's ends, 4.9 s a frame inside the gap
        // before the last clip.
        {"seconds", {{"0s", "2.6s"}, {"2.6s", "3.2s"}, {"3.2s", "4.9s"}, {"4.9s", "end"}}},
        {"single frames", {{"0", "1"}, {"1", "169"}, {"169", "170"}}},
        {"whole", {{"0", "end"}}},
    };
    for (const Cuts& cuts : table) {
        SCOPED_TRACE(cuts.name);
        std::string joinedFrames;
        std::string joinedSamples;
        for (const auto& [from, to] : cuts.ranges) {
            const std::string range = std::string("--range ") + from + " " + to;
            ASSERT_EQ(Render("part.y4m", range).exitCode, 0) << range;
            ASSERT_EQ(Render("part.wav", range).exitCode, 0) << range;
            joinedFrames += Y4mPictures(rt::ReadBytes(dir_ / "part.y4m"));
            joinedSamples += WavSamples(rt::ReadBytes(dir_ / "part.wav"));
        }
        EXPECT_EQ(joinedFrames.size(), frames.size());
        EXPECT_TRUE(joinedFrames == frames);
        EXPECT_EQ(joinedSamples.size(), samples.size());
        EXPECT_TRUE(joinedSamples == samples);
    }
}

// The plan's four segments and its audio job, run by GNU Parallel where it
// is installed (by the shell otherwise), then the segments joined with
// their own lossless audio.
TEST_F(SegmentTest, FourPlannedPartsJoinIntoTheWholeRenderLosslessly)
{
    ASSERT_EQ(Render("whole.mkv", "--video-codec ffv1 --audio-codec flac").exitCode, 0);
    const rt::CommandResult plan =
        rt::Run("cd " + Quote(dir_) + " && " + Tool("show.json --plan 4 part.mkv --video-codec ffv1"));
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    std::istringstream lines(plan.out);
    std::string line;
    std::vector<std::string> commands;
    while (std::getline(lines, line))
        commands.push_back(line);
    ASSERT_EQ(commands.size(), 5u) << plan.out;
    EXPECT_EQ(commands[0], "slide-render show.json part.audio.m4a --quiet");
    EXPECT_NE(plan.err.find("--join part.mp4 part.audio.m4a part.part01.mkv part.part02.mkv part.part03.mkv "
                            "part.part04.mkv"),
              std::string::npos)
        << plan.err;
    const std::filesystem::path jobs = dir_ / "jobs.txt";
    rt::WriteText(jobs, plan.out);
    const std::string tool = std::filesystem::path(RENDER_TOOL).parent_path().string();
    const bool parallel = rt::Run("command -v parallel").exitCode == 0;
    const std::string runner = parallel ? "parallel --will-cite -j 4 --halt now,fail=1 < jobs.txt" : "sh -e jobs.txt";
    const rt::CommandResult run = rt::Run("cd " + Quote(dir_) + " && PATH=" + Quote(tool) + ":$PATH " + runner);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const rt::CommandResult join = rt::Run("cd " + Quote(dir_) + " && " +
                                           Tool("--join joined.mkv part.part01.mkv part.part02.mkv part.part03.mkv "
                                                "part.part04.mkv --audio-codec flac -q"));
    ASSERT_EQ(join.exitCode, 0) << join.err;
    const std::string wholeVideo = Decoded("whole.mkv", "video");
    EXPECT_EQ(wholeVideo.size(), 170u * 64 * 48 * 3 / 2);
    EXPECT_TRUE(Decoded("joined.mkv", "video") == wholeVideo);
    const std::string wholeAudio = Decoded("whole.mkv", "audio");
    EXPECT_EQ(wholeAudio.size(), 6.5 * 48000 * 4);
    EXPECT_TRUE(Decoded("joined.mkv", "audio") == wholeAudio);
}

TEST_F(SegmentTest, H264SegmentsJoinIntoAnMp4OfTheWholeRendersLengths)
{
    ASSERT_EQ(Render("whole.mp4").exitCode, 0);
    std::string parts;
    ASSERT_NO_FATAL_FAILURE(RenderH264Segments(parts));
    const rt::CommandResult join = rt::Run(Tool("--join " + Quote(dir_ / "joined.mp4") + parts + " -q"));
    ASSERT_EQ(join.exitCode, 0) << join.err;
    EXPECT_TRUE(rt::Ffmpeg("-xerror -i " + Quote(dir_ / "joined.mp4") + " -f null -"));
    ExpectLengthsOfWhole(rt::Probe(dir_ / "whole.mp4"), rt::Probe(dir_ / "joined.mp4"));
}

// The whole audio rendered once as AAC beside H.264 segments, and copied
// by the join: the same encode as the single render's, so its decoded
// samples are the same, with no gap or priming at a join.
TEST_F(SegmentTest, AudioRenderedOnceIsCopiedIntoTheJoinedMp4)
{
    ASSERT_EQ(Render("whole.mp4").exitCode, 0);
    ASSERT_EQ(Render("sound.m4a").exitCode, 0);
    std::string parts;
    ASSERT_NO_FATAL_FAILURE(RenderH264Segments(parts));
    const nlohmann::json sound = rt::Probe(dir_ / "sound.m4a");
    ASSERT_EQ(sound["streams"].size(), 1u);
    EXPECT_EQ(sound["streams"][0]["codec_name"], "aac");
    const rt::CommandResult join =
        rt::Run(Tool("--join " + Quote(dir_ / "joined.mp4") + parts + " " + Quote(dir_ / "sound.m4a") + " -q"));
    ASSERT_EQ(join.exitCode, 0) << join.err;
    EXPECT_TRUE(rt::Ffmpeg("-xerror -i " + Quote(dir_ / "joined.mp4") + " -f null -"));
    const std::string wholeAudio = Decoded("whole.mp4", "audio");
    EXPECT_GE(wholeAudio.size(), 6.5 * 48000 * 4);
    EXPECT_TRUE(Decoded("sound.m4a", "audio") == wholeAudio);
    EXPECT_TRUE(Decoded("joined.mp4", "audio") == wholeAudio);
    ExpectLengthsOfWhole(rt::Probe(dir_ / "whole.mp4"), rt::Probe(dir_ / "joined.mp4"));
}

struct Refusal {
    const char* name;
    std::vector<std::pair<const char*, const char*>> segments;   // output, its --range and settings
    const char* join;                                            // the segments joined, in order
    int exitCode;
    const char* message;
};

TEST_F(SegmentTest, JoinsThatWouldNotGiveTheTimelineAreRefused)
{
    const Refusal table[] = {
        {"a segment left out", {{"s1.mkv", "--range 0 50"}, {"s3.mkv", "--range 100 end"}}, "s1.mkv s3.mkv", 4,
         "s3.mkv: starts at 4.000 s, but the segments before end at 2.000 s"},
        {"segments out of order", {{"s1.mkv", "--range 0 50"}, {"s2.mkv", "--range 50 end"}}, "s2.mkv s1.mkv", 4,
         "s1.mkv: starts at 0.000 s, but the segments before end at 6.800 s"},
        {"lossy audio", {{"s1.mkv", "--range 0 50 --audio-codec aac"}}, "s1.mkv", 4,
         "the segment's audio is aac, which would leave a gap or a click at a join"},
        {"different codecs", {{"s1.mkv", "--range 0 50"}, {"s2.mkv", "--range 50 end --video-codec ffv1"}},
         "s1.mkv s2.mkv", 4, "s2.mkv: its video (ffv1 64x48) differs from"},
        {"not a media file", {{"s1.mkv", "--range 0 50"}}, "s1.mkv show.json", 4, "show.json: cannot open the segment"},
        {"two audio parts", {{"s1.mkv", "--range 0 end"}, {"a1.m4a", ""}, {"a2.m4a", ""}}, "s1.mkv a1.m4a a2.m4a", 4,
         "a2.m4a: a second file of audio alone, after"},
        {"audio of a range", {{"s1.mkv", "--range 0 end"}, {"a1.m4a", "--range 50 end"}}, "s1.mkv a1.m4a", 4,
         "a1.m4a: the audio starts at 1.978 s, the video at 0.000 s"},
        {"audio alone", {{"a1.m4a", ""}}, "a1.m4a", 4, "a1.m4a: the join has no segment with video"},
        {"a container MP4 cannot hold", {{"s1.mkv", "--range 0 end --video-codec ffv1"}}, "s1.mkv", 5,
         "the mp4 container cannot hold ffv1 video"},
    };
    for (const Refusal& c : table) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, args] : c.segments) {
            // A .m4a is the whole audio in the final codec, the rest segments.
            const bool sound = std::string(name).find(".m4a") != std::string::npos;
            ASSERT_EQ(Render(name, std::string(sound ? "" : "--audio-codec flac ") + args).exitCode, 0) << args;
        }
        const std::string output = c.exitCode == 5 ? "out.mp4 " : "out.mkv ";
        const rt::CommandResult join = rt::Run("cd " + Quote(dir_) + " && " + Tool("--join " + output + c.join));
        EXPECT_EQ(join.exitCode, c.exitCode);
        EXPECT_NE(join.err.find(c.message), std::string::npos) << join.err;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "out.mkv"));
        EXPECT_FALSE(std::filesystem::exists(dir_ / "out.mp4"));
    }
}

TEST_F(SegmentTest, RangesTheTimelineCannotFillAreRefused)
{
    const struct {
        const char* args;
        const char* message;
    } table[] = {
        {"--range 60 60", "--range: frames 60 to 60 hold no frame (the timeline has 170)"},
        {"--range 200 end", "--range: frames 170 to 170 hold no frame"},
        {"--range 9s 2s", "hold no frame"},
    };
    for (const auto& c : table) {
        const rt::CommandResult result = Render("part.y4m", c.args);
        EXPECT_EQ(result.exitCode, 2) << c.args;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

} // namespace
