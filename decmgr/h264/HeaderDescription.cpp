/*
 * Tries the cheapest evidence first: the container header, then the stream's packets, then the
 * first frame from the parameter sets, and a decoder only if those do not give it. The format is
 * untouched until the header check passes; after that streams are discarded and packets consumed,
 * so a later failure asks for a fresh open. The frame is handed to the description only on success
 * and is freed here otherwise.
 */
#include "HeaderDescription.h"

#include "FirstPicture.h"
#include "ParameterSets.h"
#include "StreamDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace decmgr::h264 {
namespace {

// The frame size the header states, which probing would have checked
// against the decoder's, and no interlacing (the deinterlacer's choice).
bool AsHeaderSays(const AVCodecParameters& header, const AVFrame& frame)
{
    return frame.width == header.width && frame.height == header.height && !frame.interlaced_frame;
}

// The first picture decoded alone, the decoder drained.
bool DecodeAlone(const AVStream& stream, int threads, AVPacket* packet, AVFrame* frame)
{
    AVCodecContext* codec = nullptr;
    int rc = OpenStreamDecoder(stream, threads, codec);
    if (rc >= 0)
        rc = avcodec_send_packet(codec, packet);
    // The null packet starts draining, so the decoder gives out a picture it would otherwise hold
    // back for reordering or frame threading; without it the receive below could answer EAGAIN.
    if (rc >= 0)
        rc = avcodec_send_packet(codec, nullptr);
    if (rc >= 0)
        rc = avcodec_receive_frame(codec, frame);
    avcodec_free_context(&codec);
    return rc >= 0;
}

// The first frame from the parameter sets or, failing that, decoded.
bool DescribeFirstPicture(const AVStream& stream, int threads, AVPacket* packet, AVFrame*& frame)
{
    const AVCodecParameters& header = *stream.codecpar;
    frame = av_frame_alloc();
    if (frame != nullptr && FirstFrameFromParameterSets(header, *packet, *frame) && AsHeaderSays(header, *frame))
        return true;
    // The failed attempt may have left properties in the frame, so decoding gets a new one. When
    // this returns false the frame may still be allocated, and DescribeFromHeader frees it.
    av_frame_free(&frame);
    frame = av_frame_alloc();
    return frame != nullptr && DecodeAlone(stream, threads, packet, frame) && AsHeaderSays(header, *frame);
}

} // namespace

HeaderAnswer DescribeFromHeader(AVFormatContext& format, int threads, HeaderDescription& description) noexcept
{
    const int stream = HeaderDescribedStream(format);
    if (stream < 0)
        return HeaderAnswer::kProbeInstead;
    for (unsigned i = 0; i < format.nb_streams; ++i)
        if (static_cast<int>(i) != stream)
            format.streams[i]->discard = AVDISCARD_ALL;
    AVPacket* packet = av_packet_alloc();
    AVFrame* first = nullptr;
    const bool described = packet != nullptr && FirstPacketShowsFirst(format, stream, packet)
                        && DescribeFirstPicture(*format.streams[stream], threads, packet, first);
    av_packet_free(&packet);
    if (!described) {
        av_frame_free(&first);
        return HeaderAnswer::kProbeAfresh;
    }
    description.stream = stream;
    description.first = first;
    return HeaderAnswer::kDescribed;
}

} // namespace decmgr::h264
