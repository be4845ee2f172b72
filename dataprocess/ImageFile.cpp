/*
 * Turns an image path into one decoded frame. OpenImage opens the file as a one-picture stream;
 * LoadImageFile checks the codec, reads a single packet, decodes it and checks the sides before
 * handing the frame over. The FFmpeg objects sit in smart pointers, so each early return frees
 * what was made so far.
 */
#include "ImageFile.h"

#include "FrameLayout.h"

#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

namespace qm::dp {
namespace {

struct InputCloser {
    void operator()(AVFormatContext* input) const noexcept { avformat_close_input(&input); }
};
struct CodecCloser {
    void operator()(AVCodecContext* codec) const noexcept { avcodec_free_context(&codec); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};

std::unique_ptr<AVFormatContext, InputCloser> OpenImage(const std::string& utf8Path) noexcept
{
    const AVInputFormat* image2 = av_find_input_format("image2");
    if (image2 == nullptr)
        return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "pattern_type", "none", 0);
    AVFormatContext* input = nullptr;
    std::string url;
    try {
        // The explicit prefix keeps a colon in the path from being read as a protocol name. The
        // concatenation may throw, which must not leave a noexcept function, and the dictionary
        // has no owner to free it.
        url = "file:" + utf8Path;
    } catch (const std::bad_alloc&) {
        av_dict_free(&options);
        return nullptr;
    }
    const int opened = avformat_open_input(&input, url.c_str(), image2, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
    // whether or not the open succeeded.
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    return std::unique_ptr<AVFormatContext, InputCloser>(input);
}

} // namespace

void FrameDeleter::operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }

ImageError LoadImageFile(const std::string& utf8Path, FramePtr& image) noexcept
{
    auto input = OpenImage(utf8Path);
    if (!input || input->nb_streams < 1)
        return ImageError::Unreadable;
    const AVCodecParameters* parameters = input->streams[0]->codecpar;
    if (parameters->codec_id != AV_CODEC_ID_PNG && parameters->codec_id != AV_CODEC_ID_MJPEG)
        return ImageError::NotAnImage;

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet)
        return ImageError::NoMemory;
    if (av_read_frame(input.get(), packet.get()) < 0)
        return ImageError::Unreadable;

    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
    // avcodec_alloc_context3 accepts a null decoder, so both results can be tested together here.
    if (decoder == nullptr || !codec)
        return ImageError::NoMemory;
    if (avcodec_parameters_to_context(codec.get(), parameters) < 0)
        return ImageError::NoMemory;
    codec->thread_count = 1;
    // This must be set before the codec is opened. A picture over the pixel limit fails inside
    // libavcodec and is reported as Undecodable; TooLarge comes only from the side check below.
    codec->max_pixels = kMaxImagePixels;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return ImageError::Undecodable;

    FramePtr frame(av_frame_alloc());
    if (!frame)
        return ImageError::NoMemory;
    // The image is one packet; draining the decoder delivers it.
    const int sent = avcodec_send_packet(codec.get(), packet.get());
    // The null packet starts draining, so a decoder that holds frames back gives up its picture.
    // The result of the real packet was kept in sent because this call has a result of its own.
    avcodec_send_packet(codec.get(), nullptr);
    if (sent < 0 || avcodec_receive_frame(codec.get(), frame.get()) < 0)
        return ImageError::Undecodable;
    if (frame->width <= 0 || frame->height <= 0)
        return ImageError::Undecodable;
    if (frame->width > kMaxFrameSide || frame->height > kMaxFrameSide)
        return ImageError::TooLarge;
    // The caller's image is replaced only here, so it stays as it was after an error.
    image = std::move(frame);
    return ImageError::None;
}

} // namespace qm::dp
