// What the tool says about the sources it could not use: refused when they
// were added, or gone when the render reached them.
#ifndef SLIDE_RENDER_REFUSALS_H
#define SLIDE_RENDER_REFUSALS_H

#include "LogCapture.h"
#include "Slides.h"

#include <string>
#include <vector>

namespace render {

// The exit code for an obstacle.
int ExitFor(Obstacle obstacle);

// Lists the refused sources on stderr with the log's reasons. Video clips
// refused for having no frame share one reason, given once.
void ListRefused(const Slides& slides);

// Says why the slides cannot be rendered, lists the refused sources, and
// returns the exit code for slides.obstacle.
int ReportObstacle(const Slides& slides);

// With --skip-refused: what was left out, and why (even with --quiet: the
// output lacks what the timeline asked for).
void ReportSkipped(const Slides& slides);

// Watches the log, while the slides are read, for the sources a clip could
// not open when the reading reached them (gone or unreadable since they
// were added).
class VanishWatch {
public:
    // The log's lines from now on are the reading's.
    VanishWatch(const Slides& slides, LogCapture& log);

    // Reads the log's new lines; true while no source vanished.
    bool NoneVanished();

    // Says which sources vanished, if any: with skipRefused that the output
    // was made without them (true: keep it), else that the render failed
    // (false).
    bool Keep(bool skipRefused);

private:
    const Slides& slides_;
    LogCapture& log_;
    std::vector<std::string> vanished_;   // each as its section, index and path in the timeline
};

} // namespace render

#endif
