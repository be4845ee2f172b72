/*
 * Turns the "composition" object of a timeline into a CompositionSection, or throws a SchemaError
 * that names the field at fault. Reading descends from ReadComposition through tracks to clips,
 * transitions, keyframes and ducking, and each reader is passed the place it reads from, so that
 * its messages can point there. What depends on all the tracks waits until they have been read:
 * the ducking indexes, then which streams exist, then the format those streams need, then the
 * loudness. Unknown keys are refused at each level, which catches misspelt fields that would
 * otherwise quietly take their defaults.
 */
#include "CompositionTimeline.h"

#include "Bounds.h"
#include "TimelineFields.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace render {

namespace {

using nlohmann::json;

// The widest rectangle value a keyframe takes, in pixels: beyond any
// picture the tool writes, so that a typo (1e9) is caught.
constexpr double kMaxRectPixels = 1048576.0;
// A title's largest font size and outline, and its shadow's farthest offset.
constexpr double kMaxTitleSize = 4096.0;
constexpr double kMaxOutline = 256.0;
constexpr double kMaxShadowOffset = 4096.0;
// A gain keyframe's largest factor: +40 dB.
constexpr double kMaxGain = 100.0;

std::string Range(double low, double high)
{
    // %g keeps the bounds short in messages: -16.0 and 16.0 come out as "-16 to 16".
    char text[96];
    std::snprintf(text, sizeof(text), "%g to %g", low, high);
    return text;
}

// A number within [low, high] (fallback when left out).
double ReadBounded(const json& object, const std::string& where, const char* key, double fallback, double low,
                   double high, const char* unit = "")
{
    const double value = ReadDouble(object, where, key, fallback);
    // Written as "not within" rather than "below or above", so that a NaN, for which every
    // comparison is false, would be refused as well. The fallback goes through the same test, so a
    // caller must pass one within the bounds or make sure that the key is there.
    if (!(value >= low && value <= high))
        throw SchemaError(Child(where, key) + ": expected " + Range(low, high) + unit);
    return value;
}

// A duration left out is 0, which for the fades means none.
double ReadDuration(const json& object, const std::string& where, const char* key)
{
    const double value = ReadDouble(object, where, key, 0.0);
    if (value < 0.0)
        throw SchemaError(Child(where, key) + ": must not be negative");
    return value;
}

bool ReadBool(const json& object, const std::string& where, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return false;
    // Nothing is converted: 1 or "true" is an error, not a yes.
    if (!it->is_boolean())
        throw SchemaError(Child(where, key) + ": expected true or false");
    return it->get<bool>();
}

// One of names (the index of the one given), or fallback when left out.
int ReadChoice(const json& object, const std::string& where, const char* key,
               const std::vector<const char*>& names, int fallback)
{
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    // The list of names is put together during the search, so it is complete by the time nothing
    // has matched. Three names read as "left", "centre" or "right". A value that is not a string
    // matches none and gets the same message.
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (it->is_string() && it->get<std::string>() == names[i])
            return static_cast<int>(i);
        list += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + "\"" + names[i] + "\"";
    }
    throw SchemaError(Child(where, key) + ": expected " + list);
}

// Returns a reference into the parsed document, not a copy, so it is valid only while the document
// is. A missing key is an error here; callers for whom the list is optional ask contains first.
const json& ReadArray(const json& object, const std::string& where, const char* key, const char* what)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw SchemaError(Child(where, key) + ": missing (a list of " + what + ")");
    if (!it->is_array() || it->empty())
        throw SchemaError(Child(where, key) + ": expected a non-empty array of " + what);
    return *it;
}

std::string ReadText(const json& object, const std::string& where, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw SchemaError(Child(where, key) + ": missing (the text to show)");
    if (!it->is_string() || it->get<std::string>().empty())
        throw SchemaError(Child(where, key) + ": expected a non-empty text");
    // JSON can carry a NUL inside a string, but a C string ends at its first one, so such a text
    // is refused rather than risk being cut short.
    if (it->get<std::string>().find('\0') != std::string::npos)
        throw SchemaError(Child(where, key) + ": a text cannot hold a NUL character (\\u0000)");
    return it->get<std::string>();
}

// "#RRGGBB" (opaque) or "#AARRGGBB", as 0xAARRGGBB.
std::uint32_t ReadColour(const json& object, const std::string& where, const char* key, std::uint32_t fallback)
{
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    // Anything that is not a string becomes an empty text, which fails the length test below and
    // so gets the same message as a malformed colour.
    const std::string text = it->is_string() ? it->get<std::string>() : "";
    bool hex = (text.size() == 7 || text.size() == 9) && text[0] == '#';
    // Every digit is checked because stoul alone is too lenient: it would read "12345G" as 12345
    // and stop there. The loop starts after the '#' and ends at the first bad character.
    for (std::size_t i = 1; hex && i < text.size(); ++i)
        hex = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!hex)
        throw SchemaError(Child(where, key) + ": expected a colour \"#RRGGBB\" or \"#AARRGGBB\"");
    // At most eight hex digits get this far, so the value fits 32 bits. "#FF8000" has no alpha and
    // becomes 0xFFFF8000, while "#80FF8000" keeps the alpha it was written with.
    const std::uint32_t value = static_cast<std::uint32_t>(std::stoul(text.substr(1), nullptr, 16));
    return text.size() == 7 ? 0xFF000000u | value : value;
}

// An sRGB colour as the dip's 0x00YYUUVV: BT.601 at limited range, as the
// pictures the composition blends are.
std::uint32_t LimitedRangeYuv(std::uint32_t argb)
{
    // The alpha byte is not used: a dip's colour has only its three components.
    const double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    const auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::fmin(std::fmax(v, 0.0), 255.0))); };
    // White sums to 219, so Y is 16 + 219 = 235 and both chroma sums cancel to 128, giving
    // 0x00EB8080. Black gives 0x00108080, and pure red gives Y 81, U 90, V 240.
    const std::uint32_t y = byte(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0);
    const std::uint32_t u = byte(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0);
    const std::uint32_t v = byte(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0);
    return (y << 16) | (u << 8) | v;
}

std::filesystem::path ReadOptionalPath(const json& object, const std::string& where, const char* key,
                                       const std::filesystem::path& baseDir, std::string& written)
{
    // Both results, the returned path and the text in written, stay empty when the key is left
    // out. An empty resolved path is thus how a title's font or a transition's matte file shows as
    // not given.
    if (!object.contains(key))
        return {};
    written = ReadPath(object, where, key);
    return Resolve(baseDir, written);
}

// A keyframe list of one property: "opacity", "gain" (one value) or
// "rect", "crop" (four, in pixels or fractions of the frame).
void ReadKeyframes(const json& object, const std::string& where, const char* key, int property,
                   std::vector<CMKeyframe>& keyframes)
{
    if (!object.contains(key))
        return;
    const bool rectangle = property == CM_PROPERTY_RECT || property == CM_PROPERTY_CROP;
    const json& list = ReadArray(object, where, key, "keyframes");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = Element(Child(where, key), i);
        const json& k = list[i];
        RequireObject(k, at);
        // Units has a meaning only for rectangles, so on an opacity or gain keyframe it is refused
        // as an unknown key.
        if (rectangle)
            RequireKnownKeys(k, at, {"dTime", "Value", "Easing", "Units"});
        else
            RequireKnownKeys(k, at, {"dTime", "Value", "Easing"});
        // Zeroed first, so that a property of one value leaves Value[1] to Value[3] at 0.
        CMKeyframe frame{};
        frame.Property = property;
        if (!k.contains("dTime"))
            throw SchemaError(Child(at, "dTime") + ": missing (seconds)");
        frame.dTime = ReadDouble(k, at, "dTime", 0.0);
        if (frame.dTime < 0.0)
            throw SchemaError(Child(at, "dTime") + ": must not be negative");
        // ReadChoice returns a place in the list and that number is stored as it is, so the names
        // must stand in the order of the library's constants. The same holds for Units here, and
        // for Align and Matte further down.
        frame.Easing = ReadChoice(k, at, "Easing", {"linear", "in-out"}, CM_EASE_LINEAR);
        frame.Units = rectangle ? ReadChoice(k, at, "Units", {"pixels", "fraction"}, CM_UNITS_PIXELS) : 0;
        const auto value = k.find("Value");
        const std::string field = Child(at, "Value");
        if (value == k.end())
            throw SchemaError(field + ": missing");
        if (rectangle) {
            if (!value->is_array() || value->size() != 4)
                throw SchemaError(field + ": expected [x, y, width, height]");
            // Fractions may reach 16 frames either way and pixels 1048576. x and y may be
            // negative, so a rectangle can begin left of or above the frame; only the width and
            // height must be positive, which is tested once all four are read.
            const double bound = frame.Units == CM_UNITS_FRACTION ? 16.0 : kMaxRectPixels;
            for (std::size_t n = 0; n < 4; ++n) {
                const json& v = (*value)[n];
                if (!v.is_number() || !(std::fabs(v.get<double>()) <= bound))
                    throw SchemaError(Element(field, n) + ": expected a number from " + Range(-bound, bound));
                frame.Value[n] = v.get<double>();
            }
            if (!(frame.Value[2] > 0.0 && frame.Value[3] > 0.0))
                throw SchemaError(field + ": the width and height must be more than 0");
        } else {
            const double high = property == CM_PROPERTY_OPACITY ? 1.0 : kMaxGain;
            if (!value->is_number() || !(value->get<double>() >= 0.0 && value->get<double>() <= high))
                throw SchemaError(field + ": expected a number from " + Range(0.0, high));
            frame.Value[0] = value->get<double>();
        }
        // Keyframes are added in the order written, and their times are not compared here. A
        // track's opacity and rect lists end up in the same vector, told apart by Property.
        keyframes.push_back(frame);
    }
}

MediaClip ReadMediaClip(const json& c, const std::string& at, TrackKind kind, const std::filesystem::path& baseDir)
{
    // The kind decides which keys are allowed: withSound and crop belong to video, gain to audio.
    // The reads below can then be shared, because withSound on an audio clip never gets past this
    // check and its flag stays 0.
    if (kind == TrackKind::Video)
        RequireKnownKeys(c, at, {"path", "dStart", "dEnd", "dTrimFrom", "dTrimTo", "dFadeIn", "dFadeOut", "Volum",
                                 "withSound", "crop"});
    else
        RequireKnownKeys(c, at, {"path", "dStart", "dEnd", "dTrimFrom", "dTrimTo", "dFadeIn", "dFadeOut", "Volum",
                                 "gain"});
    MediaClip clip;
    clip.path = ReadPath(c, at, "path");
    clip.resolved = Resolve(baseDir, clip.path);
    CMClipParams& p = clip.params;
    // These four times are passed on as written, with no check of sign or order here, and 0 stands
    // for one that was left out. Only the fades are refused when negative.
    p.dStart = ReadDouble(c, at, "dStart", 0.0);
    p.dEnd = ReadDouble(c, at, "dEnd", 0.0);
    p.dTrimFrom = ReadDouble(c, at, "dTrimFrom", 0.0);
    p.dTrimTo = ReadDouble(c, at, "dTrimTo", 0.0);
    p.dFadeIn = ReadDuration(c, at, "dFadeIn");
    p.dFadeOut = ReadDuration(c, at, "dFadeOut");
    p.Volum = ReadInt(c, at, "Volum", 100);
    p.Flags = ReadBool(c, at, "withSound") ? CM_CLIP_WITH_SOUND : 0;
    if (kind == TrackKind::Video)
        ReadKeyframes(c, at, "crop", CM_PROPERTY_CROP, clip.keyframes);
    else
        ReadKeyframes(c, at, "gain", CM_PROPERTY_GAIN, clip.keyframes);
    return clip;
}

TitleClip ReadTitleClip(const json& c, const std::string& at, const std::filesystem::path& baseDir)
{
    RequireKnownKeys(c, at, {"text", "font", "dStart", "dEnd", "dFadeIn", "dFadeOut", "dSize", "X", "Y", "Align",
                             "Colour", "OutlineColour", "dOutline", "ShadowColour", "dShadowX", "dShadowY"});
    TitleClip title;
    title.text = ReadText(c, at, "text");
    title.resolvedFont = ReadOptionalPath(c, at, "font", baseDir, title.font);
    CMTitleParams& p = title.params;
    p.dStart = ReadDouble(c, at, "dStart", 0.0);
    if (p.dStart < 0.0)
        throw SchemaError(Child(at, "dStart") + ": must not be negative");
    // Unlike a media clip, a title has no source whose length could tell where it ends, so dEnd is
    // required.
    if (!c.contains("dEnd"))
        throw SchemaError(Child(at, "dEnd") + ": missing (when the title ends, seconds)");
    p.dEnd = ReadDouble(c, at, "dEnd", 0.0);
    if (!(p.dEnd > p.dStart))
        throw SchemaError(Child(at, "dEnd") + ": must be after dStart");
    p.dFadeIn = ReadDuration(c, at, "dFadeIn");
    p.dFadeOut = ReadDuration(c, at, "dFadeOut");
    // The fades may meet but not overlap. A title from 1 s to 3 s lasts 2 s: fades of 1.0 and 1.0
    // pass, 1.5 and 1.0 are refused.
    if (p.dFadeIn + p.dFadeOut > p.dEnd - p.dStart)
        throw SchemaError(at + ": dFadeIn and dFadeOut together are longer than the title lasts");
    p.dSize = ReadBounded(c, at, "dSize", 48.0, 1.0, kMaxTitleSize, " pixels");
    // X and Y may go well beyond 0 to 1, so a title can be placed outside the picture.
    p.X = ReadBounded(c, at, "X", 0.5, -16.0, 16.0, " (fractions of the width)");
    p.Y = ReadBounded(c, at, "Y", 0.85, -16.0, 16.0, " (fractions of the height)");
    p.dOutline = ReadBounded(c, at, "dOutline", 0.0, 0.0, kMaxOutline, " pixels");
    p.dShadowX = ReadBounded(c, at, "dShadowX", 0.0, -kMaxShadowOffset, kMaxShadowOffset, " pixels");
    p.dShadowY = ReadBounded(c, at, "dShadowY", 0.0, -kMaxShadowOffset, kMaxShadowOffset, " pixels");
    // The defaults are 0xAARRGGBB: opaque white letters, an opaque black outline, and a black
    // shadow at alpha 0x80, about half.
    p.Colour = ReadColour(c, at, "Colour", 0xFFFFFFFFu);
    p.OutlineColour = ReadColour(c, at, "OutlineColour", 0xFF000000u);
    p.ShadowColour = ReadColour(c, at, "ShadowColour", 0x80000000u);
    p.Align = ReadChoice(c, at, "Align", {"left", "centre", "right"}, CM_ALIGN_CENTRE);
    return title;
}

// The transition kinds by name, video's then audio's.
struct TransitionKind {
    const char* name;
    int kind;
    TrackKind track;
};
// This table is the one source for the names offered in messages and the constants they stand for,
// so a new kind needs a row here, and a case in TransitionKindName for --info to name it. The
// order of rows only affects how the names are listed.
constexpr TransitionKind kTransitionKinds[] = {
    {"dissolve", CM_TRANSITION_DISSOLVE, TrackKind::Video},
    {"dip", CM_TRANSITION_DIP, TrackKind::Video},
    {"wipe-left", CM_TRANSITION_WIPE_LEFT, TrackKind::Video},
    {"wipe-right", CM_TRANSITION_WIPE_RIGHT, TrackKind::Video},
    {"wipe-up", CM_TRANSITION_WIPE_UP, TrackKind::Video},
    {"wipe-down", CM_TRANSITION_WIPE_DOWN, TrackKind::Video},
    {"luma", CM_TRANSITION_LUMA, TrackKind::Video},
    {"linear", CM_CROSSFADE_LINEAR, TrackKind::Audio},
    {"equal-power", CM_CROSSFADE_EQUAL_POWER, TrackKind::Audio},
};

int ReadTransitionKind(const json& t, const std::string& at, TrackKind track)
{
    // Only the names for this kind of track are gathered, so "dissolve" on an audio track is
    // refused with a message listing "linear" and "equal-power".
    std::vector<const char*> names;
    for (const TransitionKind& k : kTransitionKinds)
        if (k.track == track)
            names.push_back(k.name);
    if (!t.contains("Kind"))
        throw SchemaError(Child(at, "Kind") + ": missing (" + (track == TrackKind::Video ? "\"dissolve\"" : "\"linear\"") +
                          ", for example)");
    // chosen counts within the filtered names, not within the table: "linear" is 0 here but index
    // 7 there. That is why the constant is looked up again by name, and by track as well.
    const int chosen = ReadChoice(t, at, "Kind", names, 0);
    for (const TransitionKind& k : kTransitionKinds)
        if (k.track == track && names[static_cast<std::size_t>(chosen)] == std::string(k.name))
            return k.kind;
    return 0;
}

int ReadClipIndex(const json& t, const std::string& at, const char* key, std::size_t clips)
{
    if (!t.contains(key))
        throw SchemaError(Child(at, key) + ": missing (a clip of the track, from 0)");
    const int index = ReadInt(t, at, key, 0);
    // The sign is tested before the cast, which would turn -1 into a huge unsigned number. On a
    // track of 3 clips the valid indexes are 0 to 2.
    if (index < 0 || static_cast<std::size_t>(index) >= clips)
        throw SchemaError(Child(at, key) + ": no clip " + std::to_string(index) + " on this track (it has " +
                          std::to_string(clips) + ", from 0)");
    return index;
}

Transition ReadTransition(const json& t, const std::string& at, TrackKind track, std::size_t clips,
                          const std::filesystem::path& baseDir)
{
    RequireObject(t, at);
    // The kind is read before the keys are checked because it decides which are allowed: Colour
    // belongs to a dip alone, dSoftness and the mattes to a luma wipe alone.
    const int kind = ReadTransitionKind(t, at, track);
    if (kind == CM_TRANSITION_DIP)
        RequireKnownKeys(t, at, {"from", "to", "Kind", "dDuration", "Colour"});
    else if (kind == CM_TRANSITION_LUMA)
        RequireKnownKeys(t, at, {"from", "to", "Kind", "dDuration", "dSoftness", "Matte", "MatteFile", "Invert"});
    else
        RequireKnownKeys(t, at, {"from", "to", "Kind", "dDuration"});
    Transition transition;
    transition.from = ReadClipIndex(t, at, "from", clips);
    transition.to = ReadClipIndex(t, at, "to", clips);
    // Only a clip paired with itself is refused here; nothing asks that the two be neighbours or
    // that from come before to.
    if (transition.from == transition.to)
        throw SchemaError(Child(at, "to") + ": a transition goes from one clip to another");
    if (!t.contains("dDuration"))
        throw SchemaError(Child(at, "dDuration") + ": missing (seconds)");
    const double duration = ReadDouble(t, at, "dDuration", 0.0);
    if (!(duration > 0.0))
        throw SchemaError(Child(at, "dDuration") + ": must be more than 0 seconds");
    transition.params.Kind = kind;
    transition.params.dDuration = duration;
    if (kind == CM_TRANSITION_DIP)
        transition.params.Colour = LimitedRangeYuv(ReadColour(t, at, "Colour", 0xFF000000u));
    if (kind == CM_TRANSITION_LUMA) {
        // This has to be asked of the JSON itself: Matte has a default, so once it has been read
        // nothing shows whether it was given.
        if (t.contains("Matte") && t.contains("MatteFile"))
            throw SchemaError(Child(at, "MatteFile") + ": give either Matte or MatteFile, not both");
        // The luma settings carry a duration of their own, so the same value goes into both
        // records.
        transition.luma.dDuration = duration;
        transition.luma.dSoftness = ReadBounded(t, at, "dSoftness", 0.0, 0.0, 1.0);
        transition.luma.Matte = ReadChoice(t, at, "Matte", {"left-to-right", "top-to-bottom", "diagonal", "circle",
                                                             "clock"},
                                           CM_MATTE_LEFT_TO_RIGHT);
        transition.luma.Invert = ReadBool(t, at, "Invert") ? 1 : 0;
        // With MatteFile alone, luma.Matte still holds its left-to-right default, so resolvedMatte
        // is what tells whether a file was chosen.
        transition.resolvedMatte = ReadOptionalPath(t, at, "MatteFile", baseDir, transition.matteFile);
    }
    return transition;
}

std::optional<Ducking> ReadDucking(const json& track, const std::string& where)
{
    const auto it = track.find("ducking");
    if (it == track.end())
        return std::nullopt;
    const std::string at = Child(where, "ducking");
    RequireObject(*it, at);
    RequireKnownKeys(*it, at, {"key", "dThreshold", "dDepth", "dAttack", "dRelease"});
    if (!it->contains("key"))
        throw SchemaError(Child(at, "key") + ": missing (the index, in tracks, of the audio track to duck under)");
    Ducking ducking;
    // Only read as a number at this point. The track it names may come later in the list and not
    // have been read yet, so CheckDuckingKeys judges it afterwards.
    ducking.key = ReadInt(*it, at, "key", 0);
    ducking.params.dThreshold = ReadBounded(*it, at, "dThreshold", -45.0, -100.0, 0.0, " dBFS");
    ducking.params.dDepth = ReadBounded(*it, at, "dDepth", 12.0, 0.0, 100.0, " dB");
    ducking.params.dAttack = ReadBounded(*it, at, "dAttack", 0.2, 0.0, 10.0, " seconds");
    ducking.params.dRelease = ReadBounded(*it, at, "dRelease", 0.5, 0.0, 10.0, " seconds");
    return ducking;
}

CompositionTrack ReadTrack(const json& t, const std::string& at, const std::filesystem::path& baseDir)
{
    RequireObject(t, at);
    if (!t.contains("kind"))
        throw SchemaError(Child(at, "kind") + ": missing (\"video\", \"audio\" or \"title\")");
    CompositionTrack track;
    // The place in this list is cast straight to TrackKind, so the names must follow the order of
    // the enum. The fallback is not reached, since a missing kind was refused above.
    track.kind = static_cast<TrackKind>(ReadChoice(t, at, "kind", {"video", "audio", "title"}, 0));
    // These key lists also keep features to their tracks: a title track has no transitions, and
    // only an audio track has ducking. ReadTransition therefore sees only video and audio tracks.
    switch (track.kind) {
    case TrackKind::Video:
        RequireKnownKeys(t, at, {"kind", "clips", "transitions", "opacity", "rect"});
        break;
    case TrackKind::Audio:
        RequireKnownKeys(t, at, {"kind", "clips", "transitions", "gain", "ducking"});
        break;
    case TrackKind::Title:
        RequireKnownKeys(t, at, {"kind", "clips", "opacity", "rect"});
        break;
    }
    const json& clips = ReadArray(t, at, "clips", "clips");
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const std::string clipAt = Element(Child(at, "clips"), i);
        RequireObject(clips[i], clipAt);
        if (track.kind == TrackKind::Title)
            track.titles.push_back(ReadTitleClip(clips[i], clipAt, baseDir));
        else
            track.clips.push_back(ReadMediaClip(clips[i], clipAt, track.kind, baseDir));
    }
    // Read after the clips, whose number sets the limit for the from and to indexes.
    if (t.contains("transitions")) {
        const json& list = ReadArray(t, at, "transitions", "transitions");
        for (std::size_t i = 0; i < list.size(); ++i)
            track.transitions.push_back(
                ReadTransition(list[i], Element(Child(at, "transitions"), i), track.kind, clips.size(), baseDir));
    }
    if (track.kind == TrackKind::Audio) {
        ReadKeyframes(t, at, "gain", CM_PROPERTY_GAIN, track.keyframes);
        track.ducking = ReadDucking(t, at);
    } else {
        ReadKeyframes(t, at, "opacity", CM_PROPERTY_OPACITY, track.keyframes);
        ReadKeyframes(t, at, "rect", CM_PROPERTY_RECT, track.keyframes);
    }
    return track;
}

// A format field that the composition's tracks need: missing is an error
// naming why it is needed.
const json& Needed(const json& section, const char* key, const char* because)
{
    // The readers called later would turn a missing field into 0 and complain about its value.
    // Asking here first gives a message that says the field is missing and which tracks need it.
    const auto it = section.find(key);
    if (it == section.end())
        throw SchemaError(std::string("composition.") + key + ": missing (" + because + ")");
    return *it;
}

void ReadVideoFormat(const json& section, CMOutputFormat& f)
{
    const std::string where = "composition";
    Needed(section, "Width", "the composition has a video or title track");
    Needed(section, "Height", "the composition has a video or title track");
    Needed(section, "FrameRate", "the composition has a video or title track");
    f.Width = ReadInt(section, where, "Width", 0);
    f.Height = ReadInt(section, where, "Height", 0);
    RequirePictureSize(f.Width, f.Height, where);
    // The fallback of 0.0 lies outside the bounds, but it is not reached, because Needed has
    // already made sure that the key exists.
    f.FrameRate = ReadBounded(section, where, "FrameRate", 0.0, 0.001, kMaxFrameRate, " frames per second");
}

void ReadAudioFormat(const json& section, CMOutputFormat& f)
{
    const std::string where = "composition";
    const char* because = "the composition has sound: an audio track or a clip with its sound";
    Needed(section, "SampleRate", because);
    Needed(section, "Channels", because);
    f.SampleRate = ReadInt(section, where, "SampleRate", 0);
    if (f.SampleRate < 1 || f.SampleRate > kMaxSampleRate)
        throw SchemaError(where + ".SampleRate: expected 1 to " + std::to_string(kMaxSampleRate));
    f.Channels = ReadInt(section, where, "Channels", 0);
    if (f.Channels != 1 && f.Channels != 2)
        throw SchemaError(where + ".Channels: expected 1 or 2");
}

std::optional<CMLoudness> ReadLoudness(const json& section)
{
    const auto it = section.find("loudness");
    if (it == section.end())
        return std::nullopt;
    const std::string at = "composition.loudness";
    RequireObject(*it, at);
    RequireKnownKeys(*it, at, {"dTarget", "dCeiling"});
    // The target has no default, since a loudness object without one would ask for nothing
    // definite. The ceiling falls back to -1 dBTP.
    if (!it->contains("dTarget"))
        throw SchemaError(at + ".dTarget: missing (the integrated loudness, LUFS, e.g. -16)");
    CMLoudness loudness{};
    loudness.dTarget = ReadBounded(*it, at, "dTarget", 0.0, -70.0, 0.0, " LUFS");
    loudness.dCeiling = ReadBounded(*it, at, "dCeiling", -1.0, -20.0, 0.0, " dBTP");
    return loudness;
}

// Ducking names a track by its index: it must be another audio track.
void CheckDuckingKeys(const CompositionSection& composition)
{
    // Runs over the finished list because a key may point forward: track 0 can be ducked under
    // track 2.
    for (std::size_t i = 0; i < composition.tracks.size(); ++i) {
        const std::optional<Ducking>& ducking = composition.tracks[i].ducking;
        if (!ducking)
            continue;
        const std::string at = Element("composition.tracks", i) + ".ducking.key";
        const int key = ducking->key;
        // The range has to be settled before the kind is tested, as that test indexes the tracks
        // with key.
        if (key < 0 || static_cast<std::size_t>(key) >= composition.tracks.size())
            throw SchemaError(at + ": no track " + std::to_string(key) + " (the composition has " +
                              std::to_string(composition.tracks.size()) + ", from 0)");
        if (static_cast<std::size_t>(key) == i)
            throw SchemaError(at + ": a track cannot be ducked under itself");
        if (composition.tracks[static_cast<std::size_t>(key)].kind != TrackKind::Audio)
            throw SchemaError(at + ": track " + std::to_string(key) + " is not an audio track");
    }
}

} // namespace

CompositionSection ReadComposition(const json& section, const std::filesystem::path& baseDir)
{
    const std::string where = "composition";
    RequireObject(section, where);
    RequireKnownKeys(section, where,
                     {"Width", "Height", "FrameRate", "SampleRate", "Channels", "MonoLevel", "loudness", "tracks"});
    CompositionSection composition;
    const json& tracks = ReadArray(section, where, "tracks", "tracks");
    for (std::size_t i = 0; i < tracks.size(); ++i)
        composition.tracks.push_back(ReadTrack(tracks[i], Element(Child(where, "tracks"), i), baseDir));
    CheckDuckingKeys(composition);

    for (const CompositionTrack& track : composition.tracks) {
        // A title track counts as video because it needs a picture to be drawn on. Sound comes
        // from an audio track or from any clip with its sound, so a single video track can call
        // for both formats.
        composition.hasVideo = composition.hasVideo || track.kind != TrackKind::Audio;
        composition.hasAudio = composition.hasAudio || track.kind == TrackKind::Audio;
        for (const MediaClip& clip : track.clips)
            composition.hasAudio = composition.hasAudio || (clip.params.Flags & CM_CLIP_WITH_SOUND) != 0;
    }
    // The library takes a whole format; a stream the composition does not
    // have gets a small one that nothing reads.
    CMOutputFormat& f = composition.format;
    // Has to come before the two reads, which overwrite only the fields of their own stream. In a
    // composition of sound alone the picture stays 16 by 16 at 25 fps, even if the section gives a
    // Width.
    f = CMOutputFormat{16, 16, 25.0, 48000, 2, CM_MONO_0DB, 0};
    if (composition.hasVideo)
        ReadVideoFormat(section, f);
    if (composition.hasAudio)
        ReadAudioFormat(section, f);
    // Here the choice is compared and not stored, so the order of the names need not match the
    // constants. Left out, it means 0 dB.
    f.MonoLevel = ReadChoice(section, where, "MonoLevel", {"0dB", "-3dB"}, 0) == 0 ? CM_MONO_0DB : CM_MONO_MINUS_3DB;
    composition.loudness = ReadLoudness(section);
    // Can only be judged once hasAudio is settled, which is why the loudness is read last.
    if (composition.loudness && !composition.hasAudio)
        throw SchemaError(where + ".loudness: the composition has no sound to bring to a loudness");
    return composition;
}

// Takes places from 0 and writes them from 1, so ClipName(0, 0, "a.mp4") gives "track 1, clip 1
// (a.mp4)". The path is shown as the caller passes it.
std::string ClipName(std::size_t track, std::size_t clip, const std::string& path)
{
    return "track " + std::to_string(track + 1) + ", clip " + std::to_string(clip + 1) + " (" + path + ")";
}

} // namespace render
