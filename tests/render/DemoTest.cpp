// The demos that the README's first command renders: their media made by
// examples/demo/make-media.sh and examples/compose/make-media.sh, their
// timelines rendered into playable MP4 files.
#include "MediaTools.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using rt::Quote;

// Works through the command line from end to end: the script makes the media and timeline.json,
// the tool renders them, and ffprobe and ffmpeg judge the file. The ASSERTs stop at the first
// failed step, since each step reads what the one before wrote.
TEST(DemoTest, RendersIntoAPlayableMp4)
{
    const std::filesystem::path dir = rt::TestFolder();
    const std::filesystem::path demo = std::filesystem::path(RENDER_SOURCE_DIR) / "examples/demo/make-media.sh";
    const rt::CommandResult made = rt::Run(Quote(demo) + " " + Quote(dir / "demo"));
    ASSERT_EQ(made.exitCode, 0) << made.err;

    const auto out = dir / "demo.mp4";
    const rt::CommandResult r = rt::Run(rt::Tool("-q " + Quote(dir / "demo/timeline.json") + " " + Quote(out)));
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const nlohmann::json probe = rt::Probe(out);
    ASSERT_EQ(probe["streams"].size(), 2u);
    int video = 0, audio = 0;
    for (const nlohmann::json& s : probe["streams"]) {
        if (s["codec_type"] == "video") {
            ++video;
            EXPECT_EQ(s["codec_name"], "h264");
            EXPECT_EQ(s["width"], 640);
            EXPECT_EQ(s["height"], 360);
            EXPECT_EQ(s["pix_fmt"], "yuv420p");
            // 300 frames in 12 s is 25 fps. ffprobe prints this count as a string, hence the
            // quotes here and around the sample rate.
            EXPECT_EQ(s["nb_read_frames"], "300");
            EXPECT_NEAR(std::stod(s["duration"].get<std::string>()), 12.0, 1e-6);
        } else if (s["codec_type"] == "audio") {
            ++audio;
            EXPECT_EQ(s["codec_name"], "aac");
            EXPECT_EQ(s["sample_rate"], "48000");
            EXPECT_EQ(s["channels"], 2);
            // The wider tolerance allows for AAC's frames of 1024 samples, about 21 ms at 48 kHz,
            // which need not end exactly at 12 s.
            EXPECT_NEAR(std::stod(s["duration"].get<std::string>()), 12.0, 0.03);
        }
    }
    EXPECT_EQ(video, 1);
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(probe["format"]["format_name"], "mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 12.0, 0.01);

    // A player's view: every packet decodes without complaint.
    const rt::CommandResult play = rt::Run("ffmpeg -v error -nostdin -i " + Quote(out) + " -f null -");
    EXPECT_EQ(play.exitCode, 0);
    // ffmpeg can report a decoding error and still exit with 0, so its silence is checked too.
    EXPECT_EQ(play.err, "");
}

// The composition demo: 10 s of both streams, its mix brought to its
// loudness target as FFmpeg's ebur128 measures it.
TEST(DemoTest, CompositionRendersIntoAPlayableMp4AtItsLoudness)
{
    const std::filesystem::path dir = rt::TestFolder();
    const std::filesystem::path demo = std::filesystem::path(RENDER_SOURCE_DIR) / "examples/compose/make-media.sh";
    const rt::CommandResult made = rt::Run(Quote(demo) + " " + Quote(dir / "compose"));
    ASSERT_EQ(made.exitCode, 0) << made.err;

    const auto out = dir / "compose.mp4";
    const rt::CommandResult r =
        rt::Run(rt::Tool("-q " + Quote(dir / "compose/composition.json") + " " + Quote(out)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json probe = rt::Probe(out);
    ASSERT_EQ(probe["streams"].size(), 2u);
    for (const nlohmann::json& s : probe["streams"]) {
        if (s["codec_type"] == "video") {
            EXPECT_EQ(s["width"], 640);
            EXPECT_EQ(s["nb_read_frames"], "250");
        }
        // Outside the if, so it holds for picture and sound alike.
        EXPECT_NEAR(std::stod(s["duration"].get<std::string>()), 10.0, 0.03);
    }
    // The ebur128 filter writes its results to the log on stderr, so this run must not lower the
    // log level as the playback check does.
    const rt::CommandResult meter =
        rt::Run("ffmpeg -hide_banner -nostdin -i " + Quote(out) + " -af ebur128 -f null -");
    // The summary at the end, not the running lines before it.
    const std::string summary = meter.err.substr(std::min(meter.err.find("Summary:"), meter.err.size()));
    // If "Summary:" is absent, find gives npos; clamping it to the size leaves an empty summary,
    // so the search fails with the log printed instead of substr throwing.
    std::smatch integrated;
    ASSERT_TRUE(std::regex_search(summary, integrated, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)"))) << meter.err;
    // The target is -16 LUFS, met within half a unit.
    EXPECT_NEAR(std::stod(integrated[1]), -16.0, 0.5);
    const rt::CommandResult play = rt::Run("ffmpeg -v error -nostdin -i " + Quote(out) + " -f null -");
    EXPECT_EQ(play.exitCode, 0);
    EXPECT_EQ(play.err, "");
}

} // namespace
