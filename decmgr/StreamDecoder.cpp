#include "StreamDecoder.h"

namespace decmgr {

int OpenStreamDecoder(const AVStream& stream, int threads, AVCodecContext*& codec) noexcept
{
    codec = nullptr;
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (decoder == nullptr)
        return AVERROR_DECODER_NOT_FOUND;
    codec = avcodec_alloc_context3(decoder);
    if (codec == nullptr)
        return AVERROR(ENOMEM);
    int rc = avcodec_parameters_to_context(codec, stream.codecpar);
    if (rc >= 0) {
        codec->pkt_timebase = stream.time_base;
        codec->thread_count = threads;
        codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        rc = avcodec_open2(codec, decoder, nullptr);
    }
    if (rc < 0) {
        avcodec_free_context(&codec);
        return rc;
    }
    return 0;
}

} // namespace decmgr
