// Reads an OpenTimelineIO timeline (.otio, the JSON that editors export) as
// a timeline of slide-render's own: a composition section of tracks, clips
// and transitions, which the timeline reader then takes like any other
// (docs/render.md, "OpenTimelineIO").
#ifndef SLIDE_RENDER_OTIOREADER_H
#define SLIDE_RENDER_OTIOREADER_H

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace render {

// What the conversions ask of a media file that the timeline does not say.
struct OtioMedia {
    // The length in seconds of a file's video (video true) or sound; false
    // when it has none to learn.
    std::function<bool(const std::filesystem::path& file, bool video, double& seconds)> length;
    // The size of the pictures the library delivers from a video file.
    std::function<bool(const std::filesystem::path& file, int& width, int& height)> size;
};

// Used where the timeline and its media say nothing of their own.
constexpr int kOtioDefaultWidth = 1920;
constexpr int kOtioDefaultHeight = 1080;
constexpr double kOtioDefaultFrameRate = 25.0;
constexpr int kOtioDefaultSampleRate = 48000;
constexpr int kOtioDefaultChannels = 2;

struct OtioReading {
    nlohmann::json document;             // the timeline, in slide-render's format
    std::vector<std::string> warnings;   // what was left out, as an editor would expect
};

// Converts the parsed .otio document; relative target_urls are taken from
// otioDir. False with error naming the item (its kind, its name and its
// track) that the composition cannot show as the edit says.
bool ReadOtio(const nlohmann::json& otio, const std::filesystem::path& otioDir, const OtioMedia& media,
              OtioReading& reading, std::string& error);

} // namespace render

#endif
