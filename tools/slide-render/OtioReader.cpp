/*
 * Turns a parsed OpenTimelineIO tree into the JSON document of a slide-render timeline.
 * Reader::Read walks the stack track by track: ReadTrackItems lays the clips end to end and lets
 * transitions stretch them, and ClipJson later turns each placed clip into fields in seconds. What
 * the walk learns on the way (the first rate and video file, markers, other programs' metadata)
 * gathers in Reader's members and is used after the last track, so one Reader serves one Read.
 * Metadata under kOtioToolKey brings back fields and exact times where they still agree with the
 * edit. Problems are thrown as OtioError, and ReadOtio turns them into its error text.
 */
#include "OtioReader.h"

#include "OtioTime.h"
#include "OtioUrl.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <stdexcept>

namespace render {

namespace {

using nlohmann::json;

// Its message is meant for the user as it stands, so it is thrown with the item's description
// already in it.
struct OtioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Two times in seconds that name the same instant: what the writer wrote
// and what reading its rational times gives back differ by rounding only.
constexpr double kSameTime = 1e-6;

// Drops the version, so "Clip.1" and "Clip.2" both give "Clip"; a name without a dot stays whole.
// A missing or non-string schema gives "", which callers report as an item of no kind.
std::string SchemaName(const json& item)
{
    const auto it = item.find("OTIO_SCHEMA");
    if (it == item.end() || !it->is_string())
        return "";
    const std::string schema = it->get<std::string>();
    return schema.substr(0, schema.find('.'));
}

// Read compares the result with the literal "without a name", so the two texts must stay the same.
std::string NameOf(const json& item)
{
    const auto it = item.find("name");
    return it != item.end() && it->is_string() && !it->get<std::string>().empty() ? "'" + it->get<std::string>() + "'"
                                                                                   : "without a name";
}

// A missing key, a null value and a container that is not an object all give a null pointer. The
// result points into the object passed in and is valid only as long as that object is.
const json* Find(const json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// What slide-render wrote of its own into an item's metadata, or null.
const json* Ours(const json& item)
{
    const json* metadata = Find(item, "metadata");
    const json* ours = metadata != nullptr ? Find(*metadata, kOtioToolKey) : nullptr;
    return ours != nullptr && ours->is_object() ? ours : nullptr;
}

// A missing or non-boolean flag counts as enabled.
bool Enabled(const json& item)
{
    const json* enabled = Find(item, "enabled");
    return enabled == nullptr || !enabled->is_boolean() || enabled->get<bool>();
}

// Turns the reader's false result into an OtioError that starts with the description of the item,
// so callers need no check of their own.
TimeRange RangeOf(const json& value, const std::string& what)
{
    TimeRange range;
    std::string problem;
    if (!ReadTimeRange(value, range, problem))
        throw OtioError(what + ": " + problem);
    return range;
}

RationalTime TimeOf(const json& value, const std::string& what)
{
    RationalTime time;
    std::string problem;
    if (!ReadRationalTime(value, time, problem))
        throw OtioError(what + ": " + problem);
    return time;
}

// A clip as the track places it, before the transitions around it move its
// ends.
struct PlacedClip {
    json fields = json::object();   // the composition's clip, but its four times
    std::string what;               // "clip 'A' in track 1 (video, 'V1')"
    TimeSum start;                  // on the track
    TimeSum trimFrom;               // in the media, from its available range's start
    TimeSum duration;
    bool wholeFile = false;         // neither a source range nor an available range: the file's own end
    bool title = false;
    TimeSum extendStart;            // an in_offset: the clip starts earlier, on earlier media
    TimeSum extendEnd;              // an out_offset: the clip runs on past its end
    std::optional<TimeSum> fadeIn;  // a dissolve from a gap
    std::optional<TimeSum> fadeOut;
    // Points into the input JSON, which must therefore outlive the record.
    const json* ours = nullptr;     // what slide-render wrote of this clip
};

// One track while it is collected. The from and to of its transitions are positions in clips until
// Read renumbers them for the output order.
struct ReadTrack {
    json fields = json::object();   // the track's own fields (from slide-render's metadata)
    std::string kind;               // "video", "audio", "title"
    std::vector<PlacedClip> clips;
    json transitions = json::array();
};

// The track's clips in the order slide-render wrote them, when each says
// its own place (the order transitions and keys count by); else as the
// track places them.
std::vector<std::size_t> ClipOrder(const ReadTrack& track)
{
    // Element k of the result is the position in track.clips of the clip to put out as number k.
    // It starts as the identity, which is also what the early returns give.
    std::vector<std::size_t> order(track.clips.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::vector<std::size_t> written;
    for (const PlacedClip& clip : track.clips) {
        // One clip without a usable index, such as one added in an editor, makes the whole track
        // fall back to its own order.
        const json* index = clip.ours != nullptr ? Find(*clip.ours, "index") : nullptr;
        if (index == nullptr || !index->is_number_unsigned())
            return order;
        written.push_back(index->get<std::size_t>());
    }
    // Distinct indexes whose largest is one less than their count are exactly 0 to n - 1. After a
    // clip is removed (0, 2) or doubled (0, 1, 1) the test fails and the track's order stands, so
    // the writes below stay in range.
    if (written.empty() || std::set<std::size_t>(written.begin(), written.end()).size() != written.size() ||
        *std::max_element(written.begin(), written.end()) + 1 != written.size())
        return order;
    // Inverts the list: written indexes 2, 0, 1 give the order 1, 2, 0.
    for (std::size_t i = 0; i < order.size(); ++i)
        order[written[i]] = i;
    return order;
}

// Holds the media callbacks and the result by reference, so both must outlive it. Its counters and
// notes are never reset, which is why ReadOtio makes a new one for each file.
class Reader {
public:
    Reader(const std::filesystem::path& otioDir, const OtioMedia& media, OtioReading& reading)
        : otioDir_(otioDir), media_(media), reading_(reading)
    {
    }

    void Read(const json& otio);

private:
    TimeSum ReadTrackItems(const json& track, const std::string& trackWhat, ReadTrack& out);
    PlacedClip ReadClip(const json& clip, const std::string& what, const std::string& kind);
    void ReadMedia(const json& reference, const json& clip, const std::string& what, const std::string& kind,
                   PlacedClip& placed);
    void RequireNoEffects(const json& item, const std::string& what);
    void NoteMarkers(const json& item, const std::string& what);
    void NoteMetadata(const json& item);
    void NoteLeftOut();
    json ClipJson(PlacedClip& clip);
    double TimelineRate(const json& otio, const json& stack);

    std::filesystem::path otioDir_;
    const OtioMedia& media_;
    OtioReading& reading_;
    std::vector<std::string> markers_;
    // A set, so a key found on many items is told once, and in sorted order.
    std::set<std::string> foreignMetadata_;
    // The first video media resolved; its picture size stands in when the composition has none of
    // its own.
    std::optional<std::filesystem::path> firstVideoFile_;
    // Set when a clip carries written times that no longer match its place. It keeps Read from
    // handing back the embedded audio and video timeline.
    bool anyRestoredMismatch_ = false;
    std::size_t restoredClips_ = 0;
    // Counts the enabled clips as they are placed; Read compares it with restoredClips_, which
    // ClipJson counts.
    std::size_t clipCount_ = 0;
    // The rate of the first source_range duration met on a media clip; 0 means none was met yet.
    double firstClipRate_ = 0.0;
};

// A missing, empty or non-array list passes; otherwise the item is refused, and the message names
// the first effect alone.
void Reader::RequireNoEffects(const json& item, const std::string& what)
{
    const json* effects = Find(item, "effects");
    if (effects == nullptr || !effects->is_array() || effects->empty())
        return;
    const json& effect = (*effects)[0];
    const std::string schema = SchemaName(effect);
    // Time warps get a message of their own, since they change how long the media plays and not
    // just how it looks.
    if (schema == "LinearTimeWarp" || schema == "FreezeFrame" || schema == "TimeEffect")
        throw OtioError(what + " has a time warp (" + schema + " " + NameOf(effect) +
                        "): slide-render plays clips at their own speed; render the retimed clip to a file first");
    const json* effectName = Find(effect, "effect_name");
    throw OtioError(what + " has an effect (" + (schema.empty() ? "of no kind" : schema) +
                    (effectName != nullptr && effectName->is_string() ? " '" + effectName->get<std::string>() + "'"
                                                                      : " " + NameOf(effect)) +
                    ") that slide-render does not apply; remove it, or render the clip with it to a file first");
}

void Reader::NoteMarkers(const json& item, const std::string& what)
{
    const json* markers = Find(item, "markers");
    if (markers == nullptr || !markers->is_array())
        return;
    // Only the description is kept, for the single warning that NoteLeftOut makes of it.
    for (const json& marker : *markers)
        markers_.push_back("marker " + NameOf(marker) + " on " + what);
}

void Reader::NoteMetadata(const json& item)
{
    const json* metadata = Find(item, "metadata");
    if (metadata == nullptr || !metadata->is_object())
        return;
    for (const auto& entry : metadata->items())
        if (entry.key() != kOtioToolKey)
            foreignMetadata_.insert(entry.key());
}

// Fills in the path, trim and duration from the media reference. For a title it sets the fields
// and the title flag instead, and leaves the duration to ReadClip.
void Reader::ReadMedia(const json& reference, const json& clip, const std::string& what, const std::string& kind,
                       PlacedClip& placed)
{
    const std::string schema = SchemaName(reference);
    const json* generator = Find(reference, "generator_kind");
    // A title generator is accepted on a title track only. On another track it falls through to
    // the ExternalReference test below and is refused there.
    if (schema == "GeneratorReference" && kind == "title" && generator != nullptr && *generator == kOtioTitleGenerator) {
        const json* parameters = Find(reference, "parameters");
        if (parameters == nullptr || !parameters->is_object())
            throw OtioError(what + ": its title has no parameters");
        placed.fields = *parameters;
        placed.title = true;
        return;
    }
    if (schema == "MissingReference")
        throw OtioError(what + " has no media (a MissingReference): relink it in the editor before exporting");
    if (schema != "ExternalReference")
        throw OtioError(what + "'s media is " + (schema.empty() ? "of no kind" : "a " + schema) +
                        ", not a file (an ExternalReference)");
    const json* url = Find(reference, "target_url");
    if (url == nullptr || !url->is_string())
        throw OtioError(what + "'s media reference has no target_url");
    std::filesystem::path file;
    std::string problem;
    // otioDir_ is passed along as the base for a relative URL.
    if (!FileOfTargetUrl(url->get<std::string>(), otioDir_, file, problem))
        throw OtioError(what + "'s media '" + url->get<std::string>() + "' is " + problem);
    placed.fields["path"] = file.u8string();
    if (kind == "video" && !firstVideoFile_)
        firstVideoFile_ = file;

    const json* available = Find(reference, "available_range");
    const json* source = Find(clip, "source_range");
    std::optional<TimeRange> availableRange;
    if (available != nullptr)
        availableRange = RangeOf(*available, what + "'s available_range");
    // The length comes from the source_range if there is one, else from the available_range, else
    // from the media file itself.
    if (source != nullptr) {
        const TimeRange range = RangeOf(*source, what + "'s source_range");
        // Media times count from the media's own start (often a timecode),
        // which its available range gives; the trim counts from the file's.
        placed.trimFrom = TimeSum(range.start);
        // A source start of 3610 s in media that begins at 3600 s leaves a trim of 10 s.
        if (availableRange)
            placed.trimFrom.Subtract(availableRange->start);
        placed.duration = TimeSum(range.duration);
        // Kept from the first clip alone: TimelineRate falls back on it when the timeline gives no
        // start time.
        if (firstClipRate_ == 0.0)
            firstClipRate_ = range.duration.rate;
    } else if (availableRange) {
        // The whole available range plays, so trimFrom stays at zero.
        placed.duration = TimeSum(availableRange->duration);
    } else {
        double seconds = 0.0;
        // The callback may be unset, and is tested before it is called. Without a length the clips
        // after this one could not be placed, so failing to learn it is an error.
        if (!media_.length || !media_.length(file, kind == "video", seconds))
            throw OtioError(what + " has neither a source_range nor an available_range, and the length of '" +
                            file.u8string() + "' cannot be learnt from the file");
        placed.duration = TimeSum::OfSeconds(seconds);
        // Lets ClipJson leave out dTrimTo, so the clip runs to the file's own end and not to a
        // measured number.
        placed.wholeFile = true;
    }
}

// Reads what the clip says of itself. Its place on the track and the changes transitions make to
// its ends are filled in by ReadTrackItems.
PlacedClip Reader::ReadClip(const json& clip, const std::string& what, const std::string& kind)
{
    PlacedClip placed;
    placed.what = what;
    const json* reference = nullptr;
    // A clip may hold several references under keys, of which the active one is used, or a single
    // media_reference. An active key that leads nowhere is an error; no other reference is taken
    // in its place.
    if (const json* references = Find(clip, "media_references"); references != nullptr && references->is_object()) {
        const json* key = Find(clip, "active_media_reference_key");
        const std::string active = key != nullptr && key->is_string() ? key->get<std::string>() : "DEFAULT_MEDIA";
        reference = Find(*references, active.c_str());
        if (reference == nullptr)
            throw OtioError(what + " has no media reference under its active key '" + active + "'");
    } else {
        reference = Find(clip, "media_reference");
    }
    if (reference == nullptr)
        throw OtioError(what + " has no media reference");
    ReadMedia(*reference, clip, what, kind, placed);
    // A title has no media to measure, so its length has to come from the source_range, whose
    // start plays no part.
    if (placed.title) {
        const json* source = Find(clip, "source_range");
        if (source == nullptr)
            throw OtioError(what + ": a title needs a source_range (its length)");
        placed.duration = TimeSum(RangeOf(*source, what + "'s source_range").duration);
    }
    placed.ours = Ours(clip);
    if (placed.ours != nullptr) {
        // The written fields go over those from the reference, except the path: media relinked in
        // an editor has to win over the file named at writing time. Written times come along too,
        // and ClipJson decides whether they still hold.
        if (const json* fields = Find(*placed.ours, "clip"); fields != nullptr && fields->is_object())
            for (const auto& field : fields->items())
                if (field.key() != "path")
                    placed.fields[field.key()] = field.value();
    }
    return placed;
}

// Returns where the track's items end.
TimeSum Reader::ReadTrackItems(const json& track, const std::string& trackWhat, ReadTrack& out)
{
    const json* children = Find(track, "children");
    if (children == nullptr || !children->is_array())
        throw OtioError(trackWhat + " has no children list");
    // One for each gap or clip, in track order; transitions take up no slot and no time. For a gap
    // the index means nothing.
    struct Slot {
        bool clip = false;
        std::size_t index = 0;   // into out.clips
    };
    struct Pending {
        std::size_t slot = 0;    // the transition lies between slots slot - 1 and slot
        const json* item = nullptr;
        std::string what;
    };
    // The work takes two passes. The first lays out gaps and clips and sets transitions aside,
    // because the item after a transition is not known when the transition is met; the second lets
    // each transition act on its neighbours.
    std::vector<Slot> slots;
    std::vector<Pending> pending;
    TimeSum position;
    for (std::size_t i = 0; i < children->size(); ++i) {
        const json& item = (*children)[i];
        const std::string schema = SchemaName(item);
        const std::string what = (schema.empty() ? std::string("item") : schema) + " " + NameOf(item) + " (item " +
                                 std::to_string(i + 1) + " of " + trackWhat + ")";
        // Comes before the branches so that metadata on transitions, gaps and disabled clips is
        // noted as well.
        NoteMetadata(item);
        if (schema == "Transition") {
            // The number of slots so far is the index the next item will get. In clip A,
            // transition, clip B the transition gets 1 and lies between slots 0 and 1.
            pending.push_back({slots.size(), &item, what});
            continue;
        }
        if (schema == "Stack" || schema == "Track")
            throw OtioError(what + " is a nested " + schema +
                            ": slide-render reads tracks of clips, gaps and transitions; flatten it in the editor");
        if (schema != "Gap" && schema != "Clip")
            throw OtioError(what + " is of a kind slide-render does not read (" +
                            (schema.empty() ? std::string("no OTIO_SCHEMA") : schema) + ")");
        NoteMarkers(item, what);
        if (schema == "Gap") {
            // A gap's length is its source_range's duration, or else its plain duration field.
            const json* source = Find(item, "source_range");
            const json* duration = Find(item, "duration");
            position.Add(source != nullptr ? RangeOf(*source, what + "'s source_range").duration
                                           : TimeOf(duration != nullptr ? *duration : json(), what + "'s duration"));
            slots.push_back({false, 0});
            continue;
        }
        if (!Enabled(item)) {
            // A disabled clip keeps its place in the track, as a gap does,
            // whatever its media.
            const json* source = Find(item, "source_range");
            // The media is read only when there is no source_range to give the length, and a
            // failure to read it then still ends the reading.
            position.Add(source != nullptr ? TimeSum(RangeOf(*source, what + "'s source_range").duration)
                                           : ReadClip(item, what, out.kind).duration);
            slots.push_back({false, 0});
            continue;
        }
        // Comes after the branch for disabled clips, so an effect on a clip that does not play is
        // no reason to refuse the file.
        RequireNoEffects(item, what);
        PlacedClip clip = ReadClip(item, what, out.kind);
        if (out.kind == "title" && !clip.title)
            throw OtioError(what + " is a media clip on a title track");
        // The clip starts where the items before it end: clips of 4 s and 3 s start at 0 and 4.
        // The start must be taken before the duration is added.
        clip.start = position;
        position.Add(clip.duration);
        out.clips.push_back(std::move(clip));
        // Slots refer to clips by index, since out.clips may move its elements as it grows. The
        // second pass takes references because the list no longer grows there.
        slots.push_back({true, out.clips.size() - 1});
        ++clipCount_;
    }

    for (const Pending& p : pending) {
        const json& item = *p.item;
        // Also guards the two lookups below, which need a slot on each side.
        if (p.slot == 0 || p.slot >= slots.size())
            throw OtioError(p.what + " lies at the " + (p.slot == 0 ? "start" : "end") +
                            " of its track, with nothing on one side to dissolve from or to");
        const json* typeValue = Find(item, "transition_type");
        const std::string type = typeValue != nullptr && typeValue->is_string() ? typeValue->get<std::string>() : "";
        const json* ours = Ours(item);
        const json* fields = ours != nullptr ? Find(*ours, "transition") : nullptr;
        // Another type passes if slide-render's own metadata describes the transition, as that
        // names its real kind.
        if (type != "SMPTE_Dissolve" && fields == nullptr)
            throw OtioError(p.what + " is a " + (type.empty() ? std::string("transition of no type") : type) +
                            ": slide-render reads SMPTE_Dissolve transitions");
        const json* inValue = Find(item, "in_offset");
        const json* outValue = Find(item, "out_offset");
        const RationalTime inOffset = TimeOf(inValue != nullptr ? *inValue : json(), p.what + "'s in_offset");
        const RationalTime outOffset = TimeOf(outValue != nullptr ? *outValue : json(), p.what + "'s out_offset");
        const Slot before = slots[p.slot - 1];
        const Slot after = slots[p.slot];
        // The offsets lie before and after the cut, so their sum is the length of the transition.
        // For a cut at 4 s with offsets of 0.5 s and 0.25 s the incoming clip starts at 3.5 s, the
        // outgoing one ends at 4.25 s, and they overlap for 0.75 s.
        TimeSum length(inOffset);
        length.Add(outOffset);
        if (after.clip) {
            PlacedClip& incoming = out.clips[after.index];
            if (incoming.title)
                throw OtioError(p.what + " leads into a title, which fades by its own fields");
            incoming.extendStart = TimeSum(inOffset);
            // With a gap before it the clip has nothing to dissolve from, so it fades in over the
            // whole length.
            if (!before.clip)
                incoming.fadeIn = length;
        }
        if (before.clip) {
            PlacedClip& outgoing = out.clips[before.index];
            if (outgoing.title)
                throw OtioError(p.what + " leads out of a title, which fades by its own fields");
            outgoing.extendEnd = TimeSum(outOffset);
            // The same at the other end: before a gap the clip fades out.
            if (!after.clip)
                outgoing.fadeOut = length;
        }
        // Next to a gap the fade does all the work; a transition entry needs two clips to name.
        if (!before.clip || !after.clip)
            continue;
        json transition = json::object();
        if (fields != nullptr && fields->is_object())
            transition = *fields;
        else
            transition["Kind"] = out.kind == "audio" ? "equal-power" : "dissolve";
        const double seconds = length.Seconds();
        const json* written = Find(transition, "dDuration");
        // A written length that agrees within kSameTime is kept, as it is the exact number and the
        // sum of the offsets may be rounded. Otherwise the edit's length wins.
        if (written == nullptr || !written->is_number() || std::fabs(written->get<double>() - seconds) > kSameTime)
            transition["dDuration"] = seconds;
        // These count within this track's clips; Read shifts them when it joins tracks and
        // renumbers them for the output order.
        transition["from"] = before.index;
        transition["to"] = after.index;
        out.transitions.push_back(transition);
    }
    return position;
}

// Gives the clip's final fields in seconds. It also does the counting that decides whether the
// embedded timeline can be used, so it must run once for each clip.
json Reader::ClipJson(PlacedClip& clip)
{
    json fields = clip.fields;
    // Placed where slide-render wrote it: its own times are exact (and may
    // say "to the end of the file" or stretch the clip, which a track's
    // rational times do not).
    if (clip.ours != nullptr) {
        // The three numbers are the start, the trim and the duration as the track placed the clip,
        // before transitions stretch it, so they are compared with the unextended values.
        const json* placed = Find(*clip.ours, "placed");
        if (placed != nullptr && placed->is_array() && placed->size() == 3 && (*placed)[0].is_number() &&
            (*placed)[1].is_number() && (*placed)[2].is_number() &&
            std::fabs((*placed)[0].get<double>() - clip.start.Seconds()) <= kSameTime &&
            std::fabs((*placed)[1].get<double>() - clip.trimFrom.Seconds()) <= kSameTime &&
            std::fabs((*placed)[2].get<double>() - clip.duration.Seconds()) <= kSameTime) {
            ++restoredClips_;
            return fields;
        }
        anyRestoredMismatch_ = true;
    }
    // The clip was moved or trimmed, or never had written times, so old times must not survive
    // beside the new ones.
    for (const char* key : {"dStart", "dEnd", "dTrimFrom", "dTrimTo"})
        fields.erase(key);
    // A clip at 4 s, 3 s long and trimmed from 10 s, with extensions of 0.5 s and 0.25 s, gets
    // dStart 3.5, dEnd 7.25, dTrimFrom 9.5 and dTrimTo 13.25. Both spans are 3.75 s, so the clip
    // keeps its speed.
    TimeSum start = clip.start;
    start.Subtract(clip.extendStart);
    TimeSum end = clip.start;
    end.Add(clip.duration).Add(clip.extendEnd);
    fields["dStart"] = start.Seconds();
    fields["dEnd"] = end.Seconds();
    // A title has no media to trim, and its fades are already among its fields.
    if (clip.title)
        return fields;
    TimeSum trimFrom = clip.trimFrom;
    trimFrom.Subtract(clip.extendStart);
    const double trimFromSeconds = trimFrom.Seconds();
    // A shortfall within kSameTime is taken for rounding and raised to zero below; a larger one
    // means the media does not reach back far enough.
    if (trimFromSeconds < -kSameTime)
        throw OtioError(clip.what + " starts " + std::to_string(-trimFromSeconds) +
                        " s before its media does (a dissolve into it needs that much media before its source "
                        "range)");
    fields["dTrimFrom"] = std::max(trimFromSeconds, 0.0);
    // A clip that plays its whole file gets an end only if a dissolve carries it on, as the
    // extension has to be stated then.
    if (!clip.wholeFile || clip.extendEnd.Seconds() != 0.0) {
        TimeSum trimTo = clip.trimFrom;
        trimTo.Add(clip.duration).Add(clip.extendEnd);
        fields["dTrimTo"] = trimTo.Seconds();
    }
    if (clip.fadeIn)
        fields["dFadeIn"] = clip.fadeIn->Seconds();
    if (clip.fadeOut)
        fields["dFadeOut"] = clip.fadeOut->Seconds();
    return fields;
}

// Tries the global start time, then the first clip's rate, then the stack's source_range, then the
// default. The tracks must have been read before, or firstClipRate_ is still 0.
double Reader::TimelineRate(const json& otio, const json& stack)
{
    if (const json* start = Find(otio, "global_start_time"))
        return TimeOf(*start, "the timeline's global_start_time").rate;
    if (firstClipRate_ > 0.0)
        return firstClipRate_;
    const json* source = Find(stack, "source_range");
    return source != nullptr ? RangeOf(*source, "the timeline's stack").duration.rate : kOtioDefaultFrameRate;
}

// One line for the markers and one for the other programs' metadata.
void Reader::NoteLeftOut()
{
    if (!markers_.empty()) {
        std::string text = "leaving out " + std::to_string(markers_.size()) +
                           (markers_.size() == 1 ? " marker: " : " markers: ") + markers_[0];
        // Five markers are told as the first three "and 2 more".
        constexpr std::size_t kListed = 3;
        for (std::size_t i = 1; i < std::min(markers_.size(), kListed); ++i)
            text += ", " + markers_[i];
        if (markers_.size() > kListed)
            text += " and " + std::to_string(markers_.size() - kListed) + " more";
        reading_.warnings.push_back(text);
    }
    if (!foreignMetadata_.empty()) {
        std::string keys;
        for (const std::string& key : foreignMetadata_)
            keys += (keys.empty() ? "" : ", ") + key;
        reading_.warnings.push_back("leaving out the metadata under " + keys + ", which slide-render does not use");
    }
}

// Checks the outer structure, collects the tracks, then builds the document. The rate, the
// numbering and the choice of document depend on what the tracks held, so they come after the
// loop.
void Reader::Read(const json& otio)
{
    if (!otio.is_object() || SchemaName(otio) != "Timeline")
        throw OtioError(std::string("not an OpenTimelineIO timeline: its OTIO_SCHEMA is ") +
                        (SchemaName(otio).empty() ? "missing" : SchemaName(otio)) + ", not Timeline.1");
    NoteMetadata(otio);
    const json* stack = Find(otio, "tracks");
    if (stack == nullptr || SchemaName(*stack) != "Stack")
        throw OtioError("the timeline has no stack of tracks (tracks: Stack.1)");
    NoteMetadata(*stack);
    RequireNoEffects(*stack, "the timeline's stack");
    NoteMarkers(*stack, "the timeline");
    if (const json* source = Find(*stack, "source_range"); source != nullptr &&
                                                           RangeOf(*source, "the stack's source_range").start.value != 0.0)
        throw OtioError("the timeline's stack is trimmed by its source_range; slide-render reads untrimmed stacks");
    const json* children = Find(*stack, "children");
    if (children == nullptr || !children->is_array())
        throw OtioError("the timeline's stack has no children list");

    std::vector<ReadTrack> tracks;
    for (std::size_t t = 0; t < children->size(); ++t) {
        const json& track = (*children)[t];
        const std::string schema = SchemaName(track);
        const json* kindValue = Find(track, "kind");
        const std::string otioKind = kindValue != nullptr && kindValue->is_string() ? kindValue->get<std::string>() : "";
        const std::string what =
            "track " + std::to_string(t + 1) + " (" + (otioKind.empty() ? "of no kind" : otioKind) + ", " +
            (NameOf(track) == "without a name" ? "no name" : NameOf(track)) + ")";
        if (schema != "Track")
            throw OtioError(what + " is a " + (schema.empty() ? std::string("item of no kind") : schema) +
                            ", not a Track: slide-render reads a stack of tracks");
        NoteMetadata(track);
        // A disabled track is dropped before its effects, kind and items are looked at, so nothing
        // in them can make the reading fail.
        if (!Enabled(track))
            continue;
        RequireNoEffects(track, what);
        NoteMarkers(track, what);
        const json* trim = Find(track, "source_range");
        std::optional<TimeRange> trimRange;
        if (trim != nullptr)
            trimRange = RangeOf(*trim, what + "'s source_range");
        if (trimRange && trimRange->start.value != 0.0)
            throw OtioError(what + " is trimmed by its source_range; slide-render reads untrimmed tracks");
        const json* ours = Ours(track);
        ReadTrack read;
        if (otioKind == "Video")
            read.kind = "video";
        else if (otioKind == "Audio")
            read.kind = "audio";
        else
            throw OtioError(what + " is neither a Video nor an Audio track");
        if (ours != nullptr) {
            const json* kind = Find(*ours, "kind");
            // The file itself knows Video and Audio tracks; that a Video track holds titles is
            // told by slide-render's metadata alone.
            if (kind != nullptr && *kind == "title" && read.kind == "video")
                read.kind = "title";
            if (const json* fields = Find(*ours, "track"); fields != nullptr && fields->is_object())
                read.fields = *fields;
        }
        // A track's source_range from 0 that holds all its items (as some
        // programs write one) trims nothing.
        const TimeSum end = ReadTrackItems(track, what, read);
        // A range of 10 s over 10 s of items passes, one of 8 s is refused. The tolerance keeps
        // rounding from looking like a trim.
        if (trimRange && TimeSum(trimRange->duration).Seconds() < end.Seconds() - kSameTime)
            throw OtioError(what + " is trimmed by its source_range to " +
                            std::to_string(TimeSum(trimRange->duration).Seconds()) + " s of its " +
                            std::to_string(end.Seconds()) + " s; slide-render reads untrimmed tracks");
        // A track slide-render split into several, because clips of it
        // overlap without a transition, is one track again.
        const json* continues = ours != nullptr ? Find(*ours, "continues") : nullptr;
        // The mark counts only if the last track kept is of the same kind; otherwise this one
        // stands as a track of its own.
        if (continues != nullptr && *continues == true && !tracks.empty() && tracks.back().kind == read.kind) {
            ReadTrack& base = tracks.back();
            // Taken before the clips are appended: behind 3 clips, a transition from 0 to 1
            // becomes one from 3 to 4.
            const std::size_t offset = base.clips.size();
            for (PlacedClip& clip : read.clips)
                base.clips.push_back(std::move(clip));
            for (json& transition : read.transitions) {
                transition["from"] = transition["from"].get<std::size_t>() + offset;
                transition["to"] = transition["to"].get<std::size_t>() + offset;
                base.transitions.push_back(transition);
            }
            continue;
        }
        // An empty track from another program is dropped, while one that slide-render wrote is
        // kept with its fields.
        if (read.clips.empty() && ours == nullptr)
            continue;
        tracks.push_back(std::move(read));
    }

    const json* ours = Ours(otio);
    const double rate = TimelineRate(otio, *stack);
    json composition = json::object();
    // The written composition fields come first; the defaults further down fill in only what they
    // lack.
    if (const json* fields = ours != nullptr ? Find(*ours, "composition") : nullptr; fields != nullptr && fields->is_object())
        composition = *fields;
    bool anyVideo = false;
    bool anyAudio = false;
    json trackList = json::array();
    for (ReadTrack& track : tracks) {
        const std::vector<std::size_t> order = ClipOrder(track);
        // The inverse of order, from a clip's place on the track to its place in the output: the
        // order 1, 2, 0 gives 2, 0, 1. Transitions are renumbered through it.
        std::vector<std::size_t> placeOf(order.size());
        for (std::size_t at = 0; at < order.size(); ++at)
            placeOf[order[at]] = at;

        json out = track.fields;
        out["kind"] = track.kind;
        json clips = json::array();
        for (const std::size_t i : order) {
            json clip = ClipJson(track.clips[i]);
            // A clip that plays its own sound needs an audio format even when there is no audio
            // track.
            if (clip.contains("withSound") && clip["withSound"] == true)
                anyAudio = true;
            clips.push_back(std::move(clip));
        }
        out["clips"] = std::move(clips);
        if (!track.transitions.empty()) {
            for (json& transition : track.transitions) {
                transition["from"] = placeOf[transition["from"].get<std::size_t>()];
                transition["to"] = placeOf[transition["to"].get<std::size_t>()];
            }
            out["transitions"] = track.transitions;
        }
        // Title tracks count as video here, so a timeline of titles alone still gets a frame rate
        // and size.
        anyVideo = anyVideo || track.kind != "audio";
        anyAudio = anyAudio || track.kind == "audio";
        trackList.push_back(std::move(out));
    }
    if (trackList.empty())
        throw OtioError("the timeline has no clip slide-render can show or play");

    if (anyVideo) {
        if (!composition.contains("FrameRate"))
            composition["FrameRate"] = rate;
        // Width and height are filled in as a pair: if one is missing, both are replaced.
        if (!composition.contains("Width") || !composition.contains("Height")) {
            int width = kOtioDefaultWidth;
            int height = kOtioDefaultHeight;
            // The callback may have changed one of the two before failing, so both defaults are
            // set again.
            if (firstVideoFile_ && media_.size && !media_.size(*firstVideoFile_, width, height)) {
                width = kOtioDefaultWidth;
                height = kOtioDefaultHeight;
            }
            composition["Width"] = width;
            composition["Height"] = height;
        }
    }
    if (anyAudio) {
        if (!composition.contains("SampleRate"))
            composition["SampleRate"] = kOtioDefaultSampleRate;
        if (!composition.contains("Channels"))
            composition["Channels"] = kOtioDefaultChannels;
    }
    composition["tracks"] = std::move(trackList);

    json document = json::object();
    const json* classic = ours != nullptr ? Find(*ours, "timeline") : nullptr;
    // Relies on ClipJson having run for the clips of each track, as that is what sets the flag and
    // the count.
    if (classic != nullptr && classic->is_object() && !anyRestoredMismatch_ && restoredClips_ == clipCount_) {
        // An audio and video timeline slide-render wrote, and whose edit no
        // editor changed since: that timeline itself.
        document = *classic;
    } else {
        if (classic != nullptr)
            reading_.warnings.push_back("the edit differs from the audio and video timeline slide-render wrote into "
                                        "it; it is read as the edit says, without that timeline's own fields");
        document["composition"] = std::move(composition);
    }
    // Output settings are carried over whichever of the two documents was chosen.
    if (const json* output = ours != nullptr ? Find(*ours, "Output") : nullptr)
        document["Output"] = *output;

    NoteLeftOut();
    // Assigned as the last step, once nothing more can be refused.
    reading_.document = std::move(document);
}

} // namespace

// Reads into a local result and moves it out on success only, so on failure the caller's reading
// is unchanged and error alone is set.
bool ReadOtio(const json& otio, const std::filesystem::path& otioDir, const OtioMedia& media, OtioReading& reading,
              std::string& error)
{
    try {
        OtioReading result;
        Reader reader(otioDir, media, result);
        reader.Read(otio);
        reading = std::move(result);
        return true;
    } catch (const OtioError& e) {
        error = e.what();
        return false;
    } catch (const json::exception& e) {
        // The library throws this when a value is not of the type asked for, so a malformed item
        // becomes an ordinary error. Other exceptions pass through to the caller.
        error = std::string("an item does not have the form OpenTimelineIO gives it (") + e.what() + ")";
        return false;
    }
}

} // namespace render
