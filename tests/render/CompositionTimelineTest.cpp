// The composition section of the timeline reader: every field into the
// composition library's records with its default, and a table of documents
// it refuses with the message each gets (line and column, the field's
// place, "did you mean").
#include "Timeline.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using render::Timeline;

// Fixes the two literals that the expectations of the text tests rely on: relative paths resolve
// against "/show", so "a.mp4" becomes "/show/a.mp4", and "t.json" heads the errors that carry a
// place, as in "t.json:1:155:". Change either and the tables below change with it.
bool Parse(const std::string& text, Timeline& timeline, std::string& error)
{
    return render::ParseTimeline(text, "/show", "t.json", timeline, error);
}

// The // line inside the text is part of the test: standard JSON has no comments, so the reader
// has to accept them. In a raw string the backslash of "Hello\nworld" reaches the JSON parser,
// which turns it into a newline. Positions matter: the fourth track ducks under key 4, and the
// assertions address tracks, clips and transitions by index, so a track inserted before others
// shifts both.
const char* const kEveryField = R"({
  // every field of the section, once
  "composition": {
    "Width": 320, "Height": 180, "FrameRate": 25, "SampleRate": 44100, "Channels": 1, "MonoLevel": "-3dB",
    "loudness": { "dTarget": -16, "dCeiling": -2 },
    "tracks": [
      { "kind": "video",
        "clips": [
          { "path": "a.mp4", "dStart": 0, "dTrimFrom": 2, "dTrimTo": 8, "dFadeIn": 1, "withSound": true },
          { "path": "/abs/b.mp4", "dStart": 5, "dEnd": 9, "dFadeOut": 0.5, "Volum": 80,
            "crop": [ { "dTime": 0, "Value": [0, 0, 1, 1], "Units": "fraction", "Easing": "in-out" } ] }
        ],
        "transitions": [ { "from": 0, "to": 1, "Kind": "dip", "dDuration": 1, "Colour": "#FFFFFF" } ] },
      { "kind": "video", "clips": [ { "path": "logo.mp4" }, { "path": "logo2.mp4", "dStart": 3 } ],
        "transitions": [ { "from": 0, "to": 1, "Kind": "luma", "dDuration": 0.5, "dSoftness": 0.25,
                           "Matte": "clock", "Invert": true } ],
        "rect": [ { "dTime": 0, "Value": [10, 20, 80, 45] } ],
        "opacity": [ { "dTime": 2, "Value": 0 }, { "dTime": 3, "Value": 1 } ] },
      { "kind": "title",
        "clips": [ { "text": "Hello\nworld", "dStart": 1, "dEnd": 4, "dFadeIn": 0.5, "dFadeOut": 0.5,
                     "font": "fonts/x.ttf", "dSize": 32, "X": 0.1, "Y": 0.2, "Align": "right",
                     "Colour": "#FF0000", "OutlineColour": "#40102030", "dOutline": 2,
                     "ShadowColour": "#000000", "dShadowX": 2, "dShadowY": -1 },
                   { "text": "Defaults", "dEnd": 2 } ] },
      { "kind": "audio",
        "clips": [ { "path": "music.flac", "gain": [ { "dTime": 1, "Value": 0.5 } ] },
                   { "path": "music2.flac", "dStart": 10 } ],
        "transitions": [ { "from": 0, "to": 1, "Kind": "equal-power", "dDuration": 2 } ],
        "gain": [ { "dTime": 0, "Value": 0.8 } ],
        "ducking": { "key": 4, "dThreshold": -40, "dDepth": 10, "dAttack": 0.1, "dRelease": 0.3 } },
      { "kind": "audio", "clips": [ { "path": "voice.wav", "dStart": 3 } ] }
    ]
  },
  "Output": { "videoCodec": "vp9" }
})";

// ASSERT stands where the following lines index or dereference what it tests, since going on there
// would read out of bounds. EXPECT stands on plain values, so that one run reports several wrong
// fields at once.
TEST(CompositionTimeline, EveryFieldReachesItsRecord)
{
    Timeline timeline;
    std::string error;
    ASSERT_TRUE(Parse(kEveryField, timeline, error)) << error;
    ASSERT_TRUE(timeline.composition);
    // The document has neither an "audio" nor a "video" section beside its composition, so both
    // stay unset: the composition's tracks are not copied into them.
    EXPECT_FALSE(timeline.audio);
    EXPECT_FALSE(timeline.video);
    // "Output" stands beside "composition", not inside it, and has to be read for this kind of
    // timeline too.
    EXPECT_EQ(timeline.output.videoCodec, "vp9");
    const render::CompositionSection& c = *timeline.composition;
    // Both flags are derived from the tracks; the document has no field for them. Here the video
    // and title tracks call for a picture, and the audio tracks and the clip with "withSound" call
    // for sound.
    EXPECT_TRUE(c.hasVideo);
    EXPECT_TRUE(c.hasAudio);
    EXPECT_EQ(c.format.Width, 320);
    EXPECT_EQ(c.format.Height, 180);
    // The document writes the integer 25, the record holds a floating-point rate. Exact comparison
    // is sound here and below, because equal decimal literals convert to the same double.
    EXPECT_EQ(c.format.FrameRate, 25.0);
    EXPECT_EQ(c.format.SampleRate, 44100);
    EXPECT_EQ(c.format.Channels, 1);
    EXPECT_EQ(c.format.MonoLevel, CM_MONO_MINUS_3DB);
    ASSERT_TRUE(c.loudness);
    EXPECT_EQ(c.loudness->dTarget, -16.0);
    EXPECT_EQ(c.loudness->dCeiling, -2.0);
    ASSERT_EQ(c.tracks.size(), 5u);

    const render::CompositionTrack& main = c.tracks[0];
    ASSERT_EQ(main.clips.size(), 2u);
    // The relative path is joined to the base folder given to Parse; the absolute one of the next
    // clip must come through unchanged.
    EXPECT_EQ(main.clips[0].resolved, std::filesystem::path("/show/a.mp4"));
    EXPECT_EQ(main.clips[1].resolved, std::filesystem::path("/abs/b.mp4"));
    EXPECT_EQ(main.clips[0].params.dTrimFrom, 2.0);
    EXPECT_EQ(main.clips[0].params.dTrimTo, 8.0);
    EXPECT_EQ(main.clips[0].params.dFadeIn, 1.0);
    // Compares the whole word and does not test one bit, so a stray extra flag fails as well. The
    // second clip, which does not ask for its sound, has to end with 0.
    EXPECT_EQ(main.clips[0].params.Flags, CM_CLIP_WITH_SOUND);
    // The first clip leaves "Volum" out and so shows the default of 100; the second gives 80.
    EXPECT_EQ(main.clips[0].params.Volum, 100);
    EXPECT_EQ(main.clips[1].params.Volum, 80);
    EXPECT_EQ(main.clips[1].params.dEnd, 9.0);
    EXPECT_EQ(main.clips[1].params.dFadeOut, 0.5);
    EXPECT_EQ(main.clips[1].params.Flags, 0);
    ASSERT_EQ(main.clips[1].keyframes.size(), 1u);
    // The list's name in the document survives as the keyframe's Property: entries of "crop"
    // become records tagged CM_PROPERTY_CROP in the clip's one keyframe list.
    EXPECT_EQ(main.clips[1].keyframes[0].Property, CM_PROPERTY_CROP);
    EXPECT_EQ(main.clips[1].keyframes[0].Units, CM_UNITS_FRACTION);
    EXPECT_EQ(main.clips[1].keyframes[0].Easing, CM_EASE_IN_OUT);
    // The third number of [0, 0, 1, 1], so a reader that filled only the first elements would fail
    // here.
    EXPECT_EQ(main.clips[1].keyframes[0].Value[2], 1.0);
    ASSERT_EQ(main.transitions.size(), 1u);
    EXPECT_EQ(main.transitions[0].params.Kind, CM_TRANSITION_DIP);
    // White as the dip takes it: BT.601 at limited range.
    EXPECT_EQ(main.transitions[0].params.Colour, 0x00EB8080u);

    const render::CompositionTrack& over = c.tracks[1];
    ASSERT_EQ(over.transitions.size(), 1u);
    EXPECT_EQ(over.transitions[0].params.Kind, CM_TRANSITION_LUMA);
    // A luma transition carries its duration in the separate luma record, together with softness,
    // matte and inversion, so that is where 0.5 is looked for. The other kinds are checked through
    // params.
    EXPECT_EQ(over.transitions[0].luma.dDuration, 0.5);
    EXPECT_EQ(over.transitions[0].luma.dSoftness, 0.25);
    EXPECT_EQ(over.transitions[0].luma.Matte, CM_MATTE_CLOCK);
    EXPECT_EQ(over.transitions[0].luma.Invert, 1);
    // "Matte" names a built-in pattern, so no file may be recorded beside it.
    EXPECT_TRUE(over.transitions[0].matteFile.empty());
    // Both property lists of the track land in one vector: two opacity keyframes and one rect make
    // 3. The document gives "rect" first, yet opacity comes first in the record, so the indices
    // below follow the reader's order and not the text's.
    ASSERT_EQ(over.keyframes.size(), 3u);
    EXPECT_EQ(over.keyframes[0].Property, CM_PROPERTY_OPACITY);
    // Opacity is a single number in the document and takes element 0 of Value; the rect below
    // fills four, the last being its height of 45.
    EXPECT_EQ(over.keyframes[1].Value[0], 1.0);
    EXPECT_EQ(over.keyframes[2].Property, CM_PROPERTY_RECT);
    // No "Units" is given for this rect, so pixels are the default; the crop above asked for
    // fractions.
    EXPECT_EQ(over.keyframes[2].Units, CM_UNITS_PIXELS);
    EXPECT_EQ(over.keyframes[2].Value[3], 45.0);

    const render::CompositionTrack& titles = c.tracks[2];
    ASSERT_EQ(titles.titles.size(), 2u);
    const CMTitleParams& t = titles.titles[0].params;
    EXPECT_EQ(titles.titles[0].text, "Hello\nworld");
    // Font files resolve against the same base folder as clip paths do.
    EXPECT_EQ(titles.titles[0].resolvedFont, std::filesystem::path("/show/fonts/x.ttf"));
    EXPECT_EQ(t.dSize, 32.0);
    EXPECT_EQ(t.X, 0.1);
    EXPECT_EQ(t.Align, CM_ALIGN_RIGHT);
    // Six digits mean an opaque colour: "#FF0000" gains the alpha FF and becomes 0xFFFF0000. Eight
    // digits carry their own alpha first, so "#40102030" on the next line stays as written.
    EXPECT_EQ(t.Colour, 0xFFFF0000u);
    EXPECT_EQ(t.OutlineColour, 0x40102030u);
    EXPECT_EQ(t.ShadowColour, 0xFF000000u);
    // A shadow offset may be negative, unlike the fades and keyframe times that the table below
    // refuses with "must not be negative".
    EXPECT_EQ(t.dShadowY, -1.0);
    // The second title gives only its text and end, so every value checked from here to the shadow
    // colour is a default. A changed default changes how existing documents look, and these lines
    // make that visible.
    const CMTitleParams& d = titles.titles[1].params;
    EXPECT_TRUE(titles.titles[1].font.empty());
    EXPECT_EQ(d.dSize, 48.0);
    EXPECT_EQ(d.X, 0.5);
    EXPECT_EQ(d.Y, 0.85);
    EXPECT_EQ(d.Align, CM_ALIGN_CENTRE);
    EXPECT_EQ(d.Colour, 0xFFFFFFFFu);
    EXPECT_EQ(d.OutlineColour, 0xFF000000u);
    // Alpha 0x80 is 128 of 255, so the default shadow is about half transparent, while the default
    // text and outline are opaque.
    EXPECT_EQ(d.ShadowColour, 0x80000000u);

    const render::CompositionTrack& music = c.tracks[3];
    // Audio crossfades share the Kind field with picture transitions but take their values from
    // another set of names. Which names are allowed depends on the track's kind, as
    // AudioKindOnVideo below shows from the other side.
    EXPECT_EQ(music.transitions[0].params.Kind, CM_CROSSFADE_EQUAL_POWER);
    // Gain exists at two levels that must not be merged: the clip's own keyframe (0.5) stays with
    // the clip, and the track's (0.8) goes to the track.
    ASSERT_EQ(music.clips[0].keyframes.size(), 1u);
    EXPECT_EQ(music.clips[0].keyframes[0].Property, CM_PROPERTY_GAIN);
    ASSERT_EQ(music.keyframes.size(), 1u);
    EXPECT_EQ(music.keyframes[0].Value[0], 0.8);
    ASSERT_TRUE(music.ducking);
    // The key is a track index counted from 0, and track 4 comes after this one in the array. A
    // reader that checked the key against only the tracks read so far would refuse this document.
    EXPECT_EQ(music.ducking->key, 4);
    EXPECT_EQ(music.ducking->params.dThreshold, -40.0);
    EXPECT_EQ(music.ducking->params.dRelease, 0.3);
}

// Both documents are parsed into the same Timeline, the one with sound first. The second has to
// replace the result of the first completely: a hasAudio left over from the audio track would fail
// the last expectation.
TEST(CompositionTimeline, StreamsFollowTheTracks)
{
    Timeline timeline;
    std::string error;
    // Sound alone: no picture size needed; a clip with its sound needs a rate.
    ASSERT_TRUE(Parse(R"({"composition": {"SampleRate": 48000, "Channels": 2,
                          "tracks": [{"kind": "audio", "clips": [{"path": "a.wav"}]}]}})",
                      timeline, error))
        << error;
    EXPECT_FALSE(timeline.composition->hasVideo);
    EXPECT_TRUE(timeline.composition->hasAudio);
    // With "MonoLevel" absent the level is 0 dB; the "-3dB" of the document above has to be asked
    // for.
    EXPECT_EQ(timeline.composition->format.MonoLevel, CM_MONO_0DB);
    ASSERT_TRUE(Parse(R"({"composition": {"Width": 64, "Height": 48, "FrameRate": 25,
                          "tracks": [{"kind": "video", "clips": [{"path": "a.mp4"}]}]}})",
                      timeline, error))
        << error;
    EXPECT_TRUE(timeline.composition->hasVideo);
    // The clip does not set "withSound", so the composition has no sound, and the missing
    // SampleRate and Channels are no error.
    EXPECT_FALSE(timeline.composition->hasAudio);
}

// A converted document reaches the same reader without text: its errors
// name the field, with no line and column.
TEST(CompositionTimeline, ParsedDocumentNamesTheFieldWithoutAPlace)
{
    // Once parsed, the json value no longer knows where its fields stood in the text, so the error
    // below can hold the field's path but no "t.json:1:" prefix.
    nlohmann::json document = nlohmann::json::parse(
        R"({"composition": {"Width": 64, "Height": 48, "FrameRate": 25,
            "tracks": [{"kind": "video", "clips": [{"path": "a.mp4", "dFadeIn": -1}]}]}})");
    Timeline timeline;
    std::string error;
    EXPECT_FALSE(render::TimelineFromDocument(document, "/show", timeline, error));
    EXPECT_EQ(error, "composition.tracks[0].clips[0].dFadeIn: must not be negative");
    // Corrects just the refused field and reads again into the same timeline and error, so a
    // refusal may leave nothing behind that spoils the next reading.
    document["composition"]["tracks"][0]["clips"][0]["dFadeIn"] = 1;
    ASSERT_TRUE(render::TimelineFromDocument(document, "/show", timeline, error)) << error;
    EXPECT_EQ(timeline.composition->tracks[0].clips[0].resolved, std::filesystem::path("/show/a.mp4"));
}

// One row of the table: the tracks that are wrong and the exact error they get. Each row has to be
// valid but for the fault it names, because the reader returns a single message and an earlier
// fault would hide the intended one.
struct BadDocument {
    // Becomes the end of the GoogleTest name, so it may hold only letters, digits and underscores
    // and must be unique in its table.
    const char* name;
    const char* tracks;   // the tracks array, inside a composition of 64x48 at 25 fps and 48 kHz stereo
    // Compared as a whole, place included, so a changed wording or a shifted column fails the row.
    const char* message;  // the whole error
};

// Each document on one line, so that a column names the field.
const BadDocument kBadDocuments[] = {
    {"MisspeltClipField", R"([{"kind": "video", "clips": [{"path": "a.mp4", "dStrat": 1}]}])",
     "t.json:1:155: composition.tracks[0].clips[0].dStrat: unknown field (did you mean dStart?)"},
    {"UnknownKind", R"([{"kind": "subtitle", "clips": [{"path": "a.mp4"}]}])",
     "t.json:1:110: composition.tracks[0].kind: expected \"video\", \"audio\" or \"title\""},
    {"NoClips", R"([{"kind": "video", "clips": []}])",
     "t.json:1:127: composition.tracks[0].clips: expected a non-empty array of clips"},
    {"CropOnAudio", R"([{"kind": "audio", "clips": [{"path": "a.wav", "crop": []}]}])",
     "t.json:1:155: composition.tracks[0].clips[0].crop: unknown field"},
    {"SoundOnAudioClip", R"([{"kind": "audio", "clips": [{"path": "a.wav", "withSound": true}]}])",
     "t.json:1:155: composition.tracks[0].clips[0].withSound: unknown field"},
    {"EmptyPath", R"([{"kind": "video", "clips": [{"path": ""}]}])",
     "t.json:1:138: composition.tracks[0].clips[0].path: expected a file path"},
    {"NegativeFade", R"([{"kind": "video", "clips": [{"path": "a.mp4", "dFadeOut": -0.5}]}])",
     "t.json:1:155: composition.tracks[0].clips[0].dFadeOut: must not be negative"},
    {"AudioKindOnVideo",
     R"([{"kind": "video", "clips": [{"path": "a"}, {"path": "b"}], "transitions": [{"from": 0, "to": 1, "Kind": "linear", "dDuration": 1}]}])",
     "t.json:1:205: composition.tracks[0].transitions[0].Kind: expected \"dissolve\", \"dip\", \"wipe-left\", "
     "\"wipe-right\", \"wipe-up\", \"wipe-down\" or \"luma\""},
    {"TransitionToNoClip",
     R"([{"kind": "video", "clips": [{"path": "a"}], "transitions": [{"from": 0, "to": 3, "Kind": "dissolve", "dDuration": 1}]}])",
     "t.json:1:181: composition.tracks[0].transitions[0].to: no clip 3 on this track (it has 1, from 0)"},
    {"TransitionWithoutDuration",
     R"([{"kind": "video", "clips": [{"path": "a"}, {"path": "b"}], "transitions": [{"from": 0, "to": 1, "Kind": "dissolve"}]}])",
     "t.json:1:184: composition.tracks[0].transitions[0].dDuration: missing (seconds)"},
    {"DipColourMisspelt",
     R"([{"kind": "video", "clips": [{"path": "a"}, {"path": "b"}], "transitions": [{"from": 0, "to": 1, "Kind": "dip", "dDuration": 1, "Color": "#FFFFFF"}]}])",
     "t.json:1:236: composition.tracks[0].transitions[0].Color: unknown field (did you mean Colour?)"},
    {"BadMatte",
     R"([{"kind": "video", "clips": [{"path": "a"}, {"path": "b"}], "transitions": [{"from": 0, "to": 1, "Kind": "luma", "dDuration": 1, "Matte": "star"}]}])",
     "t.json:1:237: composition.tracks[0].transitions[0].Matte: expected \"left-to-right\", \"top-to-bottom\", "
     "\"diagonal\", \"circle\" or \"clock\""},
    {"SoftnessAboveOne",
     R"([{"kind": "video", "clips": [{"path": "a"}, {"path": "b"}], "transitions": [{"from": 0, "to": 1, "Kind": "luma", "dDuration": 1, "dSoftness": 2}]}])",
     "t.json:1:237: composition.tracks[0].transitions[0].dSoftness: expected 0 to 1"},
    {"OpacityAboveOne", R"([{"kind": "video", "clips": [{"path": "a"}], "opacity": [{"dTime": 0, "Value": 1.5}]}])",
     "t.json:1:178: composition.tracks[0].opacity[0].Value: expected a number from 0 to 1"},
    {"RectOfNoWidth", R"([{"kind": "video", "clips": [{"path": "a"}], "rect": [{"dTime": 0, "Value": [0, 0, 0, 9]}]}])",
     "t.json:1:175: composition.tracks[0].rect[0].Value: the width and height must be more than 0"},
    {"RectOfThree", R"([{"kind": "video", "clips": [{"path": "a"}], "rect": [{"dTime": 0, "Value": [0, 0, 9]}]}])",
     "t.json:1:175: composition.tracks[0].rect[0].Value: expected [x, y, width, height]"},
    {"UnitsOnOpacity",
     R"([{"kind": "video", "clips": [{"path": "a"}], "opacity": [{"dTime": 0, "Value": 1, "Units": "fraction"}]}])",
     "t.json:1:190: composition.tracks[0].opacity[0].Units: unknown field"},
    {"KeyframeBeforeZero", R"([{"kind": "audio", "clips": [{"path": "a"}], "gain": [{"dTime": -1, "Value": 1}]}])",
     "t.json:1:163: composition.tracks[0].gain[0].dTime: must not be negative"},
    {"BadEasing", R"([{"kind": "audio", "clips": [{"path": "a"}], "gain": [{"dTime": 0, "Value": 1, "Easing": "ease"}]}])",
     "t.json:1:187: composition.tracks[0].gain[0].Easing: expected \"linear\" or \"in-out\""},
    {"DuckedUnderItself", R"([{"kind": "audio", "clips": [{"path": "a"}], "ducking": {"key": 0}}])",
     "t.json:1:165: composition.tracks[0].ducking.key: a track cannot be ducked under itself"},
    {"DuckedUnderVideo",
     R"([{"kind": "video", "clips": [{"path": "a"}]}, {"kind": "audio", "clips": [{"path": "b"}], "ducking": {"key": 0}}])",
     "t.json:1:210: composition.tracks[1].ducking.key: track 0 is not an audio track"},
    {"DepthBeyondBound", R"([{"kind": "audio", "clips": [{"path": "a"}], "ducking": {"key": 1, "dDepth": 200}}, {"kind": "audio", "clips": [{"path": "b"}]}])",
     "t.json:1:175: composition.tracks[0].ducking.dDepth: expected 0 to 100 dB"},
    {"TitleWithoutEnd", R"([{"kind": "title", "clips": [{"text": "Hi"}]}])",
     "t.json:1:137: composition.tracks[0].clips[0].dEnd: missing (when the title ends, seconds)"},
    {"TitleEndBeforeStart", R"([{"kind": "title", "clips": [{"text": "Hi", "dStart": 2, "dEnd": 1}]}])",
     "t.json:1:165: composition.tracks[0].clips[0].dEnd: must be after dStart"},
    {"TitleColour", R"([{"kind": "title", "clips": [{"text": "Hi", "dEnd": 1, "Colour": "red"}]}])",
     "t.json:1:163: composition.tracks[0].clips[0].Colour: expected a colour \"#RRGGBB\" or \"#AARRGGBB\""},
    {"TitleSizeBelowOne", R"([{"kind": "title", "clips": [{"text": "Hi", "dEnd": 1, "dSize": 0.5}]}])",
     "t.json:1:163: composition.tracks[0].clips[0].dSize: expected 1 to 4096 pixels"},
    {"TitleAlign", R"([{"kind": "title", "clips": [{"text": "Hi", "dEnd": 1, "Align": "center"}]}])",
     "t.json:1:163: composition.tracks[0].clips[0].Align: expected \"left\", \"centre\" or \"right\""},
    {"TitleFadesLongerThanIt", R"([{"kind": "title", "clips": [{"text": "Hi", "dEnd": 1, "dFadeIn": 0.6, "dFadeOut": 0.6}]}])",
     "t.json:1:137: composition.tracks[0].clips[0]: dFadeIn and dFadeOut together are longer than the title lasts"},
    {"TitleTransition", R"([{"kind": "title", "clips": [{"text": "Hi", "dEnd": 1}], "transitions": []}])",
     "t.json:1:165: composition.tracks[0].transitions: unknown field"},
};

// An empty fixture that only ties the parameter type to the suite; each row of kBadDocuments runs
// as a test of its own.
class BadComposition : public testing::TestWithParam<BadDocument> {};

TEST_P(BadComposition, IsRefusedNamingItsField)
{
    const BadDocument& c = GetParam();
    // The text before the array is 107 characters long, so the array opens at column 108 and the
    // first track's "kind" starts at column 110, as UnknownKind expects. Any change to this
    // prefix, even a space, shifts the columns of the whole table. A present but wrong field is
    // placed at the opening quote of its name; a field missing from an array element is placed at
    // the element's brace, such as 137 for the first clip.
    const std::string text =
        std::string(R"({"composition": {"Width": 64, "Height": 48, "FrameRate": 25, "SampleRate": 48000, )") +
        R"("Channels": 2, "tracks": )" + c.tracks + "}}";
    Timeline timeline;
    std::string error;
    EXPECT_FALSE(Parse(text, timeline, error));
    // One side is a std::string, so this compares characters and not pointers.
    EXPECT_EQ(error, c.message);
}

// The last argument names each test after its row instead of its index, so a failure shows as, for
// example, Documents/BadComposition.IsRefusedNamingItsField/NoClips, and rows can be reordered
// without renaming tests.
INSTANTIATE_TEST_SUITE_P(Documents, BadComposition, testing::ValuesIn(kBadDocuments),
                         [](const testing::TestParamInfo<BadDocument>& info) { return std::string(info.param.name); });

// Like BadDocument, but for faults in the section's own fields, which the fixed prefix of the
// other table could not express: here a size, rate or channel count has to be missing or wrong.
struct BadSection {
    const char* name;
    // The complete document, with nothing put around it, so columns count from its first brace.
    const char* text;
    const char* message;
};

// A field missing from a named object is placed at that object's name: column 2 is "composition",
// column 54 in LoudnessWithoutTarget is "loudness". Some rows hold two faults and fix which one is
// told: MisspeltSectionField also has empty tracks, but the unknown field wins. In
// PictureBeyondFfmpeg, (16384 + 128) x (16384 + 128) is 272646144, above the limit of 268435455,
// whereas 16255x16255 gives 16383 x 16383 = 268402689 and would fit.
const BadSection kBadSections[] = {
    {"BothKinds",
     R"({"video": {"Width": 64, "Height": 48, "sources": [{"path": "a"}]}, "composition": {"tracks": []}})",
     "t.json:1:68: composition: a timeline has either a composition or the \"video\" section, not both"},
    {"NoTracks", R"({"composition": {"tracks": []}})",
     "t.json:1:18: composition.tracks: expected a non-empty array of tracks"},
    {"VideoWithoutRate", R"({"composition": {"Width": 64, "Height": 48, "tracks": [{"kind": "video", "clips": [{"path": "a"}]}]}})",
     "t.json:1:2: composition.FrameRate: missing (the composition has a video or title track)"},
    {"SoundWithoutRate",
     R"({"composition": {"Width": 64, "Height": 48, "FrameRate": 25, "tracks": [{"kind": "video", "clips": [{"path": "a", "withSound": true}]}]}})",
     "t.json:1:2: composition.SampleRate: missing (the composition has sound: an audio track or a clip with its "
     "sound)"},
    {"ThreeChannels",
     R"({"composition": {"SampleRate": 48000, "Channels": 3, "tracks": [{"kind": "audio", "clips": [{"path": "a"}]}]}})",
     "t.json:1:39: composition.Channels: expected 1 or 2"},
    {"FrameRateBeyondBound",
     R"({"composition": {"Width": 64, "Height": 48, "FrameRate": 5000, "tracks": [{"kind": "video", "clips": [{"path": "a"}]}]}})",
     "t.json:1:45: composition.FrameRate: expected 0.001 to 1000 frames per second"},
    {"PictureBeyondFfmpeg",
     R"({"composition": {"Width": 16384, "Height": 16384, "FrameRate": 25, "tracks": [{"kind": "title", "clips": [{"text": "a", "dEnd": 1}]}]}})",
     "t.json:1:2: composition: 16384x16384 is beyond FFmpeg's picture-size limit, (Width + 128) x (Height + 128) "
     "below 268435455: at most 16255x16255, 16384x16128 or 16128x16384"},
    {"MonoLevel",
     R"({"composition": {"SampleRate": 48000, "Channels": 2, "MonoLevel": "-6dB", "tracks": [{"kind": "audio", "clips": [{"path": "a"}]}]}})",
     "t.json:1:54: composition.MonoLevel: expected \"0dB\" or \"-3dB\""},
    {"LoudnessWithoutTarget",
     R"({"composition": {"SampleRate": 48000, "Channels": 2, "loudness": {}, "tracks": [{"kind": "audio", "clips": [{"path": "a"}]}]}})",
     "t.json:1:54: composition.loudness.dTarget: missing (the integrated loudness, LUFS, e.g. -16)"},
    {"LoudnessWithoutSound",
     R"({"composition": {"Width": 8, "Height": 8, "FrameRate": 25, "loudness": {"dTarget": -16}, "tracks": [{"kind": "video", "clips": [{"path": "a"}]}]}})",
     "t.json:1:60: composition.loudness: the composition has no sound to bring to a loudness"},
    {"MisspeltSectionField",
     R"({"composition": {"Widht": 64, "tracks": []}})",
     "t.json:1:18: composition.Widht: unknown field (did you mean Width?)"},
};

// A separate fixture is needed because a parameterized suite has one parameter type, and these
// rows are BadSection.
class BadCompositionSection : public testing::TestWithParam<BadSection> {};

TEST_P(BadCompositionSection, IsRefusedNamingItsField)
{
    Timeline timeline;
    std::string error;
    // The row goes to the parser as it stands, so its columns can be checked by counting in the
    // table itself.
    EXPECT_FALSE(Parse(GetParam().text, timeline, error));
    EXPECT_EQ(error, GetParam().message);
}

// Names come from the rows again; they need to be unique only within this suite, not across both
// tables.
INSTANTIATE_TEST_SUITE_P(Sections, BadCompositionSection, testing::ValuesIn(kBadSections),
                         [](const testing::TestParamInfo<BadSection>& info) { return std::string(info.param.name); });

} // namespace
