// A composition section built through the composition library's exports
// (CMCreate, CMAddTrack, CMAddClip, ...), with what happened to every clip.
#ifndef SLIDE_RENDER_COMPOSITIONBUILD_H
#define SLIDE_RENDER_COMPOSITIONBUILD_H

#include "CompositionTimeline.h"
#include "LogCapture.h"
#include "Slides.h"

#include <QM_SlideDecoder/QM_Compose.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace render {

struct CompositionDeleter {
    void operator()(CMComposition* composition) const noexcept { CMDestroy(composition); }
};
using CompositionPtr = std::unique_ptr<CMComposition, CompositionDeleter>;

struct ClipReport {
    std::size_t track = 0;           // places from 0; messages count from 1
    std::size_t clip = 0;
    std::string label;               // the path as written, or a title's text
    bool accepted = false;
    std::string reason;              // a refusal's cause in the user's words, empty when none is known
    std::vector<std::string> notes;  // the log's lines about this clip
};

// "track 2, clip 3 (media/x.mp4)".
std::string ClipName(const ClipReport& clip);

struct BuiltComposition {
    CompositionPtr composition;      // null when it could not be created
    std::vector<ClipReport> clips;   // every clip of every track, in order
    std::vector<std::string> leftOut;   // transitions and ducking left out with skipped clips
    Obstacle obstacle = Obstacle::None;
    std::string problem;             // the first obstacle, empty when there is none
};

// Creates the composition and adds its tracks, clips, transitions,
// keyframes, ducking and loudness target in timeline order. With
// skipRefused, a refused clip is left out (with the transitions it takes
// part in) unless every clip was refused.
BuiltComposition BuildComposition(const CompositionSection& section, LogCapture& log, bool skipRefused);

// The exit code for built.obstacle, having said why on stderr (the refused
// clips listed with the log's reasons).
int ReportCompositionObstacle(const BuiltComposition& built);

// With --skip-refused: what was left out, and why.
void ReportSkippedClips(const BuiltComposition& built);

} // namespace render

#endif
