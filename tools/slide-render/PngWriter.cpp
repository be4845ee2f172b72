/*
 * Turns one picture into a PNG file by way of an RGB24 frame and libavcodec's PNG encoder. A
 * decoded picture reaches that frame through a colour conversion, a canvas through a row copy;
 * both then go to the same encoding step, which opens the output only once the whole packet is in
 * memory. FFmpeg objects are held in unique_ptr with matching deleters, so each early return
 * releases what was allocated before it.
 */
#include "PngWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace render {

namespace {

struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Encodes an RGB24 picture as PNG into path.
bool EncodePng(const std::filesystem::path& path, const AVFrame& rgb, std::string& error)
{
    const int w = rgb.width;
    const int h = rgb.height;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    std::unique_ptr<AVCodecContext, CodecFree> encoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!encoder || !packet) {
        error = "libavcodec has no PNG encoder, or memory ran out";
        return false;
    }
    encoder->width = w;
    encoder->height = h;
    encoder->pix_fmt = AV_PIX_FMT_RGB24;
    // A still has no timing, but avcodec_open2 refuses a video encoder without a time base.
    encoder->time_base = AVRational{1, 1};
    // PNG codes each frame on its own, so the one frame sent gives its packet at once and the
    // encoder needs no flush.
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0 || avcodec_send_frame(encoder.get(), &rgb) < 0 ||
        avcodec_receive_packet(encoder.get(), packet.get()) < 0) {
        error = "PNG encoding failed";
        return false;
    }

    // The stream keeps no reason of its own: the failed call's errno.
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packet->data), packet->size);
    // Closing before the test flushes the buffered bytes, so a disk that fills up at the last
    // moment still counts as a failure.
    out.close();
    if (!out) {
        error = "cannot write '" + path.u8string() + "'" + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    return true;
}

} // namespace

bool WritePng(const std::filesystem::path& path, const AVFrame& picture, std::string& error)
{
    const int w = picture.width;
    const int h = picture.height;
    std::unique_ptr<AVFrame, FrameFree> rgb(av_frame_alloc());
    if (!rgb) {
        error = "out of memory";
        return false;
    }
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = w;
    rgb->height = h;
    // Source and target sizes are equal, so only the pixel format changes. The source format is
    // fixed here rather than read from the picture, so the caller must pass YUV420P.
    std::unique_ptr<SwsContext, ScalerFree> scaler(sws_getContext(
        w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    // From the library's BT.601 limited range to full-range RGB.
    if (scaler)
        sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(SWS_CS_ITU601), 0,
                                 sws_getCoefficients(SWS_CS_ITU601), 1, 0, 1 << 16, 1 << 16);
    // av_frame_get_buffer works from the format, width and height set above. sws_scale returns the
    // rows it produced, so zero or less is a failure.
    if (!scaler || av_frame_get_buffer(rgb.get(), 0) < 0 ||
        sws_scale(scaler.get(), picture.data, picture.linesize, 0, h, rgb->data, rgb->linesize) <= 0) {
        error = "cannot convert the picture to RGB";
        return false;
    }

    return EncodePng(path, *rgb, error);
}

bool WritePng(const std::filesystem::path& path, const Canvas& canvas, std::string& error)
{
    std::unique_ptr<AVFrame, FrameFree> rgb(av_frame_alloc());
    if (!rgb) {
        error = "out of memory";
        return false;
    }
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = canvas.Width();
    rgb->height = canvas.Height();
    if (av_frame_get_buffer(rgb.get(), 0) < 0) {
        error = "out of memory";
        return false;
    }
    // The frame's rows may carry alignment padding, so linesize can exceed the canvas stride and
    // one block copy would skew the picture.
    for (int y = 0; y < canvas.Height(); ++y)
        std::memcpy(rgb->data[0] + static_cast<std::ptrdiff_t>(y) * rgb->linesize[0], canvas.Row(y),
                    static_cast<std::size_t>(canvas.Stride()));
    return EncodePng(path, *rgb, error);
}

} // namespace render
