// OpenTimelineIO in and out, at the level of documents: .otio files as
// editors write them converted into compositions (times exact), what the
// conversion refuses or leaves out, target URLs, and timelines written as
// .otio and read back into the same timeline.
#include "OtioReader.h"
#include "OtioTime.h"
#include "OtioUrl.h"
#include "OtioWriter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace render;
using nlohmann::json;

// A time as OpenTimelineIO writes it: a count of units and the units per second, not seconds.
// Time(10, 25) is 0.4 s.
json Time(double value, double rate)
{
    return {{"OTIO_SCHEMA", "RationalTime.1"}, {"rate", rate}, {"value", value}};
}

// Start and length share one rate here, so Range(48, 96, 24) starts at 2 s and lasts 4 s. The
// second argument is a duration, not an end.
json Range(double start, double duration, double rate)
{
    return {{"OTIO_SCHEMA", "TimeRange.1"}, {"start_time", Time(start, rate)}, {"duration", Time(duration, rate)}};
}

// Without available the field is written as null: the media's own start and length are then
// unknown from the document, and the reader has to ask its media callbacks or work from the source
// range.
json External(const std::string& url, const json& available = nullptr)
{
    return {{"OTIO_SCHEMA", "ExternalReference.1"}, {"name", ""}, {"target_url", url},
            {"available_range", available}, {"metadata", json::object()}};
}

// The current form: media under keys, one of them active.
json Clip2(const std::string& name, const json& reference, const json& source)
{
    // source may be null, which stands for a clip without a source range;
    // ClipsWithoutASourceRangeTakeTheirMedia relies on that.
    return {{"OTIO_SCHEMA", "Clip.2"}, {"name", name}, {"source_range", source},
            {"media_references", {{"DEFAULT_MEDIA", reference}}}, {"active_media_reference_key", "DEFAULT_MEDIA"},
            {"effects", json::array()}, {"markers", json::array()}, {"enabled", true}, {"metadata", json::object()}};
}

// The older form, one media reference.
json Clip1(const std::string& name, const json& reference, const json& source)
{
    // This form is written without an "enabled" field, so the reader has to take a clip that lacks
    // it as enabled; "shot b" below would vanish otherwise.
    return {{"OTIO_SCHEMA", "Clip.1"}, {"name", name}, {"source_range", source}, {"media_reference", reference},
            {"effects", json::array()}, {"markers", json::array()}, {"metadata", json::object()}};
}

// A gap is only a length of time, so its range starts at 0 and just the duration counts.
json Gap(double duration, double rate)
{
    return {{"OTIO_SCHEMA", "Gap.1"}, {"name", ""}, {"source_range", Range(0, duration, rate)},
            {"effects", json::array()}, {"markers", json::array()}, {"metadata", json::object()}};
}

// The offsets reach to either side of the cut: in is the part before it, out the part after. With
// 10 and 15 at 25 fps a dissolve starts 0.4 s before the cut, ends 0.6 s after it and lasts 1 s.
json Transition(const std::string& type, double in, double out, double rate, const std::string& name = "Cross")
{
    return {{"OTIO_SCHEMA", "Transition.1"}, {"name", name}, {"transition_type", type},
            {"in_offset", Time(in, rate)}, {"out_offset", Time(out, rate)}, {"metadata", json::object()}};
}

// Lists as vectors: a braced list of one json would be that json itself.
json Track(const std::string& kind, const std::string& name, const std::vector<json>& children)
{
    return {{"OTIO_SCHEMA", "Track.1"}, {"name", name}, {"kind", kind}, {"children", children},
            {"source_range", nullptr}, {"effects", json::array()}, {"markers", json::array()}, {"enabled", true},
            {"metadata", json::object()}};
}

// The tracks sit in a Stack under "tracks", so a track is reached through
// otio["tracks"]["children"]. The default start is 0 at 25 fps; tests of another start, or of
// none, pass or overwrite it.
json Timeline(const std::vector<json>& tracks, const json& start = Time(0, 25))
{
    return {{"OTIO_SCHEMA", "Timeline.1"}, {"name", "cut"}, {"global_start_time", start},
            {"metadata", json::object()},
            {"tracks", {{"OTIO_SCHEMA", "Stack.1"}, {"name", "tracks"}, {"children", tracks},
                        {"source_range", nullptr}, {"effects", json::array()}, {"markers", json::array()},
                        {"metadata", json::object()}}}};
}

// Media as the decoder manager would describe them, by file name.
struct FakeMedia {
    // Seconds by file name alone, without the folder, so two files of the same name in different
    // folders would share one entry.
    std::map<std::string, double> lengths;
    std::map<std::string, std::pair<int, int>> sizes;

    // The callbacks capture this and copy nothing, so the FakeMedia must outlive the OtioMedia it
    // returns. A temporary, as in FakeMedia{}.Media() within a call, lives until the end of that
    // full expression, which is long enough for the call.
    OtioMedia Media() const
    {
        OtioMedia media;
        // An unlisted file makes both callbacks return false and leave their outputs untouched,
        // which is how a test presents media whose length or size cannot be learnt.
        media.length = [this](const std::filesystem::path& file, bool, double& seconds) {
            const auto it = lengths.find(file.filename().u8string());
            if (it == lengths.end())
                return false;
            seconds = it->second;
            return true;
        };
        media.size = [this](const std::filesystem::path& file, int& width, int& height) {
            const auto it = sizes.find(file.filename().u8string());
            if (it == sizes.end())
                return false;
            width = it->second.first;
            height = it->second.second;
            return true;
        };
        return media;
    }
};

// For documents that should be accepted. A refusal is recorded as a failure with its message, but
// the reading is still returned, so the caller's own expectations run on whatever was filled in.
OtioReading Read(const json& otio, const FakeMedia& media = {})
{
    OtioReading reading;
    std::string error;
    EXPECT_TRUE(ReadOtio(otio, "/show", media.Media(), reading, error)) << error;
    return reading;
}

// The counterpart of Read for documents that should be refused, with no media known. If one is
// accepted after all, the composition it produced is printed, which shows what the reader made of
// it.
std::string ReadError(const json& otio)
{
    OtioReading reading;
    std::string error;
    EXPECT_FALSE(ReadOtio(otio, "/show", FakeMedia{}.Media(), reading, error)) << reading.document.dump(2);
    return error;
}

TEST(OtioReaderTest, ReadsAnEditorsCutIntoTheComposition)
{
    // A 25 fps cut starting at 01:00:00:00: a dissolve between a clip whose
    // media starts at its own timecode and a 24 fps clip; a gap and a
    // disabled clip; a picture-in-picture track over it; music crossfading
    // into a voice; an empty track.
    json a = Clip2("shot a", External("file:///media/My%20Shots/a.mov", Range(90000, 250, 25)),
                   Range(90025, 100, 25));
    // Mixes what a cut may mix: the older clip form, a relative path with a plain space, and a 24
    // fps source range in a 25 fps timeline.
    json b = Clip1("shot b", External("media/b 24.mp4"), Range(48, 96, 24));
    // A disabled clip is not shown but still takes its second. The cut is at 4 s, "shot b" ends at
    // 8 s, the gap ends at 10 s, and "shot d" starts at 11 s, not at 10.
    json disabled = Clip2("shot c", External("file:///media/c.mov"), Range(0, 25, 25));
    disabled["enabled"] = false;
    json c = Clip2("shot d", External("file:///media/d.mov"), Range(0, 50, 25));
    // %2B has to become a plus sign in the path. The clip has no source range, so its 90 available
    // frames at 30 fps give it 3 s.
    json logo = Clip2("logo", External("file:///media/logo%2Bmark.mov", Range(0, 90, 30)), nullptr);
    const json otio = Timeline(
        {Track("Video", "V1", {a, Transition("SMPTE_Dissolve", 10, 15, 25), b, Gap(50, 25), disabled, c}),
         Track("Video", "V2", {Gap(25, 25), logo}),
         Track("Audio", "A1",
               {Clip2("music", External("file:///media/music.flac"), Range(0, 480000, 48000)),
                Transition("SMPTE_Dissolve", 0, 24000, 48000),
                Clip2("voice", External("file:///media/voice.wav"), Range(48000, 96000, 48000))}),
         Track("Video", "V3", {})},
        Time(90000, 25));
    // Only the first clip's file has a known size, and that size has to become the composition's
    // 1280x720.
    FakeMedia media;
    media.sizes["a.mov"] = {1280, 720};
    const OtioReading reading = Read(otio, media);

    // Times here are seconds from the start of the cut, so the global start of 90000 frames, one
    // hour, is gone. Clip a starts 25 frames into its media (trim 1.0) and lasts 4 s; the
    // dissolve's out offset adds 0.6 s, giving 4.6 and 5.6. Clip b starts 0.4 s early, so its trim
    // goes back from 2.0 to 1.6. The music likewise runs from 10.0 to 10.5 under the voice, and
    // the empty track leaves no entry.
    const json expected = {{"composition",
                            {{"Width", 1280}, {"Height", 720}, {"FrameRate", 25.0}, {"SampleRate", 48000},
                             {"Channels", 2},
                             {"tracks",
                              {{{"kind", "video"},
                                {"clips",
                                 {{{"path", "/media/My Shots/a.mov"}, {"dStart", 0.0}, {"dEnd", 4.6},
                                   {"dTrimFrom", 1.0}, {"dTrimTo", 5.6}},
                                  {{"path", "/show/media/b 24.mp4"}, {"dStart", 3.6}, {"dEnd", 8.0},
                                   {"dTrimFrom", 2.0 - 0.4}, {"dTrimTo", 6.0}},
                                  {{"path", "/media/d.mov"}, {"dStart", 11.0}, {"dEnd", 13.0},
                                   {"dTrimFrom", 0.0}, {"dTrimTo", 2.0}}}},
                                {"transitions", {{{"from", 0}, {"to", 1}, {"Kind", "dissolve"}, {"dDuration", 1.0}}}}},
                               {{"kind", "video"},
                                {"clips",
                                 {{{"path", "/media/logo+mark.mov"}, {"dStart", 1.0}, {"dEnd", 4.0},
                                   {"dTrimFrom", 0.0}, {"dTrimTo", 3.0}}}}},
                               {{"kind", "audio"},
                                {"clips",
                                 {{{"path", "/media/music.flac"}, {"dStart", 0.0}, {"dEnd", 10.5},
                                   {"dTrimFrom", 0.0}, {"dTrimTo", 10.5}},
                                  {{"path", "/media/voice.wav"}, {"dStart", 10.0}, {"dEnd", 12.0},
                                   {"dTrimFrom", 1.0}, {"dTrimTo", 3.0}}}},
                                {"transitions",
                                 {{{"from", 0}, {"to", 1}, {"Kind", "equal-power"}, {"dDuration", 0.5}}}}}}}}}};
    EXPECT_EQ(reading.document, expected) << reading.document.dump(2);
    EXPECT_TRUE(reading.warnings.empty());
}

TEST(OtioReaderTest, DissolvesFromAndToGapsAreFades)
{
    // The range starts 2 s into the media, which leaves frames before it for the first dissolve to
    // use.
    const json clip = Clip2("title card", External("file:///m/card.png"), Range(50, 100, 25));
    const OtioReading reading = Read(Timeline({Track(
        "Video", "V1",
        {Gap(25, 25), Transition("SMPTE_Dissolve", 5, 20, 25), clip, Transition("SMPTE_Dissolve", 25, 0, 25),
         Gap(10, 25)})}));
    const json& out = reading.document["composition"]["tracks"][0];
    // The gap ends at 1 s and the first dissolve reaches 5 frames, or 0.2 s, before that, so the
    // clip starts at 0.8 with its trim moved back from 2.0 to 1.8. The fade lasts both offsets,
    // 0.2 + 0.8 = 1 s. At the other end the dissolve lies wholly before the cut, so the clip still
    // ends at 5.0.
    EXPECT_EQ(out["clips"][0], (json{{"path", "/m/card.png"}, {"dStart", 0.8}, {"dEnd", 5.0}, {"dTrimFrom", 1.8},
                                     {"dTrimTo", 6.0}, {"dFadeIn", 1.0}, {"dFadeOut", 1.0}}))
        << out.dump(2);
    // A transition in a composition joins two clips by index; a gap is no clip, so nothing may
    // remain here but the fades.
    EXPECT_FALSE(out.contains("transitions"));
}

TEST(OtioReaderTest, ClipsWithoutASourceRangeTakeTheirMedia)
{
    FakeMedia media;
    // Only this file's length is given. The first clip takes its length from its available range
    // and the last from its source range.
    media.lengths["whole.mp4"] = 7.5;
    const OtioReading reading = Read(
        Timeline({Track("Video", "V1",
                        {Clip2("timecoded", External("file:///m/tc.mov", Range(86400, 48, 24)), nullptr),
                         Clip2("whole", External("file:///m/whole.mp4"), nullptr),
                         Clip2("after", External("file:///m/after.mp4"), Range(0, 25, 25))})}),
        media);
    const json& clips = reading.document["composition"]["tracks"][0]["clips"];
    // The available range's start is the media's own first frame: trim 0.
    EXPECT_EQ(clips[0], (json{{"path", "/m/tc.mov"}, {"dStart", 0.0}, {"dEnd", 2.0}, {"dTrimFrom", 0.0},
                              {"dTrimTo", 2.0}}));
    // The whole file, as long as its description says, to its own end.
    EXPECT_EQ(clips[1], (json{{"path", "/m/whole.mp4"}, {"dStart", 2.0}, {"dEnd", 9.5}, {"dTrimFrom", 0.0}}));
    // The position of this clip depends on both lengths before it: 2 s from the available range
    // and 7.5 s from the file.
    EXPECT_EQ(clips[2]["dStart"], 9.5);
    // The timeline's rate is its first clip's without a global start time.
    json noStart = Timeline({Track("Video", "V1", {Clip2("x", External("/m/x.mov"), Range(0, 30, 30))})});
    // Null, not absent, is how the field reads here, and 30 then comes from the clip's range
    // instead of the 25 of the default start.
    noStart["global_start_time"] = nullptr;
    EXPECT_EQ(Read(noStart).document["composition"]["FrameRate"], 30.0);
    // Without a picture size to learn, the default.
    EXPECT_EQ(Read(noStart).document["composition"]["Width"], kOtioDefaultWidth);
}

TEST(OtioReaderTest, RefusesWhatTheCompositionCannotShowNamingTheItem)
{
    // No available range is given, so the media is taken to start at 0; the "no handle" case
    // depends on that.
    const json ref = External("file:///m/a.mov");
    const json plain = Clip2("plain", ref, Range(0, 50, 25));
    // Builds an ordinary clip with a single effect, so the effect is the sole reason for a
    // refusal.
    auto withEffect = [&](const json& effect) {
        json clip = Clip2("warped", ref, Range(0, 50, 25));
        clip["effects"] = json::array({effect});
        return clip;
    };
    // Takes an empty timeline object and relabels it as a Stack named "nest", to be placed among a
    // track's items where only clips, gaps and transitions can be converted.
    json nested = Timeline({});
    nested["OTIO_SCHEMA"] = "Stack.1";
    nested["name"] = "nest";
    json missing = Clip2("lost", {{"OTIO_SCHEMA", "MissingReference.1"}, {"metadata", json::object()}},
                         Range(0, 50, 25));
    json sequence = Clip2("frames", {{"OTIO_SCHEMA", "ImageSequenceReference.1"}, {"target_url_base", "/m/"}},
                          Range(0, 50, 25));
    // children are the items of one video track; said lists fragments that must each appear in the
    // error. Fragments leave the rest of the wording free, while still requiring the item's name
    // and the reason.
    struct Case {
        std::vector<json> children;
        std::vector<std::string> said;
    };
    // In "no handle" the dissolve starts 5 frames, or 0.2 s, before the cut, but the clip's range
    // already begins at the first frame of its media, so the trim would be -0.2 s. The same
    // dissolve at the start of a track fails for another reason: there is no item before it to
    // dissolve from.
    const std::vector<Case> cases = {
        {{plain, Transition("SMPTE_Wipe", 5, 5, 25, "Wipe"), plain}, {"Transition 'Wipe'", "SMPTE_Wipe", "V1"}},
        {{withEffect({{"OTIO_SCHEMA", "LinearTimeWarp.1"}, {"name", "speed"}, {"time_scalar", 2.0}})},
         {"Clip 'warped'", "time warp", "LinearTimeWarp"}},
        {{withEffect({{"OTIO_SCHEMA", "FreezeFrame.1"}, {"name", "hold"}})}, {"Clip 'warped'", "FreezeFrame"}},
        {{withEffect({{"OTIO_SCHEMA", "Effect.1"}, {"effect_name", "Blur"}})}, {"Clip 'warped'", "'Blur'"}},
        {{plain, nested}, {"Stack 'nest'", "nested"}},
        {{missing}, {"Clip 'lost'", "MissingReference"}},
        {{sequence}, {"Clip 'frames'", "ImageSequenceReference"}},
        {{Clip2("web", External("https://example.com/a.mov"), Range(0, 50, 25))}, {"Clip 'web'", "https URL"}},
        {{Clip2("bad", External("file:///m/a%2.mov"), Range(0, 50, 25))}, {"Clip 'bad'", "hexadecimal"}},
        {{Transition("SMPTE_Dissolve", 5, 5, 25), plain}, {"Transition 'Cross'", "start of its track"}},
        // A dissolve into a clip whose media has no frames before its range.
        {{plain, Transition("SMPTE_Dissolve", 5, 5, 25), Clip2("no handle", ref, Range(0, 50, 25))},
         {"Clip 'no handle'", "0.2", "before its media"}},
    };
    for (const Case& c : cases) {
        // Each case is read in a track named V1 by itself, so an error cannot come from a
        // neighbouring case.
        const std::string error = ReadError(Timeline({Track("Video", "V1", c.children)}));
        for (const std::string& part : c.said)
            EXPECT_NE(error.find(part), std::string::npos) << "'" << part << "' not in: " << error;
    }
    // The root itself has to be of a kind that can be converted; a collection is refused by the
    // name of its schema.
    EXPECT_NE(ReadError({{"OTIO_SCHEMA", "SerializableCollection.1"}}).find("SerializableCollection"),
              std::string::npos);
    // A track's source_range that cuts its items; one that holds them all
    // trims nothing.
    json trimmed = Track("Video", "V1", {plain, plain});
    // The two clips last 2 s each. A range of 75 frames keeps 3 of the 4 s and so would cut the
    // second clip, which is refused; the 100 frames tried next cover all 4 s and change nothing.
    trimmed["source_range"] = Range(0, 75, 25);
    EXPECT_NE(ReadError(Timeline({trimmed})).find("trimmed by its source_range to 3.000000 s of its 4.000000 s"),
              std::string::npos);
    trimmed["source_range"] = Range(0, 100, 25);
    EXPECT_EQ(Read(Timeline({trimmed})).document["composition"]["tracks"][0]["clips"].size(), 2u);
}

TEST(OtioReaderTest, LeavesOutMarkersAndForeignMetadataWithAWarning)
{
    // Carries one thing of each kind that is dropped with a warning: a marker and metadata under a
    // foreign key. The clip itself must still be converted.
    json clip = Clip2("shot", External("/m/a.mov"), Range(0, 50, 25));
    clip["markers"] = json::array({{{"OTIO_SCHEMA", "Marker.2"}, {"name", "fix colour"}}});
    clip["metadata"] = {{"splicer_export", {{"Link Group ID", 1}}}};
    json disabledTrack = Track("Video", "off", {Clip2("hidden", External("/m/h.mov"), Range(0, 50, 25))});
    disabledTrack["enabled"] = false;
    const OtioReading reading = Read(Timeline({Track("Video", "V1", {clip}), disabledTrack}));
    // Exactly two: the disabled track is left out as well, but that follows the document's own
    // wish and gets no warning.
    ASSERT_EQ(reading.warnings.size(), 2u);
    // Items and tracks are counted from 1 in this message, unlike the indices from 0 in the errors
    // about compositions.
    EXPECT_EQ(reading.warnings[0], "leaving out 1 marker: marker 'fix colour' on Clip 'shot' (item 1 of track 1 "
                                   "(Video, 'V1'))");
    EXPECT_EQ(reading.warnings[1], "leaving out the metadata under splicer_export, which slide-render does not use");
    EXPECT_EQ(reading.document["composition"]["tracks"].size(), 1u);
}

TEST(OtioUrlTest, FileUrlsAndPlainPaths)
{
    // One target URL and the file it names, or nullptr where it has to be refused.
    struct Case {
        const char* url;
        const char* file;   // nullptr: refused
    };
    for (const Case& c : {Case{"file:///home/me/a%20b.mov", "/home/me/a b.mov"},
                          Case{"file://localhost/m/%C3%A9t%C3%A9.mp4", "/m/\xc3\xa9t\xc3\xa9.mp4"},
                          Case{"file:/m/a.mov", "/m/a.mov"}, Case{"FILE:///m/a.mov#t=1", "/m/a.mov"},
                          Case{"file:///C:/Media/a%20b.mov", "C:/Media/a b.mov"},
                          Case{"file:///D|/x.mov", "D:/x.mov"}, Case{"media/a b.mov", "/show/media/a b.mov"},
                          Case{"/abs/100%.mov", "/abs/100%.mov"}, Case{"http://host/a.mov", nullptr},
                          Case{"file://server/share/a.mov", nullptr}, Case{"file:///a%00.mov", nullptr},
                          Case{"file:///a%zz.mov", nullptr}, Case{"", nullptr}}) {
        std::filesystem::path file;
        std::string problem;
        const bool ok = FileOfTargetUrl(c.url, "/show", file, problem);
        EXPECT_EQ(ok, c.file != nullptr) << c.url << ": " << problem;
        // The second condition keeps a nullptr from reaching the comparison when a URL that should
        // be refused is accepted; the expectation above has already recorded that failure.
        if (ok && c.file != nullptr) {
            // The generic form has forward slashes on every platform, so the expected text need
            // not depend on the system.
            EXPECT_EQ(file.generic_u8string(), c.file) << c.url;
        }
    }
    // The space, plus and hash are escaped. A bare # would start a fragment when read back and cut
    // the name short at "a+b".
    EXPECT_EQ(FileUrlOf("/m/My Shots/a+b#1.mov"), "file:///m/My%20Shots/a%2Bb%231.mov");
    std::filesystem::path back;
    std::string problem;
    // A percent sign in a file name has to be escaped on writing, or the reader would take it for
    // the start of an escape; a name beyond ASCII has to survive the same trip.
    ASSERT_TRUE(FileOfTargetUrl(FileUrlOf("/m/\xc3\xa9 100%.mov"), "/", back, problem));
    EXPECT_EQ(back.u8string(), "/m/\xc3\xa9 100%.mov");
}

// Compares with ==, so the sum may not be built from rounded seconds: 1001 single frames at
// 30000/1001 must be counted and divided once. The 24 fps part is kept apart as 3 - 1 = 2 frames
// and joined only when Seconds is called. Adding a rounded 1/29.97 a thousand times could drift in
// the last bits.
TEST(OtioTimeTest, SumsEachRateExactlyAndConvertsOnce)
{
    TimeSum sum;
    for (int i = 0; i < 1001; ++i)
        sum.Add(RationalTime{1, 30000.0 / 1001.0});
    sum.Add(RationalTime{3, 24}).Subtract(RationalTime{1, 24});
    EXPECT_EQ(sum.Seconds(), 1001.0 / (30000.0 / 1001.0) + 2.0 / 24.0);
    EXPECT_EQ(RationalTimeJson(0.4, 25)["value"], 10.0);
    // 0.01 s is a quarter of a frame at 25 fps, and the fraction is kept. Rounding to whole frames
    // would move times that lie off the frame grid.
    EXPECT_EQ(RationalTimeJson(0.01, 25)["value"], 0.25);
}

// Writes document as .otio and reads it back.
json RoundTrip(const json& document, const FakeMedia& media = {})
{
    // Written against "/show" but read against "/elsewhere": relative paths left in the file would
    // come back under the wrong folder, so a match proves that the file holds absolute ones. Its
    // expectations also forbid warnings, since a document this program wrote should contain
    // nothing that has to be left out.
    json otio;
    std::string error;
    EXPECT_TRUE(WriteOtio(document, "/show", media.Media(), "show", otio, error)) << error;
    // What a file holds: the written text, parsed again.
    const json file = json::parse(otio.dump(4));
    OtioReading reading;
    EXPECT_TRUE(ReadOtio(file, "/elsewhere", media.Media(), reading, error)) << error << "\n" << file.dump(2);
    EXPECT_TRUE(reading.warnings.empty());
    return reading.document;
}

TEST(OtioWriterTest, CompositionsReadBackAsTheSameDocument)
{
    // The fields shared by the cases. Comparison of json values treats 25 and 25.0 as equal, so
    // integers here match the doubles that reading may produce.
    const json format = {{"Width", 640}, {"Height", 360}, {"FrameRate", 25}, {"SampleRate", 48000}, {"Channels", 2}};
    // Joins the shared fields, a case's own extras and its tracks into a document. update
    // overwrites fields of the same name, so extras can also replace a shared value.
    auto composition = [&](const json& tracks, const json& extra = json::object()) {
        json c = format;
        c.update(extra);
        c["tracks"] = tracks;
        return json{{"composition", c}};
    };
    // Two keyframes, the second without "Easing": a default that was left out has to stay out,
    // because an added field would make the documents differ.
    const json keyframes = {{{"dTime", 0}, {"Value", {0, 0, 1, 1}}, {"Units", "fraction"}, {"Easing", "in-out"}},
                            {{"dTime", 4}, {"Value", {0.25, 0.25, 0.5, 0.5}}, {"Units", "fraction"}}};
    FakeMedia media;
    // The second case gives "whole.mp4" neither an end nor a trim, so the writer has to learn its
    // length from here to write a range for it. The 6.04 s must not come back as a dEnd.
    media.lengths["whole.mp4"] = 6.04;
    // Each case holds what plain OpenTimelineIO items cannot carry directly, such as crops, luma
    // mattes, titles or ducking, next to what they can. Equality of the whole document means that
    // a field which is lost, added or moved to another track fails.
    const std::vector<json> cases = {
        // A dissolve whose outgoing clip runs on past it, fades, crops, sound.
        composition({{{"kind", "video"},
                      {"clips",
                       {{{"path", "/m/a.mp4"}, {"dStart", 0}, {"dTrimFrom", 2}, {"dTrimTo", 8}, {"dFadeIn", 1},
                         {"withSound", true}},
                        {{"path", "/m/b.mp4"}, {"dStart", 5}, {"dEnd", 9.3}, {"Volum", 80}, {"crop", keyframes}}}},
                      {"transitions", {{{"from", 0}, {"to", 1}, {"Kind", "dissolve"}, {"dDuration", 1}}}}}}),
        // Times off the frame grid, a clip to its file's end, a wipe, a dip.
        composition({{{"kind", "video"},
                      {"clips",
                       {{{"path", "whole.mp4"}, {"dStart", 0.1234567}},
                        {{"path", "b.mp4"}, {"dStart", 5.5}, {"dEnd", 7.0}},
                        {{"path", "c d.mp4"}, {"dStart", 6.75}, {"dEnd", 10}, {"dTrimFrom", 1.0 / 3.0}}}},
                      {"transitions",
                       {{{"from", 0}, {"to", 1}, {"Kind", "wipe-left"}, {"dDuration", 0.5}},
                        {{"from", 1}, {"to", 2}, {"Kind", "dip"}, {"Colour", "#FF0000"}, {"dDuration", 0.25}}}}},
                     {{"kind", "video"},
                      {"clips", {{{"path", "/m/logo.mp4"}, {"dStart", 2}, {"dEnd", 4}}}},
                      {"rect", {{{"dTime", 0}, {"Value", {0.7, 0.05, 0.25, 0.25}}, {"Units", "fraction"}}}},
                      {"opacity", {{{"dTime", 2}, {"Value", 0}}, {{"dTime", 3}, {"Value", 1}}}}}},
                    {{"MonoLevel", "-3dB"}, {"loudness", {{"dTarget", -16}, {"dCeiling", -1}}}}),
        // Titles, a luma wipe with its own matte, audio clips that overlap
        // without a crossfade (one track, two in OpenTimelineIO), ducking,
        // clips listed out of their order in time.
        composition({{{"kind", "video"},
                      {"clips",
                       {{{"path", "/m/b.mp4"}, {"dStart", 4}, {"dEnd", 8}},
                        {{"path", "/m/a.mp4"}, {"dStart", 0}, {"dEnd", 5}}}},
                      {"transitions",
                       {{{"from", 1}, {"to", 0}, {"Kind", "luma"}, {"dDuration", 1}, {"dSoftness", 0.2},
                         {"MatteFile", "/m/matte.png"}, {"Invert", true}}}}},
                     {{"kind", "title"},
                      {"clips",
                       {{{"text", "Hello\nworld"}, {"dStart", 1}, {"dEnd", 4}, {"dFadeIn", 0.5}, {"font", "/f/x.ttf"},
                         {"Align", "left"}, {"Colour", "#80FFFFFF"}},
                        {{"text", "Second"}, {"dStart", 3}, {"dEnd", 6}}}}},
                     {{"kind", "audio"},
                      {"clips",
                       {{{"path", "/m/music.flac"}, {"dStart", 0}, {"dEnd", 8}, {"dFadeOut", 3},
                         {"gain", {{{"dTime", 0}, {"Value", 0.8}}}}},
                        {{"path", "/m/sfx.wav"}, {"dStart", 2}, {"dEnd", 3}},
                        {{"path", "/m/sfx.wav"}, {"dStart", 2.5}, {"dEnd", 3.5}}}},
                      {"ducking", {{"key", 3}, {"dThreshold", -45}, {"dDepth", 12}, {"dAttack", 0.2}, {"dRelease", 0.5}}}},
                     {{"kind", "audio"},
                      {"clips", {{{"path", "/m/voice.wav"}, {"dStart", 3}, {"dEnd", 7}}}},
                      {"transitions", json::array()}}}),
        // An audio crossfade of each curve.
        composition({{{"kind", "audio"},
                      {"clips",
                       {{{"path", "/m/a.wav"}, {"dStart", 0}, {"dEnd", 4}},
                        {{"path", "/m/b.wav"}, {"dStart", 3}, {"dEnd", 6}},
                        {{"path", "/m/c.wav"}, {"dStart", 5.5}, {"dEnd", 9}}}},
                      {"transitions",
                       {{{"from", 0}, {"to", 1}, {"Kind", "linear"}, {"dDuration", 1}},
                        {{"from", 1}, {"to", 2}, {"Kind", "equal-power"}, {"dDuration", 0.5}}}}}}),
    };
    // The second RoundTrip, in the failure message, is evaluated only when the comparison fails.
    for (const json& document : cases) {
        // Paths come back absolute: the .otio's URLs are the files'.
        json expected = document;
        // Two differences are allowed for: paths become absolute and an empty "transitions" list
        // is not written back. Joining "/show" with an absolute path yields that path alone, so
        // one expression serves both kinds of path.
        for (json& track : expected["composition"]["tracks"]) {
            // Title clips have text and no path, hence the check before the path is touched.
            for (json& clip : track["clips"])
                if (clip.contains("path"))
                    clip["path"] = (std::filesystem::path("/show") / clip["path"].get<std::string>()).u8string();
            if (track.contains("transitions") && track["transitions"].empty())
                track.erase("transitions");
        }
        EXPECT_EQ(RoundTrip(document, media), expected) << RoundTrip(document, media).dump(2);
    }
}

TEST(OtioWriterTest, AudioAndVideoTimelinesReadBackAsThemselves)
{
    // A timeline of the other form, with "audio" and "video" sections instead of a composition. It
    // has to return in that form, not as the composition its edit could also be read as.
    const json document = {
        {"audio", {{"SampleRate", 44100}, {"sources", {{{"path", "t.wav"}, {"dStart", 0.5}, {"Volum", 40}}}}}},
        {"video",
         {{"Width", 320}, {"Height", 240}, {"FrameRate", 29.97}, {"OverlayData", "logo.png"},
          {"sources",
           {{{"path", "p.mp4"}, {"dStart", 0}, {"dEnd", 3}, {"CropRect", {0, 0, 10, 10}}},
            {{"path", "still.png"}, {"dStart", 2.5}}}}}},
        {"Output", {{"videoCodec", "vp9"}, {"crf", 28}}}};
    FakeMedia media;
    // The audio source has no end in the document, so its length has to come from here.
    media.lengths["t.wav"] = 4.0;
    json expected = document;
    // Only the paths differ from the original, the overlay's among them.
    expected["audio"]["sources"][0]["path"] = "/show/t.wav";
    expected["video"]["OverlayData"] = "/show/logo.png";
    expected["video"]["sources"][0]["path"] = "/show/p.mp4";
    expected["video"]["sources"][1]["path"] = "/show/still.png";
    EXPECT_EQ(RoundTrip(document, media), expected);

    // Its edit changed by an editor: read as the edit says, and said so.
    json otio;
    std::string error;
    ASSERT_TRUE(WriteOtio(document, "/show", media.Media(), "show", otio, error)) << error;
    // Changes one clip's range behind the stored document's back: frames 25 to 100 at 29.97 fps,
    // 75 frames long.
    otio["tracks"]["children"][0]["children"][0]["source_range"] = Range(25, 75, 29.97);
    OtioReading reading;
    ASSERT_TRUE(ReadOtio(otio, "/show", media.Media(), reading, error)) << error;
    ASSERT_EQ(reading.warnings.size(), 1u);
    EXPECT_NE(reading.warnings[0].find("the edit differs"), std::string::npos);
    // The edit wins over the stored sections, so the result is a composition: the clip lasts 75 /
    // 29.97 s and its trim runs from 25 / 29.97 to 100 / 29.97. The output settings checked below
    // are no part of the edit and are kept.
    EXPECT_EQ(reading.document["composition"]["tracks"][0]["clips"][0],
              (json{{"path", "/show/p.mp4"}, {"dStart", 0.0}, {"dEnd", 75 / 29.97}, {"dTrimFrom", 25 / 29.97},
                    {"dTrimTo", 100 / 29.97}}));
    EXPECT_EQ(reading.document["Output"], document["Output"]);
}

// Looks at the written items as a program would that knows nothing of the stored fields, then
// changes one and reads it back. The edit must be right by itself, and the stored fields must give
// way only where the edit contradicts them.
TEST(OtioWriterTest, PlainReadersSeeTheEditAndAMovedClipIsReadWhereItWasMoved)
{
    const json document = {
        {"composition",
         {{"Width", 640}, {"Height", 360}, {"FrameRate", 25},
          {"tracks",
           {{{"kind", "video"},
             {"clips",
              {{{"path", "/m/a.mp4"}, {"dStart", 0}, {"dEnd", 5}, {"dFadeOut", 0.5}},
               {{"path", "/m/b.mp4"}, {"dStart", 4}, {"dEnd", 8}, {"dTrimFrom", 1}}}},
             {"transitions", {{{"from", 0}, {"to", 1}, {"Kind", "dissolve"}, {"dDuration", 1}}}}}}}}}};
    json otio;
    std::string error;
    ASSERT_TRUE(WriteOtio(document, "/", FakeMedia{}.Media(), "show", otio, error)) << error;
    const json& items = otio["tracks"]["children"][0]["children"];
    // Two clips with the dissolve between them; the overlap from 4 to 5 s needs no item or track
    // of its own.
    ASSERT_EQ(items.size(), 3u);
    // The outgoing clip is cut where the incoming one starts, and the
    // dissolve's media after the cut is its out_offset.
    EXPECT_EQ(items[0]["source_range"], Range(0, 100, 25));
    EXPECT_EQ(items[1]["transition_type"], "SMPTE_Dissolve");
    EXPECT_EQ(items[1]["in_offset"], Time(0, 25));
    // The cut lies at 4 s, so the whole second of the dissolve comes after it: 0 before, 25 frames
    // after. The first clip's 100 frames plus these 25 give back its end at 5 s.
    EXPECT_EQ(items[1]["out_offset"], Time(25, 25));
    // The trim of 1 s is frame 25, and the 4 s from 4 to 8 are 100 frames.
    EXPECT_EQ(items[2]["source_range"], Range(25, 100, 25));
    EXPECT_EQ(items[2]["media_references"]["DEFAULT_MEDIA"]["target_url"], "file:///m/b.mp4");

    // An editor slips clip b by a second: it is read where it now is, with
    // the fields of its own kept.
    json moved = otio;
    // Item 2, because the transition is item 1. The range now starts at frame 50, so the clip
    // shows other media in the same place.
    json& slipped = moved["tracks"]["children"][0]["children"][2];
    slipped["source_range"] = Range(50, 100, 25);
    OtioReading reading;
    ASSERT_TRUE(ReadOtio(moved, "/", FakeMedia{}.Media(), reading, error)) << error;
    const json& clips = reading.document["composition"]["tracks"][0]["clips"];
    // The clip that was not touched returns exactly as written, with no trims added and its own
    // fade still there.
    EXPECT_EQ(clips[0], (json{{"path", "/m/a.mp4"}, {"dStart", 0}, {"dEnd", 5}, {"dFadeOut", 0.5}}));
    // Start and end stay at 4 and 8; only the trim moves, to 50 / 25 = 2 s, and 6 s is where the 4
    // s then end.
    EXPECT_EQ(clips[1], (json{{"path", "/m/b.mp4"}, {"dStart", 4.0}, {"dEnd", 8.0}, {"dTrimFrom", 2.0},
                              {"dTrimTo", 6.0}}));
}

} // namespace
