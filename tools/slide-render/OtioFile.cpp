/*
 * Moves timelines between OpenTimelineIO text and the tool's own form. Reading parses the text,
 * lets ReadOtio build a composition document, and passes that to TimelineFromDocument. Writing
 * loads the timeline file from disk again, brings it to the same document form and hands it to
 * WriteOtio. Both directions share ConvertOtio and the media queries of LibraryMedia, and nothing
 * is kept between calls.
 */
#include "OtioFile.h"

#include "LogCapture.h"
#include "Options.h"
#include "OtioWriter.h"
#include "OutputFile.h"
#include "Utf.h"

#include <QM_SlideDecoder/QM_DecMgr.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace render {

namespace {

using nlohmann::json;

// An empty file counts as read, with empty text: inserting no characters sets the fail bit of the
// string stream, not of the file stream tested at the end.
bool ReadText(const std::filesystem::path& file, std::string& text)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    if (in)
        content << in.rdbuf();
    text = content.str();
    return in && !in.bad();
}

// Hands the code back so that a caller can report and return in one statement.
int Complain(int code, const std::string& message)
{
    std::fprintf(stderr, "slide-render: %s\n", message.c_str());
    return code;
}

// The converted timeline's own errors name its fields, which the .otio
// file does not have: they are told as the conversion's.
std::string ConvertedName(const std::string& displayName)
{
    return displayName + " (read as a composition)";
}

// The warnings are said by the reading that precedes every use of a
// timeline, not again by writing it.
bool ConvertOtio(const std::string& text, const std::filesystem::path& baseDir, const std::string& displayName,
                 bool sayWarnings, json& document, std::string& error)
{
    // With exceptions turned off, malformed text comes back as a discarded value. Comments in the
    // JSON are refused here, unlike in a .json timeline.
    const json otio = json::parse(text, nullptr, false);
    if (otio.is_discarded()) {
        error = displayName + ": not an OpenTimelineIO file: it is not valid JSON";
        return false;
    }
    OtioReading reading;
    if (!ReadOtio(otio, baseDir, LibraryMedia(), reading, error)) {
        error = displayName + ": " + error;
        return false;
    }
    // The conditional yields a temporary vector, which the range-for keeps alive for the whole
    // loop.
    for (const std::string& warning : sayWarnings ? reading.warnings : std::vector<std::string>{})
        std::fprintf(stderr, "slide-render: %s: %s\n", displayName.c_str(), warning.c_str());
    document = std::move(reading.document);
    return true;
}

} // namespace

bool IsOtioFile(const std::filesystem::path& path)
{
    return LowerExtension(path) == ".otio";
}

// The callbacks capture nothing, so the returned object may outlive this call.
OtioMedia LibraryMedia()
{
    OtioMedia media;
    // The descriptions' log lines are no part of reading a timeline.
    media.length = [](const std::filesystem::path& file, bool video, double& seconds) {
        LogCapture quiet(false);
        const std::u16string wide = Utf8ToUtf16(file.u8string());
        if (video) {
            // The negated comparison refuses a NaN rate as well as zero, which keeps the division
            // below sound: 300 frames at 25 per second give 12 s.
            VideoInfo info{};
            if (GetVideoFileInfo(wide.c_str(), &info, 0) != 0 || (info.CapsFlag & SD_CAPS_NO_LENGTH) != 0 ||
                !(info.FrameRate > 0.0))
                return false;
            seconds = info.TotalFrames / info.FrameRate;
            return true;
        }
        AudioInfo info{};
        if (GetAudioFileInfo(wide.c_str(), &info, 0) != 0 || (info.CapsFlag & SD_CAPS_NO_LENGTH) != 0)
            return false;
        seconds = info.Duration;
        return true;
    };
    media.size = [](const std::filesystem::path& file, int& width, int& height) {
        LogCapture quiet(false);
        const std::u16string wide = Utf8ToUtf16(file.u8string());
        VideoInfo info{};
        // Width and height are assigned only once both are known to be positive.
        if (GetVideoFileInfo(wide.c_str(), &info, 0) != 0 || info.Width <= 0 || info.Height <= 0)
            return false;
        width = info.Width;
        height = info.Height;
        return true;
    };
    return media;
}

bool ParseOtioTimeline(const std::string& text, const std::filesystem::path& baseDir, const std::string& displayName,
                       Timeline& timeline, std::string& error)
{
    json document;
    if (!ConvertOtio(text, baseDir, displayName, true, document, error))
        return false;
    // An error from here on is about the converted document, so it gets the other name;
    // ConvertOtio has already put the plain one into its own errors.
    if (TimelineFromDocument(document, baseDir, timeline, error))
        return true;
    error = ConvertedName(displayName) + ": " + error;
    return false;
}

void ApplyOtioSize(const PictureSize& size, Timeline& timeline)
{
    // A composition without video keeps its format as it is.
    if (timeline.composition && timeline.composition->hasVideo) {
        timeline.composition->format.Width = size.width;
        timeline.composition->format.Height = size.height;
    }
    if (timeline.video) {
        timeline.video->format.Width = size.width;
        timeline.video->format.Height = size.height;
    }
}

// Failures up to the conversion return kExitTimeline, those from opening the output onwards
// kExitOutput.
int WriteOtioTimeline(const std::filesystem::path& timelineFile, const std::filesystem::path& output,
                      const std::optional<PictureSize>& size)
{
    // Media URLs are absolute, so the folder they are taken from is made
    // absolute too: a timeline named without its folder is in the current one.
    std::error_code failed;
    const std::filesystem::path baseDir = std::filesystem::absolute(
        timelineFile.has_parent_path() ? timelineFile.parent_path() : std::filesystem::path("."), failed);
    std::string text;
    std::string error;
    if (failed)
        return Complain(kExitTimeline, timelineFile.u8string() + ": cannot find the timeline's folder (" +
                                           failed.message() + ")");
    if (!ReadText(timelineFile, text))
        return Complain(kExitTimeline, timelineFile.u8string() + ": cannot read the timeline file");
    json document;
    if (IsOtioFile(timelineFile)) {
        if (!ConvertOtio(text, baseDir, timelineFile.u8string(), false, document, error))
            return Complain(kExitTimeline, error);
    } else {
        // Already read as a timeline: the text is valid, comments and all.
        document = json::parse(text, nullptr, true, true);
    }
    // Only a section that already has a Width is resized, so one without a picture gains no size.
    for (const char* section : {"composition", "video"})
        if (size && document.contains(section) && document[section].contains("Width")) {
            document[section]["Width"] = size->width;
            document[section]["Height"] = size->height;
        }
    // Converted in full before the output is opened, so a timeline that cannot be converted leaves
    // the output alone.
    json otio;
    if (!WriteOtio(document, baseDir, LibraryMedia(), timelineFile.stem().u8string(), otio, error))
        return Complain(kExitTimeline, timelineFile.u8string() + ": " + error);

    OutputFile file;
    if (!file.Open(output, error))
        return Complain(kExitOutput, output.u8string() + ": " + error);
    {
        // The inner scope closes the stream before Commit is called.
        std::ofstream out(file.WritePath(), std::ios::binary | std::ios::trunc);
        out << otio.dump(4) << "\n";
        // Flushing first brings a late write error, such as a full disk, into the stream state
        // tested next.
        out.flush();
        if (!out)
            return Complain(kExitOutput, output.u8string() + ": writing the OpenTimelineIO file failed");
    }
    if (!file.Commit(error))
        return Complain(kExitOutput, output.u8string() + ": " + file.Explain(error));
    return kExitOk;
}

} // namespace render
