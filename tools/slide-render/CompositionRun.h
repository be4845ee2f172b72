// Running slide-render on a timeline that holds a composition: building it
// through the composition library, then rendering, showing a frame of it or
// describing it (--info).
#ifndef SLIDE_RENDER_COMPOSITIONRUN_H
#define SLIDE_RENDER_COMPOSITIONRUN_H

#include "Encoding.h"
#include "Options.h"
#include "RunSupport.h"
#include "Timeline.h"

namespace render {

// The run of options on timeline.composition, once the timeline's bounds
// and the output's settings were checked; returns the exit code. --sheet,
// --play and --plan are refused (exit 2).
int RunComposition(const Options& options, const Timeline& timeline, const OutputFormat& format,
                   const Encoding& encoding);

} // namespace render

#endif
