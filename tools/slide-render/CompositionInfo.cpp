/*
 * Prints a composition as text: first the output format and the lengths, then whatever stops it
 * from rendering, then one block for each track. The section supplies what the timeline asked for
 * and the built result supplies what became of the clips, so the two are walked side by side. Clip
 * reports lie in one flat list across all tracks, and a single cursor moves through it as the
 * tracks are visited. Indexes are kept from 0 and printed from 1, as in the tool's messages.
 */
#include "CompositionInfo.h"

#include "CompositionRender.h"

#include <string>

namespace render {

namespace {

const char* KindName(TrackKind kind)
{
    switch (kind) {
    case TrackKind::Video:
        return "video";
    case TrackKind::Audio:
        return "audio";
    default:
        return "title";
    }
}

// Video transitions and audio crossfades share this switch because both keep their constant in the
// same params.Kind. Equal-power has no case of its own: it is what a value matching none of the
// others is printed as.
const char* TransitionKindName(int kind)
{
    switch (kind) {
    case CM_TRANSITION_DISSOLVE:
        return "dissolve";
    case CM_TRANSITION_DIP:
        return "dip";
    case CM_TRANSITION_WIPE_LEFT:
        return "wipe-left";
    case CM_TRANSITION_WIPE_RIGHT:
        return "wipe-right";
    case CM_TRANSITION_WIPE_UP:
        return "wipe-up";
    case CM_TRANSITION_WIPE_DOWN:
        return "wipe-down";
    case CM_TRANSITION_LUMA:
        return "luma";
    case CM_CROSSFADE_LINEAR:
        return "linear";
    default:
        return "equal-power";
    }
}

std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A time counts as given once it is more than a microsecond from 0 on either side. So 0.0, which a
// left-out dEnd or dTrimTo is read as, is not given, while -1.0 is and gets printed.
bool Given(double t)
{
    return t < -0.000001 || t > 0.000001;
}

// Where the clip lies as its record places it: the library ends a clip
// without dEnd where its played span ends.
void PrintPlacement(std::FILE* out, const CMClipParams& p)
{
    // A negative start is printed as 0: dStart -2.0 gives "placed from 0.000 s". The trim start
    // further down is treated the same way.
    std::fprintf(out, "    placed from %.3f s", p.dStart > 0.0 ? p.dStart : 0.0);
    if (Given(p.dEnd))
        std::fprintf(out, " to %.3f s", p.dEnd);
    else
        std::fprintf(out, " for its played span");
    std::fprintf(out, "; plays the source from %.3f s", p.dTrimFrom > 0.0 ? p.dTrimFrom : 0.0);
    if (Given(p.dTrimTo))
        std::fprintf(out, " to %.3f s", p.dTrimTo);
    else
        std::fprintf(out, " to its end");
    if (p.dFadeIn > 0.0)
        std::fprintf(out, "; fades in over %.3f s", p.dFadeIn);
    if (p.dFadeOut > 0.0)
        std::fprintf(out, "; fades out over %.3f s", p.dFadeOut);
    // A clip whose timeline leaves Volum out is read as 100, so only a volume that differs from
    // that default is mentioned.
    if (p.Volum != 100)
        std::fprintf(out, "; volume %d %%", p.Volum);
    if ((p.Flags & CM_CLIP_WITH_SOUND) != 0)
        std::fprintf(out, "; with its sound");
    std::fprintf(out, "\n");
}

// report.clip indexes track.titles on a title track and track.clips on any other, so the report
// must belong to the very track passed with it. The caller makes sure of that by comparing track
// numbers first.
void PrintClip(std::FILE* out, const ClipReport& report, const CompositionTrack& track)
{
    std::fprintf(out, "  clip %zu: %s  %s\n", report.clip + 1, report.label.c_str(),
                 report.accepted ? "accepted" : "REFUSED");
    if (!report.reason.empty())
        std::fprintf(out, "    refused: %s\n", report.reason.c_str());
    if (track.kind == TrackKind::Title) {
        const CMTitleParams& p = track.titles[report.clip].params;
        std::fprintf(out, "    shown from %.3f s to %.3f s, %g pixels per em\n", p.dStart, p.dEnd, p.dSize);
    } else {
        PrintPlacement(out, track.clips[report.clip].params);
        if (!track.clips[report.clip].keyframes.empty())
            std::fprintf(out, "    %s\n",
                         Count(track.clips[report.clip].keyframes.size(), "keyframe", "keyframes").c_str());
    }
    for (const std::string& note : report.notes)
        std::fprintf(out, "    %s\n", note.c_str());
}

} // namespace

void PrintCompositionInfo(std::FILE* out, const CompositionSection& section, const BuiltComposition& built)
{
    const CMOutputFormat& f = section.format;
    std::fprintf(out, "composition:");
    if (section.hasVideo)
        std::fprintf(out, " %dx%d at %g fps;", f.Width, f.Height, f.FrameRate);
    if (section.hasAudio)
        std::fprintf(out, " %d Hz, %s, mono files at %s;", f.SampleRate, f.Channels == 1 ? "mono" : "stereo",
                     f.MonoLevel == CM_MONO_0DB ? "0 dB" : "-3 dB");
    std::fprintf(out, " %s\n", Count(section.tracks.size(), "track", "tracks").c_str());
    if (section.loudness)
        std::fprintf(out, "  loudness: %g LUFS integrated, true peak below %g dBTP\n", section.loudness->dTarget,
                     section.loudness->dCeiling);
    // Without a created composition there are no lengths to ask for, but the format above and the
    // tracks below are still printed. The divisions rely on LengthOf, which fills in a rate only
    // for a stream the section has.
    if (built.composition) {
        const CompositionLength length =
            LengthOf(built.composition.get(), f, section.hasVideo, section.hasAudio);
        if (section.hasVideo)
            std::fprintf(out, "  video: %lld frames, %.3f s\n", static_cast<long long>(length.frames),
                         length.frames / length.frameRate);
        if (section.hasAudio)
            std::fprintf(out, "  audio: %lld sample frames, %.3f s\n", static_cast<long long>(length.samples),
                         static_cast<double>(length.samples) / length.sampleRate);
    }
    if (!built.problem.empty())
        std::fprintf(out, "  cannot render: %s\n", built.problem.c_str());

    // The cursor is not reset between tracks, so the reports must be in track order. With reports
    // for tracks 0, 0, 1, the first track prints two and stops at the third, where the second
    // track goes on.
    std::size_t at = 0;
    for (std::size_t t = 0; t < section.tracks.size(); ++t) {
        const CompositionTrack& track = section.tracks[t];
        // Titles and media clips are kept in separate vectors, and the track's kind tells which of
        // them was filled.
        const std::size_t clips = track.kind == TrackKind::Title ? track.titles.size() : track.clips.size();
        std::fprintf(out, "track %zu: %s, %s", t + 1, KindName(track.kind), Count(clips, "clip", "clips").c_str());
        if (!track.keyframes.empty())
            std::fprintf(out, ", %s", Count(track.keyframes.size(), "keyframe", "keyframes").c_str());
        // key is an index from 0, so a track ducked under key 0 is shown as ducked under track 1.
        if (track.ducking)
            std::fprintf(out, ", ducked under track %d by %g dB", track.ducking->key + 1,
                         track.ducking->params.dDepth);
        std::fprintf(out, "\n");
        for (; at < built.clips.size() && built.clips[at].track == t; ++at)
            PrintClip(out, built.clips[at], track);
        for (std::size_t i = 0; i < track.transitions.size(); ++i) {
            const Transition& transition = track.transitions[i];
            std::fprintf(out, "  transition %zu: %s from clip %d to clip %d over %.3f s\n", i + 1,
                         TransitionKindName(transition.params.Kind), transition.from + 1, transition.to + 1,
                         transition.params.dDuration);
        }
    }
}

} // namespace render
