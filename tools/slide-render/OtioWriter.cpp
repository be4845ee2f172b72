/*
 * Turns a timeline's JSON into OpenTimelineIO JSON in two steps. Clips are first resolved to spans
 * in seconds and gathered by track, in the document's order; each track is then laid out as one or
 * more OpenTimelineIO tracks of clips, gaps and transitions. The frame rate is shared by both
 * steps and has to be settled before the second, which writes every time at that rate. Fields
 * without a counterpart go into metadata along the way. Failures travel as exceptions up to the
 * public function, which turns them into an error text.
 */
#include "OtioWriter.h"

#include "OtioTime.h"
#include "OtioUrl.h"
#include "Timeline.h"

#include <algorithm>
#include <stdexcept>

namespace render {

namespace {

using nlohmann::json;

// A timeline that cannot be written, with a message ready for the user. WriteOtio passes the text
// on unchanged, while a JSON library error gets an introduction first.
struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Clips closer than this are taken to meet: a gap shorter than it is none.
constexpr double kMeet = 1e-9;

// A clip of the timeline with its span: where it starts, how long it lasts
// on the timeline and where its media starts.
struct SpanClip {
    json ours = json::object();   // metadata["slide-render"]
    std::string name;
    json reference;               // its media reference
    double start = 0.0;
    double length = 0.0;
    double trimFrom = 0.0;
};

// Transitions name their clips by index into clips, so clips has to stay in the document's order;
// sorting is done on indices instead.
struct SpanTrack {
    std::string kind;              // "video", "audio", "title"
    json fields = json::object();  // the track's own fields
    std::vector<SpanClip> clips;
    json transitions = json::array();
};

// A missing key and a value that is no number both give 0, so callers cannot tell them from a
// written 0: a dEnd of 0 counts as no end.
double Number(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Works on the text alone, without touching the disk: with dir /home/me/show, "../media/a.mov"
// becomes /home/me/media/a.mov. Symbolic links are not resolved.
std::filesystem::path Absolute(const std::filesystem::path& dir, const std::string& path)
{
    const std::filesystem::path p = std::filesystem::u8path(path);
    return (p.is_absolute() ? p : dir / p).lexically_normal();
}

void MakeAbsolute(json& object, const char* key, const std::filesystem::path& dir)
{
    const auto it = object.find(key);
    if (it != object.end() && it->is_string())
        *it = Absolute(dir, it->get<std::string>()).u8string();
}

// Converts one document. It keeps a reference to media, which therefore has to outlive it, and the
// frame rate that Write finds.
class Writer {
public:
    Writer(const std::filesystem::path& timelineDir, const OtioMedia& media) : dir_(timelineDir), media_(media) {}

    json Write(const json& document, const std::string& name);

private:
    // keepFields: the clip's own fields go into its metadata (a
    // composition's; of a slide source's only Volum, which a composition
    // clip has too). stillSeconds: the length of a clip without an end whose
    // file has none (a still image of an audio/video timeline); 0: none.
    SpanClip MediaClip(const json& clip, const std::string& kind, std::size_t index, bool keepFields,
                       double stillSeconds);
    SpanClip TitleClip(const json& clip, std::size_t index);
    json TrackJson(const SpanTrack& track, std::size_t number);
    json ItemsOfLane(const SpanTrack& track, const std::vector<std::size_t>& lane);

    std::filesystem::path dir_;
    const OtioMedia& media_;
    // Stays at the default unless the composition or the video section gives a FrameRate above 0.
    double rate_ = kOtioDefaultFrameRate;
};

// Takes the length from the first source that has one: dEnd, dTrimTo, the media file, then
// stillSeconds. With dStart 2 and dEnd 5 it is 3; without dEnd, dTrimFrom 1 and dTrimTo 4 also
// give 3; with neither end, a file of 10 seconds and dTrimFrom 4 give 6.
SpanClip Writer::MediaClip(const json& clip, const std::string& kind, std::size_t index, bool keepFields,
                           double stillSeconds)
{
    const std::filesystem::path file = Absolute(dir_, clip.at("path").get<std::string>());
    SpanClip span;
    span.name = file.filename().u8string();
    span.start = Number(clip, "dStart");
    span.trimFrom = Number(clip, "dTrimFrom");
    const double end = Number(clip, "dEnd");
    const double trimTo = Number(clip, "dTrimTo");
    if (end > 0.0) {
        span.length = end - span.start;
    } else if (trimTo > 0.0) {
        span.length = trimTo - span.trimFrom;
    } else {
        double seconds = 0.0;
        // The file is asked only when the clip gives no end of its own, so a clip with one can be
        // written without its media. The callback may be unset; then the still length or the error
        // decides.
        if (media_.length && media_.length(file, kind == "video", seconds))
            span.length = seconds - span.trimFrom;
        else if (stillSeconds > 0.0)
            span.length = stillSeconds;
        else
            throw WriteError("the length of '" + file.u8string() +
                             "' cannot be learnt from the file; give the clip a dEnd or a dTrimTo");
    }
    span.reference = json{{"OTIO_SCHEMA", "ExternalReference.1"},
                          {"name", span.name},
                          {"target_url", FileUrlOf(file)},
                          {"available_range", nullptr},
                          {"available_image_bounds", nullptr},
                          {"metadata", json::object()}};
    json fields = json::object();
    if (keepFields) {
        fields = clip;
        // The path is already in the reference's target_url.
        fields.erase("path");
    } else if (clip.contains("Volum")) {
        fields["Volum"] = clip["Volum"];
    }
    // The index is the clip's place in the document's list, which the order in the written tracks
    // no longer shows once clips are sorted by start and spread over several tracks.
    span.ours = json{{"clip", fields}, {"index", index}};
    return span;
}

// A title has no media, so all its fields travel as the generator's parameters and the clip's own
// metadata stays an empty object. The length comes from dEnd alone.
SpanClip Writer::TitleClip(const json& clip, std::size_t index)
{
    SpanClip span;
    const std::string text = clip.value("text", std::string());
    // The first line names the clip: "Sale\nToday" gives "Sale". Without a line break find returns
    // npos, and substr takes the whole text.
    span.name = text.substr(0, text.find('\n'));
    span.start = Number(clip, "dStart");
    span.length = Number(clip, "dEnd") - span.start;
    json parameters = clip;
    MakeAbsolute(parameters, "font", dir_);
    span.reference = json{{"OTIO_SCHEMA", "GeneratorReference.1"},
                          {"name", span.name},
                          {"generator_kind", kOtioTitleGenerator},
                          {"parameters", parameters},
                          {"available_range", nullptr},
                          {"available_image_bounds", nullptr},
                          {"metadata", json::object()}};
    span.ours = json{{"clip", json::object()}, {"index", index}};
    return span;
}

// writtenLength is what the track shows before the next item. It is shorter than clip.length when
// a transition cuts the clip off at the incoming clip's start.
json ClipItem(const SpanClip& clip, double writtenLength, double rate)
{
    json ours = clip.ours;
    // What reading the track's times back gives when no editor moved the
    // clip: then the clip's own fields are its exact times.
    ours["placed"] = json::array({clip.start, clip.trimFrom, writtenLength});
    return json{{"OTIO_SCHEMA", "Clip.2"},
                {"name", clip.name},
                {"source_range", TimeRangeJson(clip.trimFrom, writtenLength, rate)},
                {"effects", json::array()},
                {"markers", json::array()},
                {"enabled", true},
                {"media_references", json{{"DEFAULT_MEDIA", clip.reference}}},
                {"active_media_reference_key", "DEFAULT_MEDIA"},
                {"metadata", json{{kOtioToolKey, ours}}}};
}

json GapItem(double seconds, double rate)
{
    return json{{"OTIO_SCHEMA", "Gap.1"},
                {"name", ""},
                {"source_range", TimeRangeJson(0.0, seconds, rate)},
                {"effects", json::array()},
                {"markers", json::array()},
                {"enabled", true},
                {"metadata", json::object()}};
}

// The transition into `to`, which starts at the cut: the clip before it
// ends there, and its media runs on under the incoming clip for the whole
// transition (out_offset), so both clips keep their own trims.
json TransitionItem(const json& transition, const std::filesystem::path& dir, double rate)
{
    const std::string kind = transition.value("Kind", std::string("dissolve"));
    const bool dissolve = kind == "dissolve" || kind == "equal-power" || kind == "linear";
    // The transition is written between its two clips, so its position stands for from and to. A
    // kind other than the three dissolves becomes a Custom_Transition and stays recognisable by
    // its name.
    json fields = transition;
    fields.erase("from");
    fields.erase("to");
    MakeAbsolute(fields, "MatteFile", dir);
    return json{{"OTIO_SCHEMA", "Transition.1"},
                {"name", kind},
                {"transition_type", dissolve ? "SMPTE_Dissolve" : "Custom_Transition"},
                {"in_offset", RationalTimeJson(0.0, rate)},
                {"out_offset", RationalTimeJson(Number(transition, "dDuration"), rate)},
                {"metadata", json{{kOtioToolKey, json{{"transition", fields}}}}}};
}

// Null when clip `to` starts without a transition; the first match when several name it. The
// pointer goes into track.transitions and holds only while that array is unchanged.
const json* TransitionInto(const SpanTrack& track, std::size_t to)
{
    for (const json& transition : track.transitions)
        if (transition.at("to").get<std::size_t>() == to)
            return &transition;
    return nullptr;
}

// Lays out one lane, whose indices are in order of start; cursor is the time written so far. Say A
// runs from 0 to 5, B from 4 to 9 with a transition of 1 second into it, and C starts at 12. A is
// written with 4 seconds, then come the transition with an out_offset of 1, B with 5 seconds, a
// gap of 3 and C.
json Writer::ItemsOfLane(const SpanTrack& track, const std::vector<std::size_t>& lane)
{
    json items = json::array();
    double cursor = 0.0;
    for (std::size_t k = 0; k < lane.size(); ++k) {
        const SpanClip& clip = track.clips[lane[k]];
        const json* into = TransitionInto(track, lane[k]);
        // A transition needs no gap before it: the outgoing clip was written just up to this
        // clip's start.
        if (into != nullptr)
            items.push_back(TransitionItem(*into, dir_, rate_));
        else if (clip.start - cursor > kMeet)
            items.push_back(GapItem(clip.start - cursor, rate_));
        const bool cutByNext = k + 1 < lane.size() && TransitionInto(track, lane[k + 1]) != nullptr;
        const double written = cutByNext ? track.clips[lane[k + 1]].start - clip.start : clip.length;
        items.push_back(ClipItem(clip, written, rate_));
        // Counted from the clip's own start rather than added up, so differences below kMeet do
        // not accumulate along the lane.
        cursor = clip.start + written;
    }
    return items;
}

// Gives an array, as one track may need several. Clips at 0 to 5, 3 to 6 and 5 to 8 without
// transitions make two lanes: the first and third share lane 0, the second gets lane 1.
json Writer::TrackJson(const SpanTrack& track, std::size_t number)
{
    // Clips one after another share an OpenTimelineIO track; a clip that
    // overlaps one before it without a transition goes on to a track of its
    // own above (where an editor shows it over the first, as slide-render's
    // track does: the later clip shows), marked to be read back as the same
    // track. The incoming clip of a transition follows its outgoing one.
    std::vector<std::size_t> order(track.clips.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stable, so that of two overlapping clips with the same start the one listed later is placed
    // later, and without transitions lands on the higher lane.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return track.clips[a].start < track.clips[b].start; });
    struct Lane {
        std::vector<std::size_t> clips;
        double end = 0.0;
    };
    std::vector<Lane> lanes;
    for (const std::size_t c : order) {
        const SpanClip& clip = track.clips[c];
        Lane* chosen = nullptr;
        if (const json* into = TransitionInto(track, c)) {
            const std::size_t from = into->at("from").get<std::size_t>();
            // A clip is placed once, so at most one lane ends with the outgoing clip. If none
            // does, the two cannot be neighbours and the transition has no place to stand.
            for (Lane& lane : lanes)
                if (!lane.clips.empty() && lane.clips.back() == from)
                    chosen = &lane;
            if (chosen == nullptr)
                throw WriteError("track " + std::to_string(number + 1) + ": the transition into clip " +
                                 std::to_string(c) + " cannot be written, as another clip lies between it and clip " +
                                 std::to_string(from));
        }
        // The lowest free lane is taken, unless a transition has already chosen one. The tolerance
        // lets a clip starting at 0.3 follow one whose end was computed as 0.1 + 0.2, which is
        // slightly more in floating point.
        for (std::size_t l = 0; chosen == nullptr && l < lanes.size(); ++l)
            if (lanes[l].end <= clip.start + kMeet)
                chosen = &lanes[l];
        if (chosen == nullptr) {
            lanes.emplace_back();
            // Good for this round only: a later emplace_back may move the lanes.
            chosen = &lanes.back();
        }
        chosen->clips.push_back(c);
        chosen->end = clip.start + clip.length;
    }

    const std::string prefix = track.kind == "audio" ? "A" : track.kind == "title" ? "T" : "V";
    json otio = json::array();
    // A track without clips still gets one written track, as its fields would be lost otherwise.
    for (std::size_t l = 0; l < std::max<std::size_t>(lanes.size(), 1); ++l) {
        json ours = json::object();
        if (l == 0)
            ours["track"] = track.fields;
        else
            ours["continues"] = true;
        // Titles are written with the kind "Video", so only this mark tells their track from a
        // video track.
        if (track.kind == "title")
            ours["kind"] = "title";
        // A second track that is audio and needs two lanes gives "A2" and "A2.2".
        otio.push_back(json{{"OTIO_SCHEMA", "Track.1"},
                            {"name", prefix + std::to_string(number + 1) + (l == 0 ? "" : "." + std::to_string(l + 1))},
                            {"kind", track.kind == "audio" ? "Audio" : "Video"},
                            {"children", lanes.empty() ? json::array() : ItemsOfLane(track, lanes[l].clips)},
                            {"source_range", nullptr},
                            {"effects", json::array()},
                            {"markers", json::array()},
                            {"enabled", true},
                            {"metadata", json{{kOtioToolKey, ours}}}});
    }
    return otio;
}

// Gathers all tracks before laying out the first, since the rate may change while they are
// gathered. A composition takes precedence: video and audio sections beside it are not looked at.
json Writer::Write(const json& document, const std::string& name)
{
    std::vector<SpanTrack> tracks;
    json ours = json::object();
    if (const auto composition = document.find("composition"); composition != document.end()) {
        json fields = *composition;
        fields.erase("tracks");
        ours["composition"] = fields;
        if (Number(*composition, "FrameRate") > 0.0)
            rate_ = Number(*composition, "FrameRate");
        for (const json& track : composition->value("tracks", json::array())) {
            SpanTrack span;
            span.kind = track.at("kind").get<std::string>();
            span.fields = track;
            // These three are written as the track's kind and children; whatever else the track
            // holds stays in its metadata.
            for (const char* key : {"kind", "clips", "transitions"})
                span.fields.erase(key);
            const json clips = track.value("clips", json::array());
            for (std::size_t i = 0; i < clips.size(); ++i)
                span.clips.push_back(span.kind == "title" ? TitleClip(clips[i], i)
                                                          : MediaClip(clips[i], span.kind, i, true, 0.0));
            span.transitions = track.value("transitions", json::array());
            tracks.push_back(std::move(span));
        }
    } else {
        // An audio and video timeline: its sources as one track of each
        // kind, and the timeline itself, paths made absolute, for reading
        // back exactly.
        json classic = json::object();
        // Video comes first, and tracks are numbered across kinds: a timeline with both sections
        // gives V1 and A2.
        for (const char* section : {"video", "audio"}) {
            const auto it = document.find(section);
            if (it == document.end())
                continue;
            json copy = *it;
            const bool video = std::string(section) == "video";
            if (video && Number(copy, "FrameRate") > 0.0)
                rate_ = Number(copy, "FrameRate");
            MakeAbsolute(copy, "OverlayData", dir_);
            SpanTrack span;
            span.kind = section;
            // Zero for audio, so a sound file whose length cannot be learnt is an error instead of
            // lasting as long as a still. A StillSeconds of 0 has the same effect for video.
            const double still = !video ? 0.0 : copy.contains("StillSeconds") ? Number(copy, "StillSeconds")
                                                                               : kDefaultStillSeconds;
            json& sources = copy["sources"];
            for (std::size_t i = 0; i < sources.size(); ++i) {
                span.clips.push_back(MediaClip(sources[i], section, i, false, still));
                MakeAbsolute(sources[i], "path", dir_);
            }
            classic[section] = copy;
            tracks.push_back(std::move(span));
        }
        ours["timeline"] = classic;
    }
    if (const auto output = document.find("Output"); output != document.end())
        ours["Output"] = *output;

    json children = json::array();
    for (std::size_t t = 0; t < tracks.size(); ++t)
        for (json& track : TrackJson(tracks[t], t))
            children.push_back(std::move(track));
    return json{{"OTIO_SCHEMA", "Timeline.1"},
                {"name", name},
                {"global_start_time", RationalTimeJson(0.0, rate_)},
                {"metadata", json{{kOtioToolKey, ours}}},
                {"tracks", json{{"OTIO_SCHEMA", "Stack.1"},
                                {"name", "tracks"},
                                {"children", children},
                                {"source_range", nullptr},
                                {"effects", json::array()},
                                {"markers", json::array()},
                                {"enabled", true},
                                {"metadata", json::object()}}}};
}

} // namespace

// otio is assigned only once the whole document is converted, so a failure leaves it as it was.
// Exceptions of other kinds, such as running out of memory, pass through to the caller.
bool WriteOtio(const json& document, const std::filesystem::path& timelineDir, const OtioMedia& media,
               const std::string& name, json& otio, std::string& error)
{
    try {
        Writer writer(timelineDir, media);
        otio = writer.Write(document, name);
        return true;
    } catch (const WriteError& e) {
        error = e.what();
        return false;
    } catch (const json::exception& e) {
        error = std::string("the timeline cannot be written as OpenTimelineIO: ") + e.what();
        return false;
    }
}

} // namespace render
