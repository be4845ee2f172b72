/*
 * Turns the composition section of a timeline into a composition of the CM library and records how
 * each clip and title fared. Build creates the composition, then takes one track at a time: its
 * clips or titles first, then the transitions between them, then the track's keyframes; ducking
 * and loudness come after the last track. A failure seldom ends the work at once: it is noted in
 * the shared BuiltComposition as the obstacle, and the build goes on so that further refused clips
 * are reported too. The caller therefore has to look at the obstacle before using the composition.
 * The two report functions at the end print the result to stderr.
 */
#include "CompositionBuild.h"

#include "LibraryLog.h"
#include "Refusals.h"
#include "SourceProblem.h"
#include "Utf.h"

#include <cstdio>

namespace render {

namespace {

// Past this many refused clips, the rest are counted.
constexpr std::size_t kListedClips = 10;
// A title is named by the start of its text.
constexpr std::size_t kTitleLabelLength = 24;

// Keeps the first obstacle and drops later ones. Since the build goes on after most failures, a
// later one may only follow from an earlier one and must not replace it.
void SetObstacle(BuiltComposition& built, Obstacle obstacle, std::string problem)
{
    if (built.obstacle != Obstacle::None)
        return;
    built.obstacle = obstacle;
    built.problem = std::move(problem);
}

std::string TitleLabel(const std::string& text)
{
    // Without a newline, find gives npos and substr takes the whole text.
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > kTitleLabelLength) {
        // The limit counts bytes, not characters, so the cut may fall inside a UTF-8 sequence.
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the byte that
        // starts it: if a two-byte character occupies bytes 23 and 24, cut goes from 24 to 23 and
        // the label drops that character whole.
        std::size_t cut = kTitleLabelLength;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        line = line.substr(0, cut) + "...";
    }
    return "\"" + line + "\"";
}

// Indices are zero-based in the timeline and shown from 1: track 0, index 0, from 1, to 2 reads
// "track 1, transition 1 (clip 2 to clip 3)".
std::string TransitionName(std::size_t track, std::size_t index, const Transition& t)
{
    return "track " + std::to_string(track + 1) + ", transition " + std::to_string(index + 1) + " (clip " +
           std::to_string(t.from + 1) + " to clip " + std::to_string(t.to + 1) + ")";
}

// A code of the library other than a refused file, in the user's words.
std::string Refusal(int code)
{
    // Report and AddTransitions handle CM_ERROR_SOURCE before they come here; the default would
    // give the user no more than its number.
    switch (code) {
    case CM_ERROR_NO_MEMORY:
        return "out of memory";
    case CM_ERROR_UNSUPPORTED:
        return "this build of the composition library cannot do it";
    case CM_ERROR_TRANSITION:
        return "it does not fit its clips: the second must start after the first, the first must last until the "
               "transition ends, and a clip takes one transition in and one out";
    default:
        return "the composition library refused it (error " + std::to_string(code) + ")";
    }
}

// Only lack of memory counts against the library; each other code is put down to what the timeline
// asked for.
Obstacle ObstacleOf(int code)
{
    return code == CM_ERROR_NO_MEMORY ? Obstacle::Library : Obstacle::Timeline;
}

// Serves for one build: Build moves built_ out when it returns, so a second call would start from
// a moved-from result.
class Builder {
public:
    Builder(const CompositionSection& section, LogCapture& log, bool skipRefused)
        : section_(section), log_(log), skipRefused_(skipRefused)
    {
    }

    BuiltComposition Build()
    {
        CMComposition* composition = nullptr;
        if (CMCreate(&section_.format, &composition) != CM_OK) {
            SetObstacle(built_, Obstacle::Library, "the composition could not be created");
            return std::move(built_);
        }
        // built_ owns the composition from here on, so the early returns below need no cleanup.
        // The raw pointer stays usable while built_ holds it.
        built_.composition.reset(composition);
        std::vector<std::vector<int>> indices;   // the library's index of each clip, -1 when left out
        for (std::size_t t = 0; t < section_.tracks.size(); ++t) {
            const CompositionTrack& track = section_.tracks[t];
            const int kind = track.kind == TrackKind::Video   ? CM_TRACK_VIDEO
                             : track.kind == TrackKind::Audio ? CM_TRACK_AUDIO
                                                              : CM_TRACK_TITLE;
            const int index = CMAddTrack(composition, kind);
            // Without a track there is no index to add clips to, so this failure ends the build,
            // unlike a refused clip or keyframe.
            if (index < 0) {
                SetObstacle(built_, ObstacleOf(index), "track " + std::to_string(t + 1) + ": " + Refusal(index));
                return std::move(built_);
            }
            indices.push_back(track.kind == TrackKind::Title ? AddTitles(t, index) : AddClips(t, index));
            // Transitions need the library's indices of their clips, so they can only follow once
            // the whole track has been added.
            AddTransitions(t, index, indices.back());
            for (const CMKeyframe& keyframe : track.keyframes)
                Check(CMAddKeyframe(composition, index, -1, &keyframe), "track " + std::to_string(t + 1));
        }
        AddMix();
        if (skipRefused_)
            RequireOneAccepted();
        return std::move(built_);
    }

private:
    // A code other than CM_OK stops the composition, naming what refused.
    bool Check(int code, const std::string& what)
    {
        // Tests for a negative code rather than for CM_OK, so a call that returns an index passes
        // as well.
        if (code >= 0)
            return true;
        SetObstacle(built_, ObstacleOf(code), what + ": " + Refusal(code));
        return false;
    }

    // Records one clip the library took or refused; true when it took it.
    bool Report(std::size_t track, std::size_t clip, std::string label, int result, const std::string& reason)
    {
        ClipReport report;
        report.track = track;
        report.clip = clip;
        report.label = std::move(label);
        report.accepted = result >= 0;
        // Takes the log lines written since the caller emptied the log just before adding this
        // clip. They are read as notes on a source or as notes on a refusal, depending on the
        // result.
        const std::vector<LogLine> lines = log_.Take();
        report.notes = report.accepted ? SourceNotes(lines) : RefusalNotes(lines);
        report.reason = reason;
        // The name has to be made before the report is moved into the list on the next line.
        const std::string name = ClipName(report);
        built_.clips.push_back(std::move(report));
        if (result >= 0)
            return true;
        // Skipping covers refused files only. Any other code, such as a bad argument or lack of
        // memory, still sets an obstacle below even when skipRefused_ is on.
        if (result == CM_ERROR_SOURCE && skipRefused_)
            return false;
        if (result == CM_ERROR_SOURCE)
            SetObstacle(built_, Obstacle::Source, name + " was refused");
        else
            SetObstacle(built_, ObstacleOf(result), name + ": " + (reason.empty() ? Refusal(result) : reason));
        return false;
    }

    // Returns one entry per timeline clip, -1 for a refused one, so that a transition can look up
    // its clips by their timeline position. Leaving refused clips out of the vector would shift
    // the later ones.
    std::vector<int> AddClips(std::size_t t, int track)
    {
        const CompositionTrack& timelineTrack = section_.tracks[t];
        std::vector<int> indices;
        for (std::size_t c = 0; c < timelineTrack.clips.size(); ++c) {
            const MediaClip& clip = timelineTrack.clips[c];
            // Empties the log so that lines from earlier calls are not reported as this clip's
            // notes.
            log_.Take();
            const std::u16string path = Utf8ToUtf16(clip.resolved.u8string());
            const int result = CMAddClip(built_.composition.get(), track, path.c_str(), &clip.params);
            std::string reason;
            if (result == CM_ERROR_SOURCE) {
                // The library's code does not say what is wrong with the file, so the file itself
                // is examined. The reason may stay empty; the clip is then listed with its log
                // notes alone.
                reason = SourceProblem(clip.resolved, timelineTrack.kind == TrackKind::Video);
                // A video clip with its sound is refused for a file without any.
                if (reason.empty() && (clip.params.Flags & CM_CLIP_WITH_SOUND) != 0)
                    reason = SourceProblem(clip.resolved, false);
            } else if (result == CM_ERROR_ARGUMENT) {
                reason = "dFadeIn and dFadeOut together are longer than the clip";
            }
            indices.push_back(Report(t, c, clip.path, result, reason) ? result : -1);
            if (indices.back() < 0)
                continue;
            for (const CMKeyframe& keyframe : clip.keyframes)
                Check(CMAddKeyframe(built_.composition.get(), track, result, &keyframe), ClipName(built_.clips.back()));
        }
        return indices;
    }

    std::vector<int> AddTitles(std::size_t t, int track)
    {
        const CompositionTrack& timelineTrack = section_.tracks[t];
        std::vector<int> indices;
        for (std::size_t c = 0; c < timelineTrack.titles.size(); ++c) {
            const TitleClip& title = timelineTrack.titles[c];
            log_.Take();
            const std::u16string text = Utf8ToUtf16(title.text);
            const std::u16string font = Utf8ToUtf16(title.resolvedFont.u8string());
            // The test is on the font the timeline names, not on the resolved path: with none
            // named, the library gets null instead of a path.
            const int result = CMAddTitle(built_.composition.get(), track, text.c_str(),
                                          title.font.empty() ? nullptr : font.c_str(), &title.params);
            std::string reason;
            if (result == CM_ERROR_SOURCE)
                reason = "the font " + title.font + " cannot be read";
            else if (result == CM_ERROR_UNSUPPORTED)
                reason = "this build of the composition library has no text layout, so it draws no titles";
            indices.push_back(Report(t, c, TitleLabel(title.text), result, reason) ? result : -1);
        }
        return indices;
    }

    // Expects from and to to be valid positions in this track, since they index the vector
    // unchecked. If the second of three clips was refused, indices holds -1 in the middle, and a
    // transition from 0 to 1 or from 1 to 2 is left out by name while the rest of the track
    // stands.
    void AddTransitions(std::size_t t, int track, const std::vector<int>& indices)
    {
        const CompositionTrack& timelineTrack = section_.tracks[t];
        for (std::size_t i = 0; i < timelineTrack.transitions.size(); ++i) {
            const Transition& transition = timelineTrack.transitions[i];
            const std::string name = TransitionName(t, i, transition);
            const int from = indices[static_cast<std::size_t>(transition.from)];
            const int to = indices[static_cast<std::size_t>(transition.to)];
            if (from < 0 || to < 0) {
                built_.leftOut.push_back(name + ", which takes a clip left out");
                continue;
            }
            if (transition.params.Kind != CM_TRANSITION_LUMA) {
                Check(CMAddTransition(built_.composition.get(), track, from, to, &transition.params), name);
                continue;
            }
            const std::u16string matte = Utf8ToUtf16(transition.resolvedMatte.u8string());
            const int result = CMAddLumaWipe(built_.composition.get(), track, from, to, &transition.luma,
                                             transition.matteFile.empty() ? nullptr : matte.c_str());
            // An unreadable matte stops the render even when refused clips are skipped, because
            // skipping is decided in Report, which transitions don't pass through.
            if (result == CM_ERROR_SOURCE)
                SetObstacle(built_, Obstacle::Source, name + ": the matte " + transition.matteFile + " cannot be read");
            else if (result == CM_ERROR_UNSUPPORTED)
                SetObstacle(built_, Obstacle::Timeline,
                            name + ": this build of the composition library cannot draw a luma wipe");
            else
                Check(result, name);
        }
    }

    // Runs after the track loop, when every track exists, so a ducking key may name a later track
    // than the one it ducks. The timeline position t is passed as the library's track index, which
    // relies on Build adding one library track per timeline track in the same order.
    void AddMix()
    {
        for (std::size_t t = 0; t < section_.tracks.size(); ++t) {
            const std::optional<Ducking>& ducking = section_.tracks[t].ducking;
            if (ducking)
                Check(CMSetDucking(built_.composition.get(), static_cast<int>(t), ducking->key, &ducking->params),
                      "track " + std::to_string(t + 1) + ", ducking");
        }
        if (!section_.loudness)
            return;
        const int result = CMSetLoudness(built_.composition.get(), &*section_.loudness);
        if (result == CM_ERROR_UNSUPPORTED)
            SetObstacle(built_, Obstacle::Timeline,
                        "composition.loudness: this build of the composition library has no loudness measure");
        else
            Check(result, "composition.loudness");
    }

    // With the refused clips skipped, a composition of none is still lost.
    void RequireOneAccepted()
    {
        // Titles are reported among the clips, so one accepted title is enough.
        for (const ClipReport& clip : built_.clips)
            if (clip.accepted)
                return;
        SetObstacle(built_, Obstacle::Source, "every clip was refused");
    }

    // Both references must outlive the Builder; BuildComposition meets this by using a temporary
    // within one statement.
    const CompositionSection& section_;
    LogCapture& log_;
    bool skipRefused_;
    BuiltComposition built_;
};

void ListRefusedClips(const BuiltComposition& built)
{
    // Counts refused clips even past the limit: the short circuit leaves accepted ones out of the
    // count, and the increment goes on when nothing more is printed. With 13 refused, 10 are
    // printed and the last line reports 3 more.
    std::size_t listed = 0;
    for (const ClipReport& clip : built.clips) {
        if (clip.accepted || ++listed > kListedClips)
            continue;
        std::fprintf(stderr, "  %s was refused%s%s\n", ClipName(clip).c_str(), clip.reason.empty() ? ":" : ": ",
                     clip.reason.c_str());
        for (const std::string& note : clip.notes)
            std::fprintf(stderr, "    %s\n", note.c_str());
    }
    if (listed > kListedClips)
        std::fprintf(stderr, "  and %zu more refused clips (--info shows each)\n", listed - kListedClips);
}

} // namespace

std::string ClipName(const ClipReport& clip)
{
    return ClipName(clip.track, clip.clip, clip.label);
}

BuiltComposition BuildComposition(const CompositionSection& section, LogCapture& log, bool skipRefused)
{
    return Builder(section, log, skipRefused).Build();
}

// Meant for a build whose obstacle is set; the return value is the exit code for that kind of
// obstacle.
int ReportCompositionObstacle(const BuiltComposition& built)
{
    std::fprintf(stderr, "slide-render: cannot render: %s\n", built.problem.c_str());
    // Only a refused file has reasons of its own to list.
    if (built.obstacle == Obstacle::Source)
        ListRefusedClips(built);
    return ExitFor(built.obstacle);
}

// Prints nothing when every clip was accepted. A transition is left out only because of a refused
// clip, so returning early loses none of the leftOut lines.
void ReportSkippedClips(const BuiltComposition& built)
{
    std::size_t refused = 0;
    for (const ClipReport& clip : built.clips)
        refused += clip.accepted ? 0 : 1;
    if (refused == 0)
        return;
    std::fprintf(stderr, "slide-render: rendering without %zu refused clip%s:\n", refused, refused == 1 ? "" : "s");
    ListRefusedClips(built);
    for (const std::string& left : built.leftOut)
        std::fprintf(stderr, "  %s, is left out\n", left.c_str());
}

} // namespace render
