// What the tool says about the sources it could not use: refused when they
// were added, or gone when the render reached them.
#ifndef SLIDE_RENDER_REFUSALS_H
#define SLIDE_RENDER_REFUSALS_H

#include "LogCapture.h"
#include "Slides.h"

#include <string>
#include <vector>

namespace render {

// Lists the refused sources on stderr with the log's reasons. Video clips
// refused for having no frame share one reason, given once.
void ListRefused(const Slides& slides);

// Says why the slides cannot be rendered, lists the refused sources, and
// returns the exit code for slides.obstacle.
int ReportObstacle(const Slides& slides);

// With --skip-refused: what was left out, and why (even with --quiet: the
// output lacks what the timeline asked for).
void ReportSkipped(const Slides& slides);

// The sources a clip could not open when the render reached them (gone or
// unreadable since they were added), from the log's lines of the render:
// each described as its section, index and path in the timeline.
std::vector<std::string> VanishedSources(const Slides& slides, const std::vector<LogLine>& lines);

// Says which sources vanished: with skipRefused that the output was made
// without them (true: keep it), else that the render failed (false).
bool ReportVanished(const std::vector<std::string>& vanished, bool skipRefused);

} // namespace render

#endif
