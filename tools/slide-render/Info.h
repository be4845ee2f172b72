// --info: the timeline as the library sees it.
#ifndef SLIDE_RENDER_INFO_H
#define SLIDE_RENDER_INFO_H

#include "Slides.h"

#include <cstdio>

namespace render {

// Prints the slides' AudioInfo and VideoInfo, every source with what the
// library logged about it (the clip it made, or why it refused it).
void PrintInfo(std::FILE* out, const Slides& slides);

} // namespace render

#endif
