// OpenTimelineIO through the tool: a timeline written as .otio and rendered
// from it gives the timeline's own pictures and samples, byte for byte;
// what the conversion refuses ends the tool as a timeline error, naming the
// item.
#include "MediaTools.h"

#include <gtest/gtest.h>

namespace {

using rt::Quote;
using rt::Tool;

// Cuts, a gap, an overlap, a source at 30 fps on a 25 fps timeline, a
// still and a clip to its file's end, with two overlapping tones; the media
// in a folder whose name has a space.
const char* const kTimeline = R"({
  "audio": { "SampleRate": 48000, "Channels": 2,
    "sources": [ { "path": "my media/tone.wav", "dStart": 0 },
                 { "path": "my media/tone.wav", "dStart": 2.5, "Volum": 50 } ] },
  "video": { "Width": 64, "Height": 48, "FrameRate": 25,
    "sources": [ { "path": "my media/a.mkv", "dStart": 0 },
                 { "path": "my media/b.mkv", "dStart": 3.5 },
                 { "path": "my media/a.mkv", "dStart": 4.8, "dTrimFrom": 1.0 },
                 { "path": "my media/still.png", "dStart": 2.6, "dEnd": 3.2 } ] }
})";

class RenderOtioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = rt::TestFolder();
        const std::filesystem::path media = dir_ / "my media";
        std::filesystem::create_directories(media);
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i testsrc=s=64x48:r=25:d=3 -c:v ffv1 " + Quote(media / "a.mkv")));
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i testsrc2=s=80x60:r=30:d=2 -c:v ffv1 " + Quote(media / "b.mkv")));
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i smptebars=s=64x48 -frames:v 1 " + Quote(media / "still.png")));
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i sine=f=440:r=48000:d=4 -ac 2 -c:a pcm_s16le " + Quote(media / "tone.wav")));
    }

    rt::CommandResult Run(const std::filesystem::path& timeline, const std::string& args)
    {
        return rt::Run(Tool(Quote(timeline) + " " + args + " -q"));
    }

    std::filesystem::path dir_;
};

TEST_F(RenderOtioTest, AnAudioAndVideoTimelineWrittenAsOtioRendersAsItself)
{
    const std::filesystem::path json = dir_ / "show.json";
    rt::WriteText(json, kTimeline);
    // Elsewhere than the timeline: the .otio's media are absolute file URLs.
    std::filesystem::create_directories(dir_ / "edit");
    const std::filesystem::path otio = dir_ / "edit" / "show.otio";
    const rt::CommandResult wrote = Run(json, Quote(otio));
    ASSERT_EQ(wrote.exitCode, 0) << wrote.err;
    const nlohmann::json written = nlohmann::json::parse(rt::ReadBytes(otio));
    EXPECT_EQ(written["OTIO_SCHEMA"], "Timeline.1");
    const std::string text = written.dump();
    EXPECT_NE(text.find("file://" + (dir_ / "my%20media" / "a.mkv").string()), std::string::npos) << text;

    for (const char* output : {"show.y4m", "show.wav"}) {
        const rt::CommandResult fromJson = Run(json, Quote(dir_ / (std::string("json-") + output)));
        const rt::CommandResult fromOtio = Run(otio, Quote(dir_ / (std::string("otio-") + output)));
        ASSERT_EQ(fromJson.exitCode, 0) << fromJson.err;
        ASSERT_EQ(fromOtio.exitCode, 0) << fromOtio.err;
        const std::string expected = rt::ReadBytes(dir_ / (std::string("json-") + output));
        EXPECT_GT(expected.size(), 1000u);
        EXPECT_TRUE(expected == rt::ReadBytes(dir_ / (std::string("otio-") + output))) << output;
    }
    // And written again from the .otio, the same file.
    const rt::CommandResult again = Run(otio, Quote(dir_ / "again.otio"));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    nlohmann::json rewritten = nlohmann::json::parse(rt::ReadBytes(dir_ / "again.otio"));
    rewritten["name"] = written["name"];
    EXPECT_EQ(rewritten, written);
}

TEST_F(RenderOtioTest, WhatTheConversionRefusesIsATimelineError)
{
    const std::string url = "file://" + (dir_ / "my%20media" / "a.mkv").string();
    const std::string clip = R"({"OTIO_SCHEMA": "Clip.2", "name": "NAME", "source_range": {"OTIO_SCHEMA": "TimeRange.1",
        "start_time": {"OTIO_SCHEMA": "RationalTime.1", "value": 25, "rate": 25},
        "duration": {"OTIO_SCHEMA": "RationalTime.1", "value": 25, "rate": 25}},
      "media_references": {"DEFAULT_MEDIA": {"OTIO_SCHEMA": "ExternalReference.1", "target_url": ")" +
                             url + R"("}}, "active_media_reference_key": "DEFAULT_MEDIA"})";
    auto named = [&](const std::string& name) { return std::string(clip).replace(clip.find("NAME"), 4, name); };
    const std::string otio = R"({"OTIO_SCHEMA": "Timeline.1", "name": "cut", "tracks": {"OTIO_SCHEMA": "Stack.1",
      "children": [{"OTIO_SCHEMA": "Track.1", "name": "V1", "kind": "Video", "children": [)" +
                             named("one") + R"(, {"OTIO_SCHEMA": "Transition.1", "name": "Iris",
        "transition_type": "SMPTE_Wipe", "in_offset": {"OTIO_SCHEMA": "RationalTime.1", "value": 5, "rate": 25},
        "out_offset": {"OTIO_SCHEMA": "RationalTime.1", "value": 5, "rate": 25}}, )" +
                             named("two") + "]}]}}";
    const std::filesystem::path file = dir_ / "wipe.otio";
    rt::WriteText(file, otio);
    for (const std::string& args : {Quote(dir_ / "o.mp4"), std::string("--info"), Quote(dir_ / "o.otio")}) {
        const rt::CommandResult r = Run(file, args);
        EXPECT_EQ(r.exitCode, 3) << args;
        EXPECT_EQ(r.err, "slide-render: " + file.string() +
                             ": Transition 'Iris' (item 2 of track 1 (Video, 'V1')) is a SMPTE_Wipe: slide-render "
                             "reads SMPTE_Dissolve transitions\n")
            << args;
    }
    rt::WriteText(file, "{ not json");
    EXPECT_EQ(Run(file, "--info").err,
              "slide-render: " + file.string() + ": not an OpenTimelineIO file: it is not valid JSON\n");
}

} // namespace
