// --info on a composition: its format and length, then every track with its
// clips (accepted or refused, with what the library logged), transitions
// and keyframes, as the composition library took them.
#ifndef SLIDE_RENDER_COMPOSITIONINFO_H
#define SLIDE_RENDER_COMPOSITIONINFO_H

#include "CompositionBuild.h"
#include "CompositionTimeline.h"

#include <cstdio>

namespace render {

void PrintCompositionInfo(std::FILE* out, const CompositionSection& section, const BuiltComposition& built);

} // namespace render

#endif
