// Writes a timeline of slide-render's own as OpenTimelineIO (.otio): its
// composition's tracks, or its audio and video sections as one track each,
// with what OpenTimelineIO has no field for kept in the items' metadata,
// so that reading the file back gives the same timeline (docs/render.md,
// "OpenTimelineIO").
#ifndef SLIDE_RENDER_OTIOWRITER_H
#define SLIDE_RENDER_OTIOWRITER_H

#include "OtioReader.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace render {

// Converts document, a timeline that the timeline reader accepted, whose
// relative paths are taken from timelineDir; name is the timeline's name.
// False with error when a clip's place cannot be written (a clip without
// an end whose media has no length, a transition whose clips another clip
// separates).
bool WriteOtio(const nlohmann::json& document, const std::filesystem::path& timelineDir, const OtioMedia& media,
               const std::string& name, nlohmann::json& otio, std::string& error);

} // namespace render

#endif
