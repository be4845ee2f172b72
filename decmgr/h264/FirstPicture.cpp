#include "FirstPicture.h"

#include "NalUnits.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace decmgr::h264 {
namespace {

// The most pictures an H.264 decoder holds back before it shows the
// earliest one (its largest decoded picture buffer).
constexpr int kMaxReorderPictures = 16;

bool IsMp4(const AVFormatContext& format)
{
    return std::strcmp(format.iformat->name, "mov,mp4,m4a,3gp,3g2,mj2") == 0;
}

bool IsMatroska(const AVFormatContext& format)
{
    return std::strcmp(format.iformat->name, "matroska,webm") == 0;
}

bool Interlaced(AVFieldOrder order)
{
    return order != AV_FIELD_UNKNOWN && order != AV_FIELD_PROGRESSIVE;
}

// Whether the packet holds an IDR slice; false too when its NAL lengths do
// not add up.
bool HasIdrSlice(const AVPacket& packet, int lengthSize)
{
    NalUnits units(packet, lengthSize);
    const std::uint8_t* unit = nullptr;
    std::size_t size = 0;
    bool idr = false;
    while (units.Next(unit, size))
        idr = idr || NalType(unit) == kNalIdrSlice;
    return idr && units.Whole();
}

// FFmpeg's H.264 parser on the stream's packets: picture order counts and
// picture structures without decoding.
class PictureParser {
public:
    explicit PictureParser(const AVCodecParameters& codec) noexcept
        : parser_(av_parser_init(AV_CODEC_ID_H264)), context_(avcodec_alloc_context3(nullptr))
    {
        if (parser_ == nullptr || context_ == nullptr || avcodec_parameters_to_context(context_, &codec) < 0) {
            Release();
            return;
        }
        parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    }
    ~PictureParser() { Release(); }
    PictureParser(const PictureParser&) = delete;
    PictureParser& operator=(const PictureParser&) = delete;

    bool Ready() const noexcept { return parser_ != nullptr; }

    // Parses one packet; false when it held no picture.
    bool Parse(const AVPacket& packet) noexcept
    {
        std::uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser_, context_, &out, &outSize, packet.data, packet.size, packet.pts, packet.dts,
                         packet.pos);
        return outSize > 0;
    }
    // What the last packet held: a frame (not a field), its picture order
    // count, and its field order.
    bool Frame() const noexcept { return parser_->picture_structure == AV_PICTURE_STRUCTURE_FRAME; }
    int Order() const noexcept { return parser_->output_picture_number; }
    AVFieldOrder FieldOrder() const noexcept { return static_cast<AVFieldOrder>(parser_->field_order); }

private:
    void Release() noexcept
    {
        av_parser_close(parser_);
        parser_ = nullptr;
        avcodec_free_context(&context_);
    }

    AVCodecParserContext* parser_;
    AVCodecContext* context_;
};

// The next packet of the stream into packet; false at the end.
bool ReadPacket(AVFormatContext& format, int stream, AVPacket* packet)
{
    for (;;) {
        if (av_read_frame(&format, packet) < 0)
            return false;
        if (packet->stream_index == stream)
            return true;
        av_packet_unref(packet);
    }
}

// Whether the pictures after the first one leave it the first shown: its
// picture order count is below that of every frame up to the next IDR
// picture or kMaxReorderPictures on.
bool LaterPicturesAgree(AVFormatContext& format, int stream, PictureParser& parser, int firstOrder, int lengthSize)
{
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr)
        return false;
    bool agree = true;
    for (int n = 1; agree && n <= kMaxReorderPictures && ReadPacket(format, stream, packet); ++n) {
        if (HasIdrSlice(*packet, lengthSize)) {
            av_packet_unref(packet);
            break;
        }
        agree = parser.Parse(*packet) && parser.Frame() && parser.Order() > firstOrder;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return agree;
}

// Whether every audio stream's start, which can move the file's, is known
// as probing would leave it: from the track's edit list, or from its first
// packet, once read (as probing reads it).
bool AudioStartsKnown(const AVFormatContext& format)
{
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream& stream = *format.streams[i];
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream.start_time == AV_NOPTS_VALUE)
            return false;
    }
    return true;
}

} // namespace

int HeaderDescribedStream(const AVFormatContext& format) noexcept
{
    // The one video stream, beside which an MP4 file may have audio and
    // streams that are neither (whose starts a description does not take).
    int video = -1;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVMediaType type = format.streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && video >= 0)
            return -1;
        if (type == AVMEDIA_TYPE_VIDEO)
            video = static_cast<int>(i);
        else if (type == AVMEDIA_TYPE_AUDIO && !IsMp4(format))
            return -1;
    }
    if (video < 0)
        return -1;
    const AVStream& stream = *format.streams[video];
    const AVCodecParameters& codec = *stream.codecpar;
    if (codec.codec_id != AV_CODEC_ID_H264 || (stream.disposition & AV_DISPOSITION_ATTACHED_PIC)
        || NalLengthSize(codec) == 0 || codec.width <= 0 || codec.height <= 0 || stream.avg_frame_rate.num <= 0
        || stream.avg_frame_rate.den <= 0 || stream.r_frame_rate.num <= 0 || stream.r_frame_rate.den <= 0
        || Interlaced(codec.field_order))
        return -1;
    if (IsMp4(format)) {
        // The sample entry is avc1/avc3 (no Avid atoms that probing turns into
        // an aspect ratio), and the track's start and duration, which probing
        // keeps as they are.
        const bool avc = codec.codec_tag == MKTAG('a', 'v', 'c', '1') || codec.codec_tag == MKTAG('a', 'v', 'c', '3');
        return avc && stream.start_time != AV_NOPTS_VALUE && stream.duration > 0 ? video : -1;
    }
    // Matroska, with the video stream alone: the segment's duration. Probing
    // gives the stream the first packet's time as its start, or, where it
    // settles no timestamps, no start and the segment's duration; from a
    // first packet at 0 both end the stream at the segment's duration.
    const bool alone = format.nb_streams == 1;
    return alone && IsMatroska(format) && format.duration > 0 && stream.duration == AV_NOPTS_VALUE ? video : -1;
}

bool FirstPacketShowsFirst(AVFormatContext& format, int stream, AVPacket* first) noexcept
{
    const AVCodecParameters& codec = *format.streams[stream]->codecpar;
    const int lengthSize = NalLengthSize(codec);
    PictureParser parser(codec);
    if (!parser.Ready() || !ReadPacket(format, stream, first))
        return false;
    // Probing gives a stream without a field order in its header the first
    // one the parser finds, which the deinterlacer goes by: the first
    // picture's must then be progressive.
    const bool usable = first->pts != AV_NOPTS_VALUE && (IsMp4(format) || first->pts == 0)
                     && !(first->flags & (AV_PKT_FLAG_DISCARD | AV_PKT_FLAG_CORRUPT)) && HasIdrSlice(*first, lengthSize)
                     && parser.Parse(*first) && parser.Frame()
                     && (codec.field_order != AV_FIELD_UNKNOWN || parser.FieldOrder() == AV_FIELD_PROGRESSIVE)
                     && LaterPicturesAgree(format, stream, parser, parser.Order(), lengthSize)
                     && AudioStartsKnown(format);
    if (!usable)
        av_packet_unref(first);
    return usable;
}

} // namespace decmgr::h264
