// One stream of one media file, demuxed and decoded by FFmpeg.
#ifndef QM_DECMGR_MEDIASOURCE_H
#define QM_DECMGR_MEDIASOURCE_H

#include "Deinterlacer.h"

#include <common/RefusalLog.h>
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace decmgr {

struct FileIdentity;

// How a source is opened: which stream and how it is decoded.
struct OpenRequest {
    AVMediaType kind = AVMEDIA_TYPE_UNKNOWN;
    // 0: the stream FFmpeg picks as the file's default one; n > 0: the n-th
    // of the other streams of this kind, in file order.
    std::int32_t track = 0;
    // 1: decode on the calling thread only; any other value: decode on
    // `threads` threads.
    std::int32_t mode = 0;
    // FFmpeg's decoding threads where mode allows them; 0 (or a negative
    // count): FFmpeg's own choice, one per core the process may use and
    // one more.
    std::int32_t threads = 0;
    // Only described, never played: the decoder reads what its description
    // needs and keeps nothing to play from.
    bool describeOnly = false;
};

// Owns the demuxer, the decoder and one packet for the selected stream.
// Only the named file is read, and only if it is a regular file: FIFOs,
// devices, sockets and directories are refused before anything waits on
// them. The demuxer reads the very descriptor that was checked, and a
// demuxer's attempt to open any further resource (playlists, references,
// image sequences) is refused.
class MediaSource {
public:
    // Opens the file (path in UTF-8), probes its streams and opens the
    // requested stream's decoder. Returns null on any failure and writes the
    // reason to the log, naming widePath.
    static std::unique_ptr<MediaSource> Open(const std::string& path, const SDChar16* widePath,
                                             const OpenRequest& request) noexcept;
    // Opens a source to be described (OpenRequest::describeOnly), as Open
    // does, or, for a file's default video stream where a codec's header
    // shortcut settles the description (h264/HeaderDescription.h), without
    // probing and without a decoder: the source then gives its first frame
    // and nothing after it.
    static std::unique_ptr<MediaSource> OpenToDescribe(const std::string& path, const SDChar16* widePath,
                                                       const OpenRequest& request) noexcept;
    ~MediaSource();
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    AVFormatContext* Format() const noexcept { return format_; }
    AVStream* Stream() const noexcept { return format_->streams[streamIndex_]; }
    AVCodecContext* Codec() const noexcept { return codec_; }
    // The identity of the file as it is now (IdentifyFile).
    bool Identify(FileIdentity& identity) const noexcept;

    // The next decoded frame, in presentation order, into frame (unref'd
    // first). Packets the decoder rejects are skipped. False at the end of
    // the stream (or of what can be read of it). The frames of an
    // interlaced video stream come out deinterlaced (Deinterlacer).
    bool Decode(AVFrame* frame) noexcept;

    // Whether the stream's frames are deinterlaced, which is known from
    // the first frame on that is to be (Deinterlacer::Wanted).
    bool Deinterlacing() const noexcept { return deinterlacer_ != nullptr; }
    // The stream's field order (Deinterlacer::FieldOrderOf); known once a
    // frame has been decoded.
    AVFieldOrder FieldOrder() const noexcept { return fieldOrder_; }

    // Moves the demuxer to the last key point at or before ts (in the
    // stream's time base) and resets the decoder. False when the format
    // cannot seek there; the source may then be anywhere, and the caller
    // opens it afresh. A demuxer may land on pictures that refer to
    // pictures before the seek point (HEVC in MPEG-TS, whose packets say
    // nothing of key frames): the video frames decoded before the first
    // one that needs no earlier picture are dropped.
    bool SeekBackward(std::int64_t ts) noexcept;

    // Whether timestamps after a seek place frames exactly: the format
    // carries real timestamps, the file is seekable, and in Ogg the audio
    // coder's parser dates a page's first packet (Vorbis, Opus).
    bool TimestampsAfterSeek() const noexcept;

    // Whether a seek to ts (in the stream's time base) has to be made on a
    // fresh opening to land where its timestamps say. FFmpeg indexes the
    // packets it reads, and its Ogg demuxer gives every packet of a page
    // the page's position: a seek that the index places in a page read
    // before starts at the page's first packet but stamps it with the time
    // of the indexed one, up to a page (about a second) late, wherever the
    // codec's parser cannot date that first packet itself (Vorbis on the
    // stream's last page, FLAC anywhere). So an Ogg stream whose index
    // reaches ts is misplaced; where the index ends before ts, the demuxer
    // searches the pages and finds the right time.
    bool SeekNeedsFreshOpening(std::int64_t ts) const noexcept;

    // Whether the file's length is only guessed from its bit rate.
    bool LengthIsGuessed() const noexcept
    {
        return format_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    }

    // The earliest start of the file's audio and video streams (cover art
    // aside), in this stream's time base, with ownStart standing for this
    // stream's own start: the instant from which both kinds of decoder
    // count time, so that what coincides in the file coincides in the
    // decode. AV_NOPTS_VALUE when ownStart is.
    std::int64_t FileStart(std::int64_t ownStart) const noexcept;

    // Where the file says the stream ends, in the stream's time base: the
    // stream's own length, else its DURATION tag (Matroska), else the
    // file's; AV_NOPTS_VALUE when it does not say or only guesses from the
    // bit rate.
    std::int64_t DeclaredEnd() const noexcept;

    // The span of the stream's packets from the first one read here to the
    // end of the last one, in the stream's time base.
    struct PacketSpan {
        std::int64_t first = AV_NOPTS_VALUE; // AV_NOPTS_VALUE: no timestamps
        std::int64_t end = AV_NOPTS_VALUE;   // AV_NOPTS_VALUE: no packet
    };
    // Reads every remaining packet of the stream; called on a fresh source,
    // it counts from the first packet. Packets without timestamps continue
    // from the previous packet's end.
    PacketSpan MeasureByPackets() noexcept;
    // Whether the stream is a chain of streams, one after the other in the
    // file, each counting its timestamps from zero again (chained Ogg: the
    // demuxer keeps one stream for them all, in the first one's time base).
    // Reads every remaining packet, up to a read error (ReadError); called
    // on a fresh source, which is of no further use.
    bool IsChained() noexcept;
    // Whether the format chains streams (Ogg); any other stream is not
    // chained.
    bool MayBeChained() const noexcept { return std::strcmp(format_->iformat->name, "ogg") == 0; }
    // The demuxer's error that ended the stream before the file's end (a
    // chain in another codec, which FFmpeg's Ogg demuxer cannot switch to);
    // 0 while reading and at the end of the file.
    int ReadError() const noexcept { return readError_; }

private:
    MediaSource() = default;
    // The file opened, its header read: what both ways of opening start
    // from.
    static std::unique_ptr<MediaSource> OpenUnprobed(const std::string& path, const SDChar16* widePath) noexcept;
    bool OpenFile(const std::string& path, const SDChar16* widePath) noexcept;
    // Probes the streams, selects the requested one and opens its decoder.
    bool ProbeAndOpen(const OpenRequest& request, const SDChar16* widePath) noexcept;
    bool Probe(const SDChar16* widePath) noexcept;
    bool SelectStream(const OpenRequest& request, const SDChar16* widePath) noexcept;
    bool OpenDecoder(const SDChar16* widePath) noexcept;
    bool FeedDecoder() noexcept;
    bool DecodeRaw(AVFrame* frame) noexcept;
    bool DecodeDeinterlaced(AVFrame* frame) noexcept;

    int fd_ = -1;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    int streamIndex_ = -1;
    bool draining_ = false;
    int readError_ = 0;
    bool landing_ = false; // a seek's first frames, until one decodes alone
    AVMediaType kind_ = AVMEDIA_TYPE_UNKNOWN;
    int threads_ = 0;
    bool framesSeen_ = false;
    AVFieldOrder fieldOrder_ = AV_FIELD_UNKNOWN;
    std::unique_ptr<Deinterlacer> deinterlacer_;
    AVFrame* raw_ = nullptr; // a decoded frame on its way into the deinterlacer
    // The first frame, described from the header; the first frame Decode
    // gives while firstPending_. It has no decoder behind it, and no pixels
    // where the parameter sets described it: the source only describes.
    AVFrame* first_ = nullptr;
    bool firstPending_ = false;
};

// A source as a decoder reopens it: the file and the stream wanted.
class SourceName {
public:
    // Keeps copies of the names; false (logged) when memory runs out.
    bool Assign(const std::string& path, const SDChar16* widePath, const OpenRequest& request) noexcept;
    std::unique_ptr<MediaSource> Open() const noexcept
    {
        return request_.describeOnly ? MediaSource::OpenToDescribe(path_, Wide(), request_)
                                     : MediaSource::Open(path_, Wide(), request_);
    }
    // The path as the host gave it, for the log.
    const SDChar16* Wide() const noexcept { return widePath_.c_str(); }
    std::int32_t Track() const noexcept { return request_.track; }

private:
    std::string path_;
    std::u16string widePath_;
    OpenRequest request_;
};

// Allocates a Decoder and starts it on the named source (Decoder::Start);
// null (logged) when memory runs out or the source cannot be used. The
// caller releases the result with Destroy(1).
template <class Decoder>
Decoder* StartNew(const std::string& path, const SDChar16* widePath, const OpenRequest& request) noexcept
{
    Decoder* decoder = new (std::nothrow) Decoder;
    if (decoder == nullptr) {
        qm::LogRefusal(u"DecMgr: out of memory. file name[%s]", widePath);
        return nullptr;
    }
    if (!decoder->Start(path, widePath, request)) {
        decoder->Destroy(1);
        return nullptr;
    }
    return decoder;
}

// The frame's presentation timestamp, in the stream's time base, or
// AV_NOPTS_VALUE.
std::int64_t FrameTimestamp(const AVFrame* frame) noexcept;

} // namespace decmgr

#endif
