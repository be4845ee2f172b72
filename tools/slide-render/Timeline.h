// The timeline file: a JSON description of an audio slide and a video
// slide, their output formats and their sources, or of a composition of
// tracks (docs/render.md gives the format). Loading turns it into the
// libraries' own records.
#ifndef SLIDE_RENDER_TIMELINE_H
#define SLIDE_RENDER_TIMELINE_H

#include "CompositionTimeline.h"
#include "Encoding.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace render {

struct AudioSource {
    std::string path;                // as written in the timeline
    std::filesystem::path resolved;  // relative paths resolved against the timeline's folder
    AudioSourceParams params{};
};

struct VideoSource {
    std::string path;
    std::filesystem::path resolved;
    VideoSourceParams params{};
};

struct AudioSection {
    AudioOutputFormat format{};
    std::vector<AudioSource> sources;
};

// A still image's length when its source gives neither dEnd nor dTrimTo.
constexpr double kDefaultStillSeconds = 5.0;

struct VideoSection {
    VideoOutputFormat format{};      // OverlayData holds the resolved overlay path, UTF-16
    double stillSeconds = kDefaultStillSeconds; // "StillSeconds"
    std::filesystem::path overlay;   // empty when the timeline names no overlay image
    std::vector<VideoSource> sources;
};

struct Timeline {
    std::optional<AudioSection> audio;
    std::optional<VideoSection> video;
    std::optional<CompositionSection> composition;   // never with audio or video
    EncodeSettings output;           // the Output section: encoder settings for container outputs
};

// Line and column (both from 1, the column in characters) of a byte offset
// into text.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};
TextPosition PositionOfOffset(const std::string& text, std::size_t offset);

// Builds a timeline from a parsed document: a timeline file's, or one
// converted from another format. Relative paths are taken from baseDir. On
// failure returns false and sets error to a message that starts with the
// field's place in the document ("composition.tracks[0].clips[1].dStart: ").
bool TimelineFromDocument(const nlohmann::json& document, const std::filesystem::path& baseDir, Timeline& timeline,
                          std::string& error);

// Parses a timeline from text; relative paths are taken from baseDir. On
// failure returns false and sets error to a message that starts with
// displayName and, for a syntax error, the line and column.
bool ParseTimeline(const std::string& text, const std::filesystem::path& baseDir,
                   const std::string& displayName, Timeline& timeline, std::string& error);

// Reads and parses the timeline file.
bool LoadTimeline(const std::filesystem::path& file, Timeline& timeline, std::string& error);

} // namespace render

#endif
