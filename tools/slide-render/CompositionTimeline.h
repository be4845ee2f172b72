// The composition section of a timeline: tracks of clips with their
// transitions, keyframes and ducking, as the composition library's records
// (QM_Compose.h) hold them. docs/render.md gives the format.
#ifndef SLIDE_RENDER_COMPOSITIONTIMELINE_H
#define SLIDE_RENDER_COMPOSITIONTIMELINE_H

#include <QM_SlideDecoder/QM_Compose.h>

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace render {

enum class TrackKind { Video, Audio, Title };

// A clip of a file, on a video or an audio track.
struct MediaClip {
    std::string path;                // as written in the timeline
    std::filesystem::path resolved;  // relative paths resolved against the timeline's folder
    CMClipParams params{};
    std::vector<CMKeyframe> keyframes;   // crop (video) or gain (audio), from the clip's start
};

// A text clip, on a title track.
struct TitleClip {
    std::string text;                // UTF-8, lines separated by '\n'
    std::string font;                // as written; empty for the library's default font
    std::filesystem::path resolvedFont;
    CMTitleParams params{};
};

struct Transition {
    int from = 0;                    // clip indices on the track, from 0
    int to = 0;
    CMTransitionParams params{};     // Kind CM_TRANSITION_LUMA: a luma wipe, with luma below
    CMLumaWipeParams luma{};
    std::string matteFile;           // as written; empty for a built-in matte
    std::filesystem::path resolvedMatte;
};

struct Ducking {
    int key = 0;                     // the index, in tracks, of the audio track it ducks under
    CMDucking params{};
};

struct CompositionTrack {
    TrackKind kind = TrackKind::Video;
    std::vector<MediaClip> clips;    // video and audio tracks
    std::vector<TitleClip> titles;   // title tracks
    std::vector<Transition> transitions;
    std::vector<CMKeyframe> keyframes;   // opacity and rect (video, title) or gain (audio), on the timeline
    std::optional<Ducking> ducking;
};

struct CompositionSection {
    // Width, Height and FrameRate hold placeholders when hasVideo is false,
    // SampleRate and Channels when hasAudio is: the library takes every
    // field, and the output then has no such stream.
    CMOutputFormat format{};
    bool hasVideo = false;           // a video or title track
    bool hasAudio = false;           // an audio track or a clip with its sound
    std::optional<CMLoudness> loudness;
    std::vector<CompositionTrack> tracks;
};

// Reads the composition section. Throws SchemaError (TimelineFields.h)
// naming the field that does not fit.
CompositionSection ReadComposition(const nlohmann::json& section, const std::filesystem::path& baseDir);

// "track 2, clip 3 (media/x.mp4)": a clip as messages name it, its track
// and place counted from 1.
std::string ClipName(std::size_t track, std::size_t clip, const std::string& path);

} // namespace render

#endif
