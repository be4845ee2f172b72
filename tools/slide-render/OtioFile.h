// OpenTimelineIO files as slide-render's timelines: an input .otio is read
// into a timeline of the tool's own (OtioReader), an output .otio written
// from one (OtioWriter), the media asked about through the decoder manager.
#ifndef SLIDE_RENDER_OTIOFILE_H
#define SLIDE_RENDER_OTIOFILE_H

#include "Options.h"
#include "OtioReader.h"
#include "Timeline.h"

#include <filesystem>
#include <optional>
#include <string>

namespace render {

// A name ending in .otio (in any case).
bool IsOtioFile(const std::filesystem::path& path);

// Media lengths and picture sizes as the decoder manager describes the
// files (what the library will deliver).
OtioMedia LibraryMedia();

// Parses the text of an .otio file into timeline, as ParseTimeline does a
// timeline's; relative target_urls are taken from baseDir. What the
// conversion leaves out is printed on stderr, one line each.
bool ParseOtioTimeline(const std::string& text, const std::filesystem::path& baseDir, const std::string& displayName,
                       Timeline& timeline, std::string& error);

// Gives an .otio timeline's video the size --size asks for.
void ApplyOtioSize(const PictureSize& size, Timeline& timeline);

// Writes the timeline file (.json or .otio, which the timeline reader has
// accepted) as OpenTimelineIO into output, replacing it only once written,
// with the size --size asks for, if any. Returns an exit code, having said
// why on stderr when it is not 0.
int WriteOtioTimeline(const std::filesystem::path& timelineFile, const std::filesystem::path& output,
                      const std::optional<PictureSize>& size);

} // namespace render

#endif
