// OpenTimelineIO through the tool: a timeline written as .otio and rendered
// from it gives the timeline's own pictures and samples, byte for byte; an
// editor's .otio renders the frames its edit says, against the sources as
// FFmpeg decodes them; what the conversion refuses ends the tool as a
// timeline error, naming the item.
#include "MediaTools.h"

#include <gtest/gtest.h>

#include <cmath>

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

    // A 64x48 source of distinct frames in BT.601 at limited range, as the
    // library delivers every picture, so that its frames come through
    // unchanged.
    void MakeVideo(const std::string& name, const std::string& source, int rate)
    {
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i " + source + "=s=64x48:r=" + std::to_string(rate) +
                               ":d=3 -pix_fmt yuv420p -color_range tv -colorspace smpte170m -color_primaries "
                               "smpte170m -color_trc smpte170m -c:v ffv1 " +
                               Quote(dir_ / "my media" / name)));
    }

    // The frames of a source as FFmpeg decodes them, 4:2:0.
    std::vector<std::string> SourceFrames(const std::string& name)
    {
        const std::filesystem::path raw = dir_ / (name + ".yuv");
        EXPECT_TRUE(rt::Ffmpeg("-i " + Quote(dir_ / "my media" / name) + " -f rawvideo -pix_fmt yuv420p " +
                               Quote(raw)));
        return Split(rt::ReadBytes(raw), 0, 0);
    }

    // The pictures of a Y4M file, or of raw frames after `header` bytes
    // with `marker` bytes before each.
    static std::vector<std::string> Split(const std::string& bytes, std::size_t header, std::size_t marker)
    {
        const std::size_t size = 64 * 48 * 3 / 2;
        std::vector<std::string> frames;
        for (std::size_t at = header; at + marker + size <= bytes.size(); at += marker + size)
            frames.push_back(bytes.substr(at + marker, size));
        return frames;
    }

    static std::vector<std::string> Y4mFrames(const std::string& bytes)
    {
        return Split(bytes, bytes.find('\n') + 1, 6);
    }

    rt::CommandResult Run(const std::filesystem::path& timeline, const std::string& args)
    {
        return rt::Run(Tool(Quote(timeline) + " " + args + " -q"));
    }

    // The two timelines render to the same pictures and samples.
    void ExpectTheSameRenders(const std::filesystem::path& json, const std::filesystem::path& otio)
    {
        for (const std::string output : {"y4m", "wav"}) {
            const std::filesystem::path fromJson = dir_ / ("json." + output), fromOtio = dir_ / ("otio." + output);
            const rt::CommandResult r1 = Run(json, Quote(fromJson)), r2 = Run(otio, Quote(fromOtio));
            ASSERT_EQ(r1.exitCode, 0) << r1.err;
            ASSERT_EQ(r2.exitCode, 0) << r2.err;
            const std::string expected = rt::ReadBytes(fromJson);
            EXPECT_GT(expected.size(), 1000u);
            EXPECT_TRUE(expected == rt::ReadBytes(fromOtio)) << output;
        }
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

    ExpectTheSameRenders(json, otio);
    // And written again from the .otio, the same file.
    const rt::CommandResult again = Run(otio, Quote(dir_ / "again.otio"));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    nlohmann::json rewritten = nlohmann::json::parse(rt::ReadBytes(dir_ / "again.otio"));
    rewritten["name"] = written["name"];
    EXPECT_EQ(rewritten, written);
}

TEST_F(RenderOtioTest, ATimelineNamedFromItsOwnFolderWritesMediaUrlsThatHoldFromAnywhere)
{
    rt::WriteText(dir_ / "show.json", kTimeline);
    // The timeline named as a user in its folder names it: no folder part.
    const rt::CommandResult wrote =
        rt::Run("cd " + Quote(dir_) + " && " + Tool("show.json show.otio -q"));
    ASSERT_EQ(wrote.exitCode, 0) << wrote.err;
    const std::string text = rt::ReadBytes(dir_ / "show.otio");
    EXPECT_NE(text.find("file://" + (dir_ / "my%20media" / "a.mkv").string()), std::string::npos) << text;
    std::filesystem::create_directories(dir_ / "elsewhere");
    std::filesystem::rename(dir_ / "show.otio", dir_ / "elsewhere" / "show.otio");
    ExpectTheSameRenders(dir_ / "show.json", dir_ / "elsewhere" / "show.otio");
}

// An editor's cut at 25 fps: a dissolve between two 25 fps clips, a gap, a
// 24 fps clip and, on a track above, a clip over part of it.
TEST_F(RenderOtioTest, AnEditorsCutRendersTheFramesItsEditSays)
{
    MakeVideo("a.mkv", "testsrc", 25);
    MakeVideo("d.mkv", "testsrc2", 25);
    MakeVideo("b 24.mkv", "testsrc", 24);
    MakeVideo("c.mkv", "rgbtestsrc", 25);
    auto time = [](double value, double rate) {
        return nlohmann::json{{"OTIO_SCHEMA", "RationalTime.1"}, {"value", value}, {"rate", rate}};
    };
    auto range = [&](double start, double duration, double rate) {
        return nlohmann::json{{"OTIO_SCHEMA", "TimeRange.1"}, {"start_time", time(start, rate)},
                              {"duration", time(duration, rate)}};
    };
    auto clip = [&](const std::string& name, const std::string& url, const nlohmann::json& source) {
        return nlohmann::json{{"OTIO_SCHEMA", "Clip.1"}, {"name", name}, {"source_range", source},
                              {"media_reference", {{"OTIO_SCHEMA", "ExternalReference.1"}, {"target_url", url}}}};
    };
    auto gap = [&](double frames) {
        return nlohmann::json{{"OTIO_SCHEMA", "Gap.1"}, {"source_range", range(0, frames, 25)}};
    };
    auto track = [](const char* name, const std::vector<nlohmann::json>& children) {
        return nlohmann::json{{"OTIO_SCHEMA", "Track.1"}, {"name", name}, {"kind", "Video"}, {"children", children}};
    };
    const std::string media = "file://" + (dir_ / "my%20media").string() + "/";
    const nlohmann::json dissolve = {{"OTIO_SCHEMA", "Transition.1"}, {"transition_type", "SMPTE_Dissolve"},
                                     {"in_offset", time(5, 25)}, {"out_offset", time(5, 25)}};
    const nlohmann::json otio = {
        {"OTIO_SCHEMA", "Timeline.1"},
        {"name", "cut"},
        {"global_start_time", time(90000, 25)},
        {"tracks",
         {{"OTIO_SCHEMA", "Stack.1"},
          {"children",
           {track("V1", {clip("a", media + "a.mkv", range(10, 25, 25)), dissolve,
                         clip("d", media + "d.mkv", range(20, 25, 25)), gap(10),
                         // A plain path, relative to the .otio's folder.
                         clip("b", "my media/b 24.mkv", range(12, 24, 24))}),
            track("V2", {gap(65), clip("c", media + "c.mkv", range(0, 10, 25))})}}}}};
    const std::filesystem::path file = dir_ / "cut.otio";
    rt::WriteText(file, otio.dump(2));
    const rt::CommandResult r = Run(file, Quote(dir_ / "cut.y4m"));
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const std::vector<std::string> frames = Y4mFrames(rt::ReadBytes(dir_ / "cut.y4m"));
    const std::vector<std::string> a = SourceFrames("a.mkv"), d = SourceFrames("d.mkv"), b = SourceFrames("b 24.mkv"),
                                   c = SourceFrames("c.mkv");
    ASSERT_EQ(frames.size(), 85u);
    const std::string black = std::string(64 * 48, '\x10') + std::string(64 * 48 / 2, '\x80');
    for (int n = 0; n < 85; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        if (n <= 20) {
            // The dissolve's first frame is the outgoing clip's alone.
            EXPECT_TRUE(frames[n] == a[10 + n]);
        } else if (n < 30) {
            // Then a's frames run on, mixed with d's, which start 5 frames
            // before the cut on its earlier media.
            EXPECT_FALSE(frames[n] == a[10 + n] || frames[n] == d[n - 5]);
        } else if (n < 50) {
            EXPECT_TRUE(frames[n] == d[n - 5]);
        } else if (n < 60) {
            EXPECT_TRUE(frames[n] == black);
        } else if (n >= 65 && n < 75) {
            EXPECT_TRUE(frames[n] == c[n - 65]);
        } else {
            // 24 fps on 25: the last source frame due at the output frame.
            EXPECT_TRUE(frames[n] == b[12 + static_cast<int>(std::floor((n - 60) * 24.0 / 25.0 + 1e-9))]);
        }
    }
    // Another size than the first clip's, from the command line.
    const rt::CommandResult small = Run(file, "--size 32x24 " + Quote(dir_ / "small.y4m"));
    ASSERT_EQ(small.exitCode, 0) << small.err;
    EXPECT_EQ(rt::ReadBytes(dir_ / "small.y4m").substr(0, 22), "YUV4MPEG2 W32 H24 F25:");
}

// A composition written as .otio (a luma wipe, a picture in picture, a
// title, a crossfade, fades and gains), and rendered from it, gives the
// same pictures and samples.
TEST_F(RenderOtioTest, ACompositionWrittenAsOtioRendersAsItself)
{
    MakeVideo("a.mkv", "testsrc", 25);
    MakeVideo("d.mkv", "testsrc2", 25);
    const std::filesystem::path json = dir_ / "show.json";
    rt::WriteText(json, R"({ "composition": { "Width": 64, "Height": 48, "FrameRate": 25, "SampleRate": 48000,
      "Channels": 2,
      "tracks": [
        { "kind": "video",
          "clips": [ { "path": "my media/a.mkv", "dStart": 0, "dTrimFrom": 0.4, "dEnd": 2, "dFadeIn": 0.5 },
                     { "path": "my media/d.mkv", "dStart": 1.5, "dEnd": 2.9 } ],
          "transitions": [ { "from": 0, "to": 1, "Kind": "luma", "dDuration": 0.4, "Matte": "circle",
                             "dSoftness": 0.3 } ] },
        { "kind": "title", "clips": [ { "text": "Hi\nthere", "dStart": 0.2, "dEnd": 1.8, "dSize": 12,
                                        "dFadeIn": 0.3, "Colour": "#FFFF00" } ] },
        { "kind": "video", "clips": [ { "path": "my media/d.mkv", "dStart": 0.5, "dEnd": 1.5 } ],
          "rect": [ { "dTime": 0, "Value": [0.5, 0.5, 0.5, 0.5], "Units": "fraction" } ] },
        { "kind": "audio",
          "clips": [ { "path": "my media/tone.wav", "dStart": 0, "dEnd": 1.6, "dFadeOut": 0.3 },
                     { "path": "my media/tone.wav", "dStart": 1.2, "dEnd": 2.5, "Volum": 50 } ],
          "transitions": [ { "from": 0, "to": 1, "Kind": "linear", "dDuration": 0.4 } ],
          "gain": [ { "dTime": 0, "Value": 0.5 }, { "dTime": 2, "Value": 1, "Easing": "in-out" } ] } ] } })");
    const std::filesystem::path otio = dir_ / "show.otio";
    const rt::CommandResult wrote = Run(json, Quote(otio));
    ASSERT_EQ(wrote.exitCode, 0) << wrote.err;
    ExpectTheSameRenders(json, otio);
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
