// What delivers a clip's frames, from the bottom up: its decoder, the
// processing object or the processing lanes over it, and the read-ahead
// over those; `reader` is the top one, which the clip reads. The clip
// builds the chain; the chain keeps the order in which its parts are
// switched and released. One thread at a time.
#ifndef QM_VIDEO_READERCHAIN_H
#define QM_VIDEO_READERCHAIN_H

#include "video/ProcessingLanes.h"
#include "video/ReadAhead.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdint>
#include <memory>

namespace qm {

// A decoder of the decoder manager and a processing object of the
// processing library each go back through their own library, after Close.
struct VideoDecoderCloser {
    void operator()(VideoDecoder* decoder) const noexcept;
};
struct VideoProcessorCloser {
    void operator()(VideoDecoder* processor) const noexcept;
};
using VideoDecoderPtr = std::unique_ptr<VideoDecoder, VideoDecoderCloser>;
using VideoProcessorPtr = std::unique_ptr<VideoDecoder, VideoProcessorCloser>;

struct ReaderChain {
    // Each part wraps the one declared before it, so it is declared after
    // it and goes back first.
    VideoDecoderPtr decoder;
    VideoProcessorPtr processor;
    // In place of processor, where the clip reads ahead and there are
    // cores for them.
    std::unique_ptr<ProcessingLanes> lanes;
    std::unique_ptr<ReadAhead> readAhead;
    VideoDecoder* reader = nullptr; // readAhead, lanes, processor or decoder; null when none delivers

    // Puts a read-ahead `depth` frames deep (0: none) on top, where the
    // reader may be driven from its worker.
    void ReadAheadBy(std::int32_t depth) noexcept;
    // Reads ahead `depth` frames from now on (0: off). The lanes are
    // switched while the read-ahead's worker is out of them: on before it
    // starts, off once it has stopped.
    void SetDepth(std::int32_t depth) noexcept;
    // Top first, each part after what wraps it.
    void Release() noexcept;
    // Releases the decoder and what processes its frames, keeping the
    // read-ahead and the frames it read, once it has let go of them
    // (ReadAhead::LetGoOfReader): FFmpeg's threads, their pictures and the
    // demuxer go back while the last frames are still shown.
    void ReleaseUnderReadAhead() noexcept;
};

} // namespace qm

#endif // QM_VIDEO_READERCHAIN_H
