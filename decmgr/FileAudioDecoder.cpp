#include "FileAudioDecoder.h"

#include "AudioScanCache.h"

#include <common/Numeric.h>
#include <common/RefusalLog.h>

#include <algorithm>
#include <cstring>
#include <new>

extern "C" {
#include <libswresample/swresample.h>
}

namespace decmgr {
namespace {

// A seek closer than this ahead of the read position decodes forward
// instead of moving the demuxer.
constexpr double kForwardSeekSeconds = 2.0;
// Audio a seek lands before its target at least, so that decoders with
// memory (overlapping transforms, bit reservoirs) are back in the state of
// a continuous decode when the target sample comes.
constexpr double kMinimumPreroll = 0.2;
// Successive distances before the target that a seek tries.
constexpr double kSeekMargins[] = {0.5, 2.0, 8.0};
// How far before the end the description starts decoding, to see where
// the decoded audio ends once the padding is dropped: a few frames of any
// coder.
constexpr double kTailSeconds = 0.25;
// Above this a rate is a damaged header, and BytesPerSecond would
// overflow.
constexpr int kMaxSampleRate = 1000000;

// Whether the decode can end before the container's figure: lossy coders
// pad their last frame, and FFmpeg drops what the file marks as padding.
// Lossless ones (PCM, FLAC, ALAC) deliver every sample the container counts.
bool MayBePadded(const AVStream* stream)
{
    const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id);
    return codec == nullptr || !(codec->props & AV_CODEC_PROP_LOSSLESS);
}

// Whether the decoded samples hold more than 16 bits say: floating point
// (which can also exceed full scale) or wider integers.
bool WiderThan16Bits(AVSampleFormat format)
{
    return av_get_bytes_per_sample(format) > 2;
}

} // namespace

FileAudioDecoder* FileAudioDecoder::Create(const std::string& path, const SDChar16* widePath,
                                           const OpenRequest& request) noexcept
{
    return StartNew<FileAudioDecoder>(path, widePath, request);
}

FileAudioDecoder::~FileAudioDecoder()
{
    Close();
}

void* FileAudioDecoder::Destroy(std::uint32_t flags) noexcept
{
    return DestroyObject(this, flags);
}

void FileAudioDecoder::Close() noexcept
{
    source_.reset();
    av_frame_free(&frame_);
    swr_free(&converter_);
    av_channel_layout_uninit(&converterLayout_);
    std::vector<std::int16_t>().swap(buffer_);
    read_ = 0;
    ended_ = true;
}

bool FileAudioDecoder::Start(const std::string& path, const SDChar16* widePath, const OpenRequest& request) noexcept
{
    if (!name_.Assign(path, widePath, request))
        return false;
    frame_ = av_frame_alloc();
    if (frame_ == nullptr) {
        qm::LogRefusal(u"FileAudioDecoder::Create out of memory. file name[%s]", name_.Wide());
        return false;
    }
    source_ = name_.Open();
    if (!source_)
        return false;
    // A file scanned before and unchanged since ends where the scan found:
    // it is played from this opening, without finding its end again.
    FileIdentity file;
    const bool identified = source_->Identify(file);
    AudioScan known;
    const bool rescan = !(identified && FindAudioScan(file, name_.Track(), known));
    std::int64_t end = known.end;
    std::int64_t measuredFirst = known.measuredFirst;
    std::int64_t chainedSamples = known.chainedSamples;
    bool tailAfterStart = false;
    if (rescan && source_->MayBeChained()) {
        chained_ = source_->IsChained();
        NoteReadError();
        source_ = name_.Open();
        if (!source_)
            return false;
    }
    if (rescan && !chained_) {
        // The length is found on the fresh source, from its first packet
        // on; where that reads the source, decoding starts afresh
        // afterwards. A description plays nothing, so it finds the tail
        // after the first frame on the one source, and opens the file once.
        end = source_->DeclaredEnd();
        measuredFirst = AV_NOPTS_VALUE;
        const bool padded = end != AV_NOPTS_VALUE && MayBePadded(source_->Stream());
        if (end == AV_NOPTS_VALUE) {
            const MediaSource::PacketSpan span = source_->MeasureByPackets();
            end = span.end;
            measuredFirst = span.first;
            source_.reset();
        } else if (padded && !request.describeOnly) {
            end = DecodedEnd(end);
            source_.reset();
        }
        tailAfterStart = padded && request.describeOnly;
    }
    chained_ = chained_ || chainedSamples > 0;
    if (!Restart())
        return false;
    if (chained_ && rescan) {
        chainedSamples = CountChainedSamples();
        source_.reset();
        if (!Restart())
            return false;
    }
    if (chained_) {
        end_ = chainedSamples;
    } else {
        if (tailAfterStart)
            end = DecodedEnd(end);
        if (!SetLength(end, measuredFirst))
            return false;
    }
    info_.BitsPerSample = 16;
    info_.BytesPerSecond = info_.SampleRate * info_.Channels * info_.BitsPerSample / 8;
    info_.Duration = static_cast<double>(end_ / info_.Channels) / info_.SampleRate;
    // Kept only when the file did not change while it was scanned.
    FileIdentity after;
    if (rescan && identified && source_->Identify(after) && after == file)
        RememberAudioScan(file, name_.Track(), AudioScan{info_, end, measuredFirst, chained_ ? end_ : 0});
    const AVRational tb = source_->Stream()->time_base;
    // Timestamps place samples exactly only when one tick is at most one
    // sample long.
    exactTimestamps_ = !chained_ && source_->TimestampsAfterSeek() && origin_ != AV_NOPTS_VALUE && tb.num > 0
                    && static_cast<std::int64_t>(tb.num) * info_.SampleRate <= tb.den;
    return true;
}

std::int64_t FileAudioDecoder::DecodedEnd(std::int64_t declaredEnd) noexcept
{
    // Encoder padding is dropped by the decode, not by the container's
    // figure (MP3, Ogg), while an MP4 edit list ends the audio before the
    // last frame does: the audio ends at the earlier of the two.
    const AVRational tb = source_->Stream()->time_base;
    const std::int64_t tail = av_rescale_q(qm::RoundHalfUp64(kTailSeconds * 1000), AVRational{1, 1000}, tb);
    if (!source_->SeekBackward(av_sat_sub64(declaredEnd, tail)))
        return declaredEnd;
    std::int64_t decodedEnd = AV_NOPTS_VALUE;
    while (source_->Decode(frame_)) {
        std::int64_t ts = FrameTimestamp(frame_);
        if (ts == AV_NOPTS_VALUE)
            ts = decodedEnd;
        if (ts == AV_NOPTS_VALUE || frame_->sample_rate <= 0)
            continue;
        const std::int64_t frameEnd
            = av_sat_add64(ts, av_rescale_q(frame_->nb_samples, AVRational{1, frame_->sample_rate}, tb));
        decodedEnd = std::max(decodedEnd, frameEnd);
    }
    NoteReadError();
    return decodedEnd != AV_NOPTS_VALUE ? std::min(declaredEnd, decodedEnd) : declaredEnd;
}

bool FileAudioDecoder::SetLength(std::int64_t end, std::int64_t measuredFirst) noexcept
{
    const AVStream* stream = source_->Stream();
    std::int64_t from = origin_;
    if (from == AV_NOPTS_VALUE)
        from = measuredFirst;
    if (from == AV_NOPTS_VALUE)
        from = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const std::int64_t frames
        = end == AV_NOPTS_VALUE ? 0 : av_rescale_q(av_sat_sub64(end, from), stream->time_base, AVRational{1, info_.SampleRate});
    // Not even one packet's worth of audio can be placed in time.
    if (frames <= 0) {
        qm::LogRefusal(u"FileAudioDecoder::Create no decodable audio. file name[%s]", name_.Wide());
        return false;
    }
    end_ = qm::SaturatingMul(frames, info_.Channels);
    return true;
}

// Every chain restarts the timestamps, and the later ones count in their own
// rates while the stream keeps the first one's time base: only a decode to
// the end tells where the audio ends. It leaves the source at the end.
std::int64_t FileAudioDecoder::CountChainedSamples() noexcept
{
    std::int64_t samples = silence_ + static_cast<std::int64_t>(buffer_.size());
    for (;;) {
        read_ = buffer_.size();
        if (!Refill())
            return samples;
        samples += static_cast<std::int64_t>(buffer_.size());
    }
}

bool FileAudioDecoder::Restart() noexcept
{
    ResetBuffer();
    position_ = 0;
    ended_ = false;
    if (!source_)
        source_ = name_.Open();
    if (!source_)
        return false;
    if (!source_->Decode(frame_)) {
        qm::LogRefusal(u"FileAudioDecoder::Create no decodable audio. file name[%s]", name_.Wide());
        source_.reset();
        return false;
    }
    const std::int64_t first = FrameTimestamp(frame_);
    origin_ = source_->FileStart(first);
    if (info_.SampleRate == 0) {
        info_.SampleRate = frame_->sample_rate;
        info_.Channels = frame_->ch_layout.nb_channels == 1 ? 1 : 2;
    }
    if (info_.SampleRate <= 0 || info_.SampleRate > kMaxSampleRate || !Convert(frame_)) {
        qm::LogRefusal(u"FileAudioDecoder::Create cannot convert the audio. file name[%s]", name_.Wide());
        source_.reset();
        return false;
    }
    // Before the stream's own first sample the file has begun: silence.
    if (origin_ != AV_NOPTS_VALUE) {
        const std::int64_t leadFrames = av_rescale_q(av_sat_sub64(first, origin_), source_->Stream()->time_base,
                                                     AVRational{1, info_.SampleRate});
        lead_ = qm::SaturatingMul(leadFrames, info_.Channels);
    }
    silence_ = lead_;
    return true;
}

void FileAudioDecoder::ResetBuffer() noexcept
{
    buffer_.clear();
    read_ = 0;
    // A resampler holds samples across frames; they belong to the old
    // position.
    swr_free(&converter_);
    converterFormat_ = -1;
}

bool FileAudioDecoder::ConfigureConverter(const AVFrame* frame) noexcept
{
    if (converter_ != nullptr && frame->format == converterFormat_ && frame->sample_rate == converterRate_
        && av_channel_layout_compare(&frame->ch_layout, &converterLayout_) == 0)
        return true;
    swr_free(&converter_);
    av_channel_layout_uninit(&converterLayout_);
    converterFormat_ = -1;
    AVChannelLayout out{};
    av_channel_layout_default(&out, info_.Channels);
    AVChannelLayout in{};
    if (av_channel_layout_check(&frame->ch_layout) && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&in, &frame->ch_layout);
    else
        av_channel_layout_default(&in, frame->ch_layout.nb_channels);
    int rc = swr_alloc_set_opts2(&converter_, &out, AV_SAMPLE_FMT_S16, info_.SampleRate, &in,
                                 static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (rc >= 0)
        rc = swr_init(converter_);
    if (rc < 0 || av_channel_layout_copy(&converterLayout_, &frame->ch_layout) < 0) {
        swr_free(&converter_);
        return false;
    }
    converterFormat_ = frame->format;
    converterRate_ = frame->sample_rate;
    return true;
}

bool FileAudioDecoder::Convert(const AVFrame* frame) noexcept
{
    if (frame->nb_samples <= 0)
        return true;
    DropDelivered();
    if (!ConfigureConverter(frame))
        return false;
    return AppendConverted(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
}

// What a resampler still holds at the end of the stream is the audio's last
// samples.
void FileAudioDecoder::DrainConverter() noexcept
{
    if (converter_ == nullptr)
        return;
    DropDelivered();
    AppendConverted(nullptr, 0);
}

// Drop what has been delivered so the buffer stays one frame long.
void FileAudioDecoder::DropDelivered() noexcept
{
    if (read_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(read_));
        read_ = 0;
    }
}

bool FileAudioDecoder::AppendConverted(const std::uint8_t** in, int count) noexcept
{
    const int room = swr_get_out_samples(converter_, count);
    if (room < 0)
        return false;
    const std::size_t used = buffer_.size();
    try {
        buffer_.resize(used + static_cast<std::size_t>(room) * info_.Channels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(buffer_.data() + used);
    const int made = swr_convert(converter_, &out, room, in, count);
    buffer_.resize(used + static_cast<std::size_t>(std::max(made, 0)) * info_.Channels);
    return made >= 0;
}

// Once for the decoder: the file goes on, but not as anything FFmpeg can
// read (a chain in another codec).
void FileAudioDecoder::NoteReadError() noexcept
{
    if (readErrorNoted_ || source_->ReadError() == 0)
        return;
    readErrorNoted_ = true;
    LogTrace(u"FileAudioDecoder: the audio ends where the file cannot be read further, error[%d]. file name[%s]",
             source_->ReadError(), name_.Wide());
}

bool FileAudioDecoder::Refill() noexcept
{
    while (!ended_ && source_) {
        if (!source_->Decode(frame_)) {
            ended_ = true;
            NoteReadError();
            const std::size_t before = buffer_.size() - read_;
            DrainConverter();
            return buffer_.size() - read_ > before;
        }
        const std::size_t before = buffer_.size() - read_;
        if (!Convert(frame_))
            continue; // a frame the converter cannot take is skipped
        if (buffer_.size() - read_ > before)
            return true;
    }
    return false;
}

void FileAudioDecoder::SkipTo(std::int64_t targetSample) noexcept
{
    targetSample = std::min(targetSample, end_);
    const std::int64_t silent = std::min(silence_, targetSample - position_);
    silence_ -= silent;
    position_ += silent;
    for (;;) {
        const std::int64_t available = static_cast<std::int64_t>(buffer_.size() - read_);
        if (position_ + available >= targetSample) {
            read_ += static_cast<std::size_t>(targetSample - position_);
            position_ = targetSample;
            return;
        }
        position_ += available;
        read_ = buffer_.size();
        if (!Refill())
            return;
    }
}

bool FileAudioDecoder::SeekByTimestamp(std::int64_t targetFrame) noexcept
{
    // The source may be opened afresh on the way: its time base is kept.
    const AVRational tb = source_->Stream()->time_base;
    const AVRational sampleBase{1, info_.SampleRate};
    const std::int64_t preroll = qm::RoundHalfUp64(kMinimumPreroll * info_.SampleRate);
    for (double margin : kSeekMargins) {
        const std::int64_t startFrame = targetFrame - qm::RoundHalfUp64(margin * info_.SampleRate);
        // Up to the stream's first sample a decode from the start is as
        // quick, and places the leading silence.
        if (startFrame <= lead_ / info_.Channels)
            return false;
        const std::int64_t ts = av_sat_add64(origin_, av_rescale_q(startFrame, sampleBase, tb));
        if (source_->SeekNeedsFreshOpening(ts))
            source_ = name_.Open();
        if (!source_ || !source_->SeekBackward(ts))
            return false;
        ResetBuffer();
        silence_ = 0;
        ended_ = false;
        std::int64_t frameTs = AV_NOPTS_VALUE;
        while (frameTs == AV_NOPTS_VALUE) {
            if (!source_->Decode(frame_))
                return false;
            frameTs = FrameTimestamp(frame_);
        }
        const std::int64_t landed = av_rescale_q(av_sat_sub64(frameTs, origin_), tb, sampleBase);
        if (landed > targetFrame - preroll)
            continue;
        if (!Convert(frame_))
            return false;
        position_ = qm::SaturatingMul(landed, info_.Channels);
        SkipTo(qm::SaturatingMul(targetFrame, info_.Channels));
        return true;
    }
    return false;
}

std::int32_t FileAudioDecoder::Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept
{
    if (a != SD_AUDIO_CONTROL_MONO || b != 0 || c != 0 || !source_ || used_)
        return 0;
    if (info_.Channels == 1)
        return 1;
    return MixToMono() ? 1 : 0;
}

// Before the first read the buffer holds the first frame alone, converted
// to stereo: it is converted again, to mono, and every position halves.
bool FileAudioDecoder::MixToMono() noexcept
{
    if (!WiderThan16Bits(static_cast<AVSampleFormat>(frame_->format)))
        return false;
    const int stereo = info_.Channels;
    info_.Channels = 1;
    ResetBuffer();
    if (!Convert(frame_)) {
        info_.Channels = stereo;
        ResetBuffer();
        // The stereo conversion of the same frame worked before.
        Convert(frame_);
        return false;
    }
    end_ /= stereo;
    lead_ /= stereo;
    silence_ = lead_;
    info_.BytesPerSecond = info_.SampleRate * info_.Channels * info_.BitsPerSample / 8;
    return true;
}

double FileAudioDecoder::Seek(double seconds) noexcept
{
    if (!source_)
        return 0.0;
    used_ = true;
    const double t = seconds > 0.0 ? seconds : 0.0;
    const std::int64_t targetFrame = std::min(qm::RoundHalfUp64(t * info_.SampleRate), end_ / info_.Channels);
    const std::int64_t target = qm::SaturatingMul(targetFrame, info_.Channels);
    const std::int64_t ahead = target - position_;
    const bool nearAhead = ahead >= 0 && ahead <= qm::SamplePosition(kForwardSeekSeconds, info_.SampleRate, info_.Channels);
    if (nearAhead) {
        SkipTo(target);
    } else if (!(exactTimestamps_ && SeekByTimestamp(targetFrame))) {
        source_.reset();
        if (!Restart())
            return 0.0;
        SkipTo(target);
    }
    return GetOffset();
}

std::int32_t FileAudioDecoder::GetNextSamples(std::int16_t* buffer, std::int32_t count) noexcept
{
    if (buffer == nullptr || count <= 0 || !source_)
        return 0;
    used_ = true;
    count = static_cast<std::int32_t>(std::min<std::int64_t>(count, end_ - position_));
    std::int32_t written = static_cast<std::int32_t>(std::min<std::int64_t>(silence_, count));
    std::fill(buffer, buffer + written, std::int16_t{0});
    silence_ -= written;
    while (written < count) {
        const std::size_t available = buffer_.size() - read_;
        if (available == 0) {
            read_ = 0;
            buffer_.clear();
            if (!Refill())
                break;
            continue;
        }
        const std::size_t n = std::min(available, static_cast<std::size_t>(count - written));
        std::memcpy(buffer + written, buffer_.data() + read_, n * sizeof(std::int16_t));
        read_ += n;
        written += static_cast<std::int32_t>(n);
    }
    position_ += written;
    return written;
}

double FileAudioDecoder::GetOffset() noexcept
{
    return static_cast<double>(position_) / info_.Channels / info_.SampleRate;
}

} // namespace decmgr
