#include "StreamDecoder.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstring>

namespace decmgr {
namespace {

// FFmpeg's own VP9 decoder ignores the alpha that WebM carries beside the
// picture (a track with alpha_mode 1), so the colour stored under
// transparent areas would show; libvpx's decodes it, where FFmpeg was
// built with it.
const AVCodec* DecoderFor(const AVStream& stream) noexcept
{
    if (stream.codecpar->codec_id == AV_CODEC_ID_VP9) {
        const AVDictionaryEntry* mode = av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
        const AVCodec* withAlpha = avcodec_find_decoder_by_name("libvpx-vp9");
        if (mode != nullptr && std::strcmp(mode->value, "1") == 0 && withAlpha != nullptr)
            return withAlpha;
    }
    return avcodec_find_decoder(stream.codecpar->codec_id);
}

// Whether avcodec_open2 takes the size: none stated, or one within
// FFmpeg's limits (which it checks, and logs where it fails).
bool Openable(const AVCodecContext& codec, int width, int height)
{
    return (width == 0 && height == 0)
        || av_image_check_size2(width, height, codec.max_pixels, AV_PIX_FMT_NONE, 0, nullptr) >= 0;
}

// A container may state a picture size no decoder can open with (an MP4
// sample entry of 65535x65535) while the stream's own headers state the
// real one. FFmpeg's video decoders take the size from those headers, so
// such a size is dropped rather than refused, as FFmpeg's tools do once
// probing has read the real size.
void DropImpossibleSize(AVCodecContext& codec)
{
    if (codec.codec_type != AVMEDIA_TYPE_VIDEO
        || (Openable(codec, codec.coded_width, codec.coded_height) && Openable(codec, codec.width, codec.height)))
        return;
    codec.coded_width = codec.coded_height = 0;
    codec.width = codec.height = 0;
}

} // namespace

int OpenStreamDecoder(const AVStream& stream, int threads, AVCodecContext*& codec) noexcept
{
    codec = nullptr;
    const AVCodec* decoder = DecoderFor(stream);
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
        DropImpossibleSize(*codec);
        rc = avcodec_open2(codec, decoder, nullptr);
    }
    if (rc < 0) {
        avcodec_free_context(&codec);
        return rc;
    }
    return 0;
}

} // namespace decmgr
