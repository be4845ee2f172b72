// --plan: the command lines that render a timeline in parts of about equal
// cost, for a batch scheduler to run, and the join that puts them together.
#ifndef SLIDE_RENDER_PLAN_H
#define SLIDE_RENDER_PLAN_H

#include "Options.h"
#include "Slides.h"
#include "Timeline.h"

#include <cstdio>
#include <string>
#include <vector>

namespace render {

// The clip starts and ends of the video section, in output frames: cuts
// there cost nothing, since no clip is opened by two segments.
std::vector<std::int64_t> ClipBoundaries(const VideoSection& video);

// Text quoted for a POSIX shell (left bare when it needs no quotes).
std::string ShellQuote(const std::string& text);

// Prints options.planParts command lines to out, one a line, each
// rendering one --range into a segment named after options.output
// (show.part01.mkv ...), and the --join of them to stderr unless quiet. A
// timeline without video is cut by seconds. False with error set when the
// timeline has nothing to cut.
bool PrintPlan(std::FILE* out, const Options& options, const Timeline& timeline, Slides& slides, std::string& error);

} // namespace render

#endif
