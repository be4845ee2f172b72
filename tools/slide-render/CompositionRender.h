// Pulling a composition's frames (CMReadVideoFrame) and mixed samples
// (CMReadAudio) into an output file, as Render.h does for slides.
#ifndef SLIDE_RENDER_COMPOSITIONRENDER_H
#define SLIDE_RENDER_COMPOSITIONRENDER_H

#include "MediaWriter.h"
#include "Progress.h"
#include "Render.h"
#include "Segment.h"

#include <QM_SlideDecoder/QM_Compose.h>

#include <filesystem>
#include <functional>
#include <string>

namespace render {

// How a composition's streams last, in frames and sample frames; a stream
// the composition does not have counts none.
struct CompositionLength {
    std::int64_t frames = 0;
    double frameRate = 0.0;
    std::int64_t samples = 0;
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;

    double Seconds() const;
};
CompositionLength LengthOf(CMComposition* composition, const CMOutputFormat& format, bool video, bool audio);

// Renders the composition into writer: with video, frames 0 to
// TotalFrames - 1 (each step the next frame, which the composition steps
// to); with audio, blocks of sample frames to its end. With a span, only
// its frames and samples: a composition seeks exactly. False on failure,
// with error set; a read the library refused says so in error.
bool RenderComposition(CMComposition* composition, const CompositionLength& length, bool video, bool audio,
                       MediaWriter& writer, Progress& progress, const Span* span, const std::function<bool()>& goOn,
                       RenderStats& stats, std::string& error);

// Frame `frame` written as a PNG picture of the output size.
bool RenderCompositionStill(CMComposition* composition, const CMOutputFormat& format, std::int32_t frame,
                            const std::filesystem::path& path, std::string& error);

} // namespace render

#endif
