/*
 * Sorts captured log messages by how they begin, and turns those that explain something about a
 * source into single-line notes. SourceNotes and RefusalNotes share one path of filtering and
 * splitting, the latter dropping more; UnopenedSource instead cuts a path out of a single message.
 * Nothing is kept between calls.
 */
#include "LibraryLog.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

namespace render {

namespace {

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool IsSourceRecord(const std::string& text)
{
    return StartsWith(text, SD_LOG_AUDIO_SOURCE_RECORD) || StartsWith(text, SD_LOG_VIDEO_SOURCE_RECORD);
}

// The clips' descriptions of their source, which the header does not name:
// on a refusal they describe a record the library zeroed.
bool DescribesSource(const std::string& text)
{
    return StartsWith(text, "AudioClip::Source Audio Info:") || StartsWith(text, "VideoClip::Source Video Info:");
}

// Splits one message, so "a\r\n\r\nb" gives the two notes "a" and "b": carriage returns and empty
// lines leave nothing behind.
void AppendLines(const std::string& text, std::vector<std::string>& notes)
{
    std::string current;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            if (!current.empty())
                notes.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        notes.push_back(current);
}

} // namespace

std::vector<std::string> SourceNotes(const std::vector<LogLine>& lines)
{
    std::vector<std::string> notes;
    // The test sees the whole message, so a record of several lines is dropped with all of them.
    for (const LogLine& line : lines)
        if (!IsSourceRecord(line.text))
            AppendLines(line.text, notes);
    return notes;
}

std::vector<std::string> RefusalNotes(const std::vector<LogLine>& lines)
{
    std::vector<std::string> notes;
    for (const LogLine& line : lines)
        if (!IsSourceRecord(line.text) && !DescribesSource(line.text))
            AppendLines(line.text, notes);
    return notes;
}

std::string UnopenedSource(const LogLine& line)
{
    for (const char* prefix : {SD_LOG_AUDIO_CLIP_UNOPENED, SD_LOG_VIDEO_CLIP_UNOPENED}) {
        if (!StartsWith(line.text, prefix))
            continue;
        const std::size_t from = std::char_traits<char>::length(prefix);
        // The last bracket closes the path, so one inside a name such as a[1].mp4 stays part of
        // it.
        const std::size_t end = line.text.rfind(']');
        return end != std::string::npos && end >= from ? line.text.substr(from, end - from) : std::string();
    }
    return {};
}

} // namespace render
