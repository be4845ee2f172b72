// The slides a composition reads its media through, held as a host holds
// them: created by the slide library's exports, destroyed by SDVideoDestroy
// or SDAudioDestroy in one place.
#ifndef QM_COMPOSE_SLIDES_H
#define QM_COMPOSE_SLIDES_H

#include "Model.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qm::compose {

struct VideoSlideDestroy {
    void operator()(SDVideoDecoder* slide) const noexcept { SDVideoDestroy(slide); }
};
struct AudioSlideDestroy {
    void operator()(SDAudioDecoder* slide) const noexcept { SDAudioDestroy(slide); }
};
using VideoSlidePtr = std::unique_ptr<SDVideoDecoder, VideoSlideDestroy>;
using AudioSlidePtr = std::unique_ptr<SDAudioDecoder, AudioSlideDestroy>;

VideoSlidePtr CreateVideoSlide(const CMOutputFormat& format) noexcept;
AudioSlidePtr CreateAudioSlide(const CMOutputFormat& format) noexcept;

// The records a clip becomes on a slide: its place and played span, nothing
// else set (audio: its volume).
VideoSourceParams VideoSource(const CMClipParams& params) noexcept;
AudioSourceParams AudioSource(const CMClipParams& params) noexcept;

// The span a clip covers, learnt from a slide that holds it alone: its
// first output frame and its length in frames, or first sample frame and
// length in sample frames. Length is -1 when the slide refuses the file.
struct Span {
    std::int64_t First = 0;
    std::int64_t Length = -1;
};
Span MeasureVideoClip(const CMOutputFormat& format, const char16_t* path, const CMClipParams& params) noexcept;
Span MeasureAudioClip(const CMOutputFormat& format, const char16_t* path, const CMClipParams& params) noexcept;

// The first picture of a file (a still's one picture) as a video slide of
// the output format shows it, copied into pixels (YV12 of the output size,
// header left out). False when the slide refuses the file or shows no such
// picture. May throw std::bad_alloc.
bool ReadFirstPicture(const CMOutputFormat& format, const char16_t* path, std::vector<std::uint8_t>& pixels);

// Whether the file's sound is mono, learnt from an audio slide that takes
// its channels from the file (an output format of 0 channels).
bool IsMono(const char16_t* path, const CMClipParams& params) noexcept;

} // namespace qm::compose

#endif // QM_COMPOSE_SLIDES_H
