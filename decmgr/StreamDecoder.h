// A decoder for one stream, set up the one way the manager decodes.
#ifndef QM_DECMGR_STREAMDECODER_H
#define QM_DECMGR_STREAMDECODER_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace decmgr {

// Opens FFmpeg's decoder for the stream (libvpx's for VP9 with alpha, where
// FFmpeg has it) into codec: the stream's time base
// as the packets' (so that the decoder shifts timestamps by the samples it
// trims), frame and slice threads, threads = 1 for the calling thread only
// and 0 for as many as FFmpeg chooses. Returns 0, or the error with codec
// null: AVERROR_DECODER_NOT_FOUND, AVERROR(ENOMEM) or the decoder's own.
int OpenStreamDecoder(const AVStream& stream, int threads, AVCodecContext*& codec) noexcept;

} // namespace decmgr

#endif
