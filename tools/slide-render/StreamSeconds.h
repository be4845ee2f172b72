// How long each stream of the slides lasts, as the slides describe it.
#ifndef SLIDE_RENDER_STREAMSECONDS_H
#define SLIDE_RENDER_STREAMSECONDS_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>

namespace render {

// In seconds; 0 for a null slide.
double AudioSeconds(SDAudioDecoder* audio);
double VideoSeconds(SDVideoDecoder* video);

} // namespace render

#endif
