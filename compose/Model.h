// The composition as the host built it: tracks of clips, with their spans
// in output units (frames on a video track, sample frames on an audio
// track), and the transitions between two clips of a track.
#ifndef QM_COMPOSE_MODEL_H
#define QM_COMPOSE_MODEL_H

#include "Keyframes.h"
#include "TitleText.h"

#include <QM_SlideDecoder/QM_Compose.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::compose {

struct Clip {
    std::u16string Path;
    CMClipParams Params{};
    // The span the clip covers: [First, First + Length).
    std::int64_t First = 0;
    std::int64_t Length = 0;
    std::int64_t FadeIn = 0;  // units at the start that rise from black or silence
    std::int64_t FadeOut = 0; // units at the end that fall to black or silence
    int In = -1;   // the transition into this clip, or -1
    int Out = -1;  // the transition out of it, or -1
    int Lane = -1; // the slide of its track that holds it
    // Its file's sound is mono and heard at -3 dB on each channel of stereo.
    bool MonoAtMinus3 = false;
    // A video clip with its file's sound: the sound's span in sample frames.
    bool WithSound = false;
    std::int64_t SoundFirst = 0;
    std::int64_t SoundLength = 0;
    // Keyframed from the clip's first unit: the part of its picture shown
    // (output pixels) and its gain.
    Curve Crop;
    Curve Gain;

    std::int64_t End() const noexcept { return First + Length; }
};

// A title clip: its text in a font, shown over its span in frames.
struct TitleClip {
    std::u16string Text;
    std::shared_ptr<TitleFont> Font; // shared by the titles of one font file
    CMTitleParams Params{};
    std::int64_t First = 0;
    std::int64_t Length = 0;
    std::int64_t FadeIn = 0;  // frames at the start that rise from transparent
    std::int64_t FadeOut = 0; // frames at the end that fall to transparent

    std::int64_t End() const noexcept { return First + Length; }
};

struct Transition {
    int Kind = 0;
    std::uint32_t Colour = 0;
    int From = -1;
    int To = -1;
    // It covers [clips[To].First, clips[To].First + Length).
    std::int64_t Length = 0;
    double Seconds = 0.0; // as the host gave it
    // A luma wipe's softness, and its matte: an index into the
    // composition's mattes.
    double Softness = 0.0;
    int Matte = -1;
};

// Where a luma wipe's matte comes from: a built-in one (Path empty) or a
// picture file. Wipes with the same source share one matte.
struct MatteSource {
    int Kind = 0; // CM_MATTE_*, for a built-in matte
    bool Invert = false;
    std::u16string Path;

    bool operator==(const MatteSource& other) const noexcept
    {
        return Kind == other.Kind && Invert == other.Invert && Path == other.Path;
    }
};

struct Track {
    int Kind = 0;
    // An audio track made at fixing from a video track's clips with sound,
    // not one the host added.
    bool Sound = false;
    std::vector<Clip> Clips;
    std::vector<TitleClip> Titles; // a title track's clips
    std::vector<Transition> Transitions;
    int Lanes = 0;
    // Keyframed on the timeline's units: a video or title track's opacity and
    // rectangle (output pixels), an audio track's gain.
    Curve Opacity;
    Curve Placement;
    Curve Gain;
    // An audio track lowered while track DuckKey has signal, or -1.
    int DuckKey = -1;
    CMDucking Ducking{};
};

} // namespace qm::compose

#endif // QM_COMPOSE_MODEL_H
