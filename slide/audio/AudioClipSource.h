// What an audio clip is made from: the host's path and records, the source's
// description from the decoder manager, and the two spans worked out from
// them. Built once when a source is added; every clip the slide makes for
// that source (again after a seek, for instance) plays from it.
#ifndef QM_AUDIO_AUDIOCLIPSOURCE_H
#define QM_AUDIO_AUDIOCLIPSOURCE_H

#include "WideString.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <cstdint>
#include <memory>

namespace qm {

struct AudioClipSource {
    WidePath Path;
    // The host's record; a negative dStart or dTrimFrom is replaced by 0.
    // Its Type field is what CreateAudioDecoder receives by address, so the
    // record stays where it is for the source's whole life.
    AudioSourceParams Params{};
    AudioOutputFormat Format{};  // the slide's output format
    AudioInfo SourceInfo{};      // the file, as the decoder manager describes it
    AudioInfo Info{};            // the clip's output; all zeros for a refused source
    double OutputLen = 0.0;      // seconds on the timeline
    double OriginalLen = 0.0;    // seconds of the source played, from dTrimFrom
    std::int64_t SourceSamples = 0;
    std::int64_t OutputSamples = 0;
};

// Copies path, params and format, asks the decoder manager for the file's
// description (mode DecMod), logs what it found and works out the spans.
// A source shorter than 0.001 seconds keeps an all-zero Info. Null when the
// copies cannot be allocated.
std::unique_ptr<AudioClipSource> DescribeAudioClipSource(const SDChar16* path, const AudioSourceParams& params,
                                                         const AudioOutputFormat& format) noexcept;

} // namespace qm

#endif // QM_AUDIO_AUDIOCLIPSOURCE_H
