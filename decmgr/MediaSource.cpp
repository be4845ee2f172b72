#include "MediaSource.h"

#include "RegularFile.h"
#include "StreamDecoder.h"
#include "h264/HeaderDescription.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/parseutils.h>
}

namespace decmgr {
namespace {

// Consecutive decoder errors after which the rest of the stream is taken
// as unreadable, so that a corrupt file ends instead of spinning.
constexpr int kMaxDecodeErrors = 1000;

// The demuxer's read buffer; FFmpeg's own file reading uses as much.
constexpr int kReadBufferBytes = 32768;

// What FFmpeg reads of a WAV's PCM to check that it is PCM and not a
// compressed stream behind a PCM header. By default it probes up to 5 MB,
// running every format's probe at each power of two, which made a WAV the
// slowest format to open (8 ms for one second of audio). A compressed
// stream shows itself within its first few frames, and S/PDIF bursts are
// recognised by the WAV reader itself.
constexpr std::int64_t kWavProbeBytes = 4096;

// Demuxers that would open further resources (playlists, references,
// sequences) get this instead of FFmpeg's opener.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

int ThreadsFor(const OpenRequest& request)
{
    if (request.mode == 1)
        return 1;
    return request.threads > 0 ? request.threads : 0;
}

// A picture that needs no picture before it: a key frame (an IDR or
// recovery point, an IRAP picture, a VP9 key frame) or an intra one.
bool DecodesAlone(const AVFrame& frame)
{
    return frame.key_frame || frame.pict_type == AV_PICTURE_TYPE_I;
}

// Serves both the choice of a stream and FileStart, so cover art is neither decoded nor able to
// move the file's start.
bool IsSelectable(const AVStream* stream, AVMediaType kind)
{
    if (stream->codecpar->codec_type != kind)
        return false;
    // Cover art is a video stream of one picture, not a video.
    return !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

} // namespace

std::unique_ptr<MediaSource> MediaSource::Open(const std::string& path, const SDChar16* widePath,
                                               const OpenRequest& request) noexcept
{
    std::unique_ptr<MediaSource> source = OpenUnprobed(path, widePath);
    if (!source || !source->ProbeAndOpen(request, widePath))
        return nullptr;
    return source;
}

std::unique_ptr<MediaSource> MediaSource::OpenToDescribe(const std::string& path, const SDChar16* widePath,
                                                         const OpenRequest& request) noexcept
{
    std::unique_ptr<MediaSource> source = OpenUnprobed(path, widePath);
    if (!source)
        return nullptr;
    // The header describes a file's one video stream, which is its default.
    h264::HeaderDescription description;
    const h264::HeaderAnswer answer = request.kind == AVMEDIA_TYPE_VIDEO && request.track == 0
                                        ? h264::DescribeFromHeader(*source->format_, ThreadsFor(request), description)
                                        : h264::HeaderAnswer::kProbeInstead;
    if (answer == h264::HeaderAnswer::kProbeAfresh)
        return Open(path, widePath, request);
    if (answer == h264::HeaderAnswer::kDescribed) {
        source->streamIndex_ = description.stream;
        source->kind_ = request.kind;
        source->threads_ = ThreadsFor(request);
        source->first_ = description.first;
        source->firstPending_ = true;
        return source;
    }
    if (!source->ProbeAndOpen(request, widePath))
        return nullptr;
    return source;
}

std::unique_ptr<MediaSource> MediaSource::OpenUnprobed(const std::string& path, const SDChar16* widePath) noexcept
{
    std::unique_ptr<MediaSource> source(new (std::nothrow) MediaSource);
    if (!source) {
        qm::LogRefusal(u"MediaSource::Open out of memory. file name[%s]", widePath);
        return nullptr;
    }
    if (!source->OpenFile(path, widePath))
        return nullptr;
    return source;
}

bool MediaSource::ProbeAndOpen(const OpenRequest& request, const SDChar16* widePath) noexcept
{
    if (!Probe(widePath) || !SelectStream(request, widePath))
        return false;
    kind_ = request.kind;
    threads_ = ThreadsFor(request);
    return OpenDecoder(widePath);
}

// Also cleans up after an Open that stopped half way: the FFmpeg calls accept members that are
// still null.
MediaSource::~MediaSource()
{
    av_frame_free(&raw_);
    av_frame_free(&first_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    // With custom I/O this leaves io_ alone, so io_ is freed separately, and only afterwards,
    // because the demuxer may use it until it is closed. Its buffer is freed through io_->buffer
    // because FFmpeg may have replaced the one allocated in OpenFile.
    avformat_close_input(&format_);
    if (io_ != nullptr)
        av_freep(&io_->buffer);
    avio_context_free(&io_);
    CloseFile(fd_);
}

bool MediaSource::OpenFile(const std::string& path, const SDChar16* widePath) noexcept
{
    const int opened = OpenRegularFile(path, widePath, fd_);
    if (opened == kNotRegular) {
        qm::LogRefusal(u"MediaSource::Open not a regular file. file name[%s]", widePath);
        return false;
    }
    if (opened < 0) {
        qm::LogRefusal(u"MediaSource::Open cannot open the file, error[%d]. file name[%s]", opened, widePath);
        return false;
    }
    unsigned char* buffer = static_cast<unsigned char*>(av_malloc(kReadBufferBytes));
    if (buffer != nullptr)
        io_ = avio_alloc_context(buffer, kReadBufferBytes, 0, &fd_, ReadFile, nullptr, SeekFile);
    packet_ = av_packet_alloc();
    if (io_ == nullptr || packet_ == nullptr) {
        av_free(buffer);
        qm::LogRefusal(u"MediaSource::Open out of memory. file name[%s]", widePath);
        return false;
    }
    format_ = avformat_alloc_context();
    if (format_ == nullptr) {
        qm::LogRefusal(u"MediaSource::Open out of memory. file name[%s]", widePath);
        return false;
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = RefuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int rc = avformat_open_input(&format_, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        // avformat_open_input has freed the context, not our I/O.
        qm::LogRefusal(u"MediaSource::Open not a readable media file, error[%d]. file name[%s]", rc, widePath);
        return false;
    }
    if (std::strcmp(format_->iformat->name, "wav") == 0)
        format_->probesize = kWavProbeBytes;
    return true;
}

bool MediaSource::Probe(const SDChar16* widePath) noexcept
{
    const int rc = avformat_find_stream_info(format_, nullptr);
    if (rc < 0) {
        qm::LogRefusal(u"MediaSource::Open cannot read the streams, error[%d]. file name[%s]", rc, widePath);
        return false;
    }
    return true;
}

bool MediaSource::SelectStream(const OpenRequest& request, const SDChar16* widePath) noexcept
{
    int best = av_find_best_stream(format_, request.kind, -1, -1, nullptr, 0);
    if (best >= 0 && !IsSelectable(format_->streams[best], request.kind))
        best = -1;
    std::int32_t wanted = request.track;
    int chosen = -1;
    if (wanted == 0) {
        chosen = best;
        for (unsigned i = 0; chosen < 0 && i < format_->nb_streams; ++i)
            if (IsSelectable(format_->streams[i], request.kind))
                chosen = static_cast<int>(i);
    } else {
        // Track n counts the streams of this kind other than the default.
        for (unsigned i = 0; chosen < 0 && i < format_->nb_streams; ++i) {
            if (static_cast<int>(i) == best || !IsSelectable(format_->streams[i], request.kind))
                continue;
            if (--wanted == 0)
                chosen = static_cast<int>(i);
        }
    }
    if (chosen < 0) {
        qm::LogRefusal(u"MediaSource::Open no %s stream with Track[%d]. file name[%s]",
                       request.kind == AVMEDIA_TYPE_AUDIO ? u"audio" : u"video", request.track, widePath);
        return false;
    }
    streamIndex_ = chosen;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != chosen)
            format_->streams[i]->discard = AVDISCARD_ALL;
    return true;
}

bool MediaSource::OpenDecoder(const SDChar16* widePath) noexcept
{
    const int rc = OpenStreamDecoder(*Stream(), threads_, codec_);
    if (rc == AVERROR_DECODER_NOT_FOUND) {
        qm::LogRefusal(u"MediaSource::Open no decoder for codec[%d]. file name[%s]",
                       static_cast<int>(Stream()->codecpar->codec_id), widePath);
        return false;
    }
    if (rc == AVERROR(ENOMEM)) {
        qm::LogRefusal(u"MediaSource::Open out of memory. file name[%s]", widePath);
        return false;
    }
    if (rc < 0) {
        qm::LogRefusal(u"MediaSource::Open cannot open the decoder, error[%d]. file name[%s]", rc, widePath);
        return false;
    }
    return true;
}

bool MediaSource::FeedDecoder() noexcept
{
    for (;;) {
        int rc = av_read_frame(format_, packet_);
        if (rc < 0) {
            // The end, or the point where the file stops being readable.
            if (rc != AVERROR_EOF)
                readError_ = rc;
            avcodec_send_packet(codec_, nullptr);
            draining_ = true;
            return true;
        }
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_);
            continue;
        }
        rc = avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        return rc >= 0;
    }
}

bool MediaSource::Decode(AVFrame* frame) noexcept
{
    if (deinterlacer_)
        return DecodeDeinterlaced(frame);
    if (!DecodeRaw(frame))
        return false;
    if (kind_ != AVMEDIA_TYPE_VIDEO)
        return true;
    if (!framesSeen_) {
        framesSeen_ = true;
        fieldOrder_ = Deinterlacer::FieldOrderOf(*Stream(), *frame);
    }
    // Frames pass as they are until one is to be deinterlaced (a stream
    // may turn interlaced part way, as spliced broadcasts do).
    if (!Deinterlacer::Wanted(*Stream(), *frame))
        return true;
    if (raw_ == nullptr)
        raw_ = av_frame_alloc();
    deinterlacer_.reset(raw_ != nullptr ? new (std::nothrow) Deinterlacer(*Stream(), threads_) : nullptr);
    if (!deinterlacer_)
        return true;
    av_frame_move_ref(raw_, frame);
    return deinterlacer_->Push(raw_, frame) || DecodeDeinterlaced(frame);
}

bool MediaSource::DecodeDeinterlaced(AVFrame* frame) noexcept
{
    for (;;) {
        // At the end of the input the deinterlacer is asked for what it still holds.
        if (!DecodeRaw(raw_))
            return deinterlacer_->Finish(frame);
        if (deinterlacer_->Push(raw_, frame))
            return true;
    }
}

bool MediaSource::DecodeRaw(AVFrame* frame) noexcept
{
    av_frame_unref(frame);
    if (firstPending_) {
        firstPending_ = false;
        av_frame_move_ref(frame, first_);
        return true;
    }
    if (codec_ == nullptr)
        return false;
    int errors = 0;
    for (;;) {
        const int rc = avcodec_receive_frame(codec_, frame);
        if (rc >= 0 && landing_ && !DecodesAlone(*frame)) {
            av_frame_unref(frame);
            continue;
        }
        if (rc >= 0) {
            landing_ = false;
            return true;
        }
        if (rc == AVERROR_EOF || draining_)
            return false;
        if (rc != AVERROR(EAGAIN) || !FeedDecoder()) {
            if (++errors > kMaxDecodeErrors)
                return false;
        }
    }
}

bool MediaSource::SeekBackward(std::int64_t ts) noexcept
{
    if (codec_ == nullptr || av_seek_frame(format_, streamIndex_, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(codec_);
    draining_ = false;
    readError_ = 0;
    landing_ = kind_ == AVMEDIA_TYPE_VIDEO;
    if (deinterlacer_)
        deinterlacer_->Reset();
    return true;
}

bool MediaSource::Identify(FileIdentity& identity) const noexcept
{
    return IdentifyFile(fd_, identity);
}

bool MediaSource::TimestampsAfterSeek() const noexcept
{
    if ((format_->iformat->flags & AVFMT_NOTIMESTAMPS) || !(format_->pb->seekable & AVIO_SEEKABLE_NORMAL))
        return false;
    // FFmpeg's Ogg demuxer dates the first packet after a seek only where
    // the codec's parser works a page's packets back from the page's
    // granule position (Vorbis and Opus among the audio coders); any other
    // (FLAC) takes the time the seek's search guessed, a frame or two late.
    if (kind_ == AVMEDIA_TYPE_AUDIO && std::strcmp(format_->iformat->name, "ogg") == 0) {
        const AVCodecID codec = Stream()->codecpar->codec_id;
        return codec == AV_CODEC_ID_VORBIS || codec == AV_CODEC_ID_OPUS;
    }
    return true;
}

bool MediaSource::SeekNeedsFreshOpening(std::int64_t ts) const noexcept
{
    if (std::strcmp(format_->iformat->name, "ogg") != 0)
        return false;
    // The index is sorted by time: its last entry is the latest read.
    const int entries = avformat_index_get_entries_count(Stream());
    const AVIndexEntry* latest = entries > 0 ? avformat_index_get_entry(Stream(), entries - 1) : nullptr;
    return latest != nullptr && latest->timestamp >= ts;
}

bool SourceName::Assign(const std::string& path, const SDChar16* widePath, const OpenRequest& request) noexcept
{
    try {
        path_ = path;
        widePath_ = widePath;
    } catch (const std::bad_alloc&) {
        qm::LogRefusal(u"DecMgr: out of memory. file name[%s]", widePath);
        return false;
    }
    request_ = request;
    return true;
}

// Reads from the current position to the end without decoding, so a seek is needed before frames
// can be decoded again.
MediaSource::PacketSpan MediaSource::MeasureByPackets() noexcept
{
    PacketSpan span;
    while (av_read_frame(format_, packet_) >= 0) {
        if (packet_->stream_index == streamIndex_) {
            std::int64_t ts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
            // A packet without a timestamp is taken to start at the latest end so far: after one
            // at 0 lasting 40, an untimed one lasting 40 moves the end to 80. Before any timed
            // packet it is ignored.
            if (ts == AV_NOPTS_VALUE && span.end != AV_NOPTS_VALUE)
                ts = span.end;
            if (ts != AV_NOPTS_VALUE) {
                // Packets come in decoding order, so both ends are tracked: timestamps 0, 120, 40,
                // 80, each lasting 40, give a span from 0 to 160.
                if (span.first == AV_NOPTS_VALUE || ts < span.first)
                    span.first = ts;
                const std::int64_t packetEnd = av_sat_add64(ts, std::max<std::int64_t>(packet_->duration, 0));
                if (span.end == AV_NOPTS_VALUE || packetEnd > span.end)
                    span.end = packetEnd;
            }
        }
        av_packet_unref(packet_);
    }
    draining_ = true;
    return span;
}

bool MediaSource::IsChained() noexcept
{
    if (!MayBeChained())
        return false;
    bool chained = false;
    std::int64_t latest = AV_NOPTS_VALUE;
    int rc = 0;
    while (!chained && (rc = av_read_frame(format_, packet_)) >= 0) {
        if (packet_->stream_index == streamIndex_ && packet_->pts != AV_NOPTS_VALUE) {
            chained = latest != AV_NOPTS_VALUE && packet_->pts < latest;
            latest = std::max(latest, packet_->pts);
        }
        av_packet_unref(packet_);
    }
    if (rc < 0 && rc != AVERROR_EOF)
        readError_ = rc;
    draining_ = true;
    return chained;
}

std::int64_t MediaSource::DeclaredEnd() const noexcept
{
    if (LengthIsGuessed())
        return AV_NOPTS_VALUE;
    const AVStream* stream = Stream();
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        return av_sat_add64(start, stream->duration);
    }
    std::int64_t fileEnd = AV_NOPTS_VALUE;
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
        const std::int64_t start = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
        fileEnd = av_rescale_q(av_sat_add64(start, format_->duration), AV_TIME_BASE_Q, stream->time_base);
    }
    // Matroska gives no stream a length of its own, only the file's: a
    // track's DURATION tag (FFmpeg's writer: where its last frame ends)
    // keeps a video from lasting as long as the audio beside it. The file's
    // end bounds it, for writers that count the tag from the track's start.
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "DURATION", nullptr, 0);
    std::int64_t tagged = 0;
    if (tag != nullptr && av_parse_time(&tagged, tag->value, 1) == 0 && tagged > 0) {
        const std::int64_t tagEnd = av_rescale_q(tagged, AV_TIME_BASE_Q, stream->time_base);
        return fileEnd == AV_NOPTS_VALUE ? tagEnd : std::min(tagEnd, fileEnd);
    }
    return fileEnd;
}

std::int64_t MediaSource::FileStart(std::int64_t ownStart) const noexcept
{
    if (ownStart == AV_NOPTS_VALUE)
        return AV_NOPTS_VALUE;
    const AVRational timeBase = Stream()->time_base;
    std::int64_t start = ownStart;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVStream* other = format_->streams[i];
        if (static_cast<int>(i) == streamIndex_ || other->start_time == AV_NOPTS_VALUE
            || !(IsSelectable(other, AVMEDIA_TYPE_AUDIO) || IsSelectable(other, AVMEDIA_TYPE_VIDEO)))
            continue;
        // Rounds down so that the converted start is never later than the real one: 1001 in
        // 1/48000 s is 0.52 of a 1/25 s tick and becomes 0.
        const auto rounding = static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX);
        start = std::min(start, av_rescale_q_rnd(other->start_time, other->time_base, timeBase, rounding));
    }
    return start;
}

// Can still be AV_NOPTS_VALUE, when the frame has neither timestamp.
std::int64_t FrameTimestamp(const AVFrame* frame) noexcept
{
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

} // namespace decmgr
