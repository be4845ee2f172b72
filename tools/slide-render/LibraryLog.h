// What the library's log says about the sources, read by the beginnings of
// its lines that the public header names (SD_LOG_*): the one place where the
// tool depends on the log's texts.
#ifndef SLIDE_RENDER_LIBRARYLOG_H
#define SLIDE_RENDER_LIBRARYLOG_H

#include "LogCapture.h"

#include <string>
#include <vector>

namespace render {

// The lines logged while a source was added, without the record the
// library repeats from the timeline, one entry per line of text (some
// messages hold line breaks of their own): what the library and the
// decoder manager found, on a refusal why.
std::vector<std::string> SourceNotes(const std::vector<LogLine>& lines);

// The same for a source the library refused, also without the lines that
// only describe the source ("AudioClip::Source Audio Info: ..."): what is
// left says why.
std::vector<std::string> RefusalNotes(const std::vector<LogLine>& lines);

// The path of the source a clip could not open when the timeline reached
// it, as the library logged it; empty for any other line.
std::string UnopenedSource(const LogLine& line);

} // namespace render

#endif
