// How long each stream of the slides lasts, as the slides describe it.
#ifndef SLIDE_RENDER_STREAMSECONDS_H
#define SLIDE_RENDER_STREAMSECONDS_H

#include "Segment.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <string>

namespace render {

// In seconds; 0 for a null slide.
double AudioSeconds(SDAudioDecoder* audio);
double VideoSeconds(SDVideoDecoder* video);

// The span of request on the slides given (either may be null), as
// ResolveSpan makes it from their lengths and rates.
bool SpanOfSlides(const RangeRequest& request, SDAudioDecoder* audio, SDVideoDecoder* video, Span& span,
                  std::string& error);

// How long span lasts: the longer of its video and its audio.
double SpanSeconds(const Span& span, SDAudioDecoder* audio, SDVideoDecoder* video);

} // namespace render

#endif
