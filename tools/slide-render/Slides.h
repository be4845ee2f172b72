// The two slides of a timeline, built through the library's exported
// functions, with what happened to every source.
#ifndef SLIDE_RENDER_SLIDES_H
#define SLIDE_RENDER_SLIDES_H

#include "LogCapture.h"
#include "Timeline.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace render {

// Destroys a slide of either kind through SDAudioDestroy (which is also
// SDVideoDestroy).
struct SlideDeleter {
    void operator()(void* handle) const noexcept { SDAudioDestroy(handle); }
};
using AudioSlidePtr = std::unique_ptr<SDAudioDecoder, SlideDeleter>;
using VideoSlidePtr = std::unique_ptr<SDVideoDecoder, SlideDeleter>;

struct SourceReport {
    const char* section = "";        // "audio" or "video"
    std::size_t index = 0;           // place in the section's source list
    std::string path;                // as written in the timeline
    std::filesystem::path resolved;  // the file read
    bool accepted = false;
    double stillSeconds = 0.0;       // a still given the timeline's default length, else 0
    bool noFrame = false;            // a video clip refused for a span that rounds to no output frame
    std::string reason;              // a refusal's cause in the user's words, empty when none is known
    std::vector<std::string> notes;  // the log's lines about this source
};

// How messages name a source: "video source 3 (media/sd.mpg)", counted
// from 1 in its section, with the path as the timeline writes it.
std::string SourceName(const char* section, std::size_t index, const std::string& path);
std::string SourceName(const SourceReport& source);

enum class Obstacle {
    None,
    Library,    // a slide could not be created
    Source,     // a source was refused, or the overlay image cannot be read
    Timeline,   // the output format is incomplete even with the sources
};

struct Slides {
    AudioSlidePtr audio;             // null when the timeline has no audio section
    VideoSlidePtr video;             // null when the timeline has no video section
    std::vector<SourceReport> sources;
    Obstacle obstacle = Obstacle::None;
    std::string problem;             // why the slides cannot be rendered, empty when they can
};

// Creates the slides and adds every source in timeline order. Slides.problem
// names the first obstacle: a slide that could not be created, a refused
// source, an overlay image that cannot be read, an output format the
// sources left incomplete. With skipRefused, a refused source is left out
// of its slide (reported, not an obstacle) unless the library refused every
// source of its section.
Slides BuildSlides(const Timeline& timeline, LogCapture& log, bool skipRefused = false);

} // namespace render

#endif
