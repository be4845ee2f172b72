/*
 * Joins rendered segments into one output file, copying their video packets without encoding them
 * again. JoinSegments opens and compares the parts, starts the writer from the first segment's
 * parameters, and lets one SegmentCopy run through the segments in order. Sound takes one of two
 * ways: the segments' own lossless audio is decoded to 16-bit samples for the writer to encode, or
 * a separate file's packets are copied alongside the video. The end time of the video so far is
 * handed from segment to segment, which is how a gap, an overlap or a wrong order is noticed.
 */
#include "Join.h"

#include "MediaWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace render {

namespace {

// FFmpeg's free functions take the address of the pointer and null it; here that is the deleter's
// own copy. unique_ptr does not call a deleter for null, so empty members cost nothing.
struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct DecoderCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ResamplerCloser {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// One segment, opened: its streams and, for the audio it brings to the
// join, a decoder to 16-bit interleaved samples. A part without video is
// the timeline's whole sound, already in the final codec.
struct Segment {
    std::string name;
    std::unique_ptr<AVFormatContext, InputCloser> input;
    // Stream indexes into input; negative when the file has no such stream.
    int video = -1;
    int audio = -1;
    // Null whenever the segment's own audio is not joined; Mismatch, Copy and JoinSegments all
    // test it to tell the two ways of sound apart.
    std::unique_ptr<AVCodecContext, DecoderCloser> decoder;
    std::unique_ptr<SwrContext, ResamplerCloser> converter;
};

bool OpenStreams(const std::filesystem::path& file, Segment& segment, std::string& error)
{
    segment.name = file.u8string();
    // The explicit protocol keeps a name with a colon in it, such as "take:1.mkv", from being read
    // as a protocol name.
    const std::string url = "file:" + segment.name;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, url.c_str(), nullptr, nullptr) < 0) {
        error = segment.name + ": cannot open the segment";
        return false;
    }
    // Owned from here on, so the returns below close the file; a failed open leaves nothing to
    // close.
    segment.input.reset(input);
    if (avformat_find_stream_info(input, nullptr) < 0) {
        error = segment.name + ": cannot read the segment's streams";
        return false;
    }
    // When there is no such stream the result is a negative error code, not necessarily -1, so
    // tests must be for < 0.
    segment.video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    segment.audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // Audio alone is let through, since such a part may be the timeline's whole sound;
    // JoinSegments sorts the parts.
    if (segment.video < 0 && segment.audio < 0) {
        error = segment.name + ": the segment has no video to join";
        return false;
    }
    return true;
}

// The decoder of a segment's audio, which must be lossless.
bool OpenSegmentAudio(Segment& segment, std::string& error)
{
    const AVCodecParameters* audio = segment.input->streams[segment.audio]->codecpar;
    // The descriptor tells what the codec can do, not what this stream did. A codec with both a
    // lossy and a lossless mode carries both flags and is refused, as is one libavcodec has no
    // descriptor for.
    const AVCodecDescriptor* codec = avcodec_descriptor_get(audio->codec_id);
    // A lossy codec's frames overlap and start with its priming: decoded
    // back to back they would click at every join.
    if (codec == nullptr || !(codec->props & AV_CODEC_PROP_LOSSLESS) || (codec->props & AV_CODEC_PROP_LOSSY)) {
        error = segment.name + ": the segment's audio is " + avcodec_get_name(audio->codec_id) +
                ", which would leave a gap or a click at a join; render segments with --audio-codec flac, or "
                "join them with the timeline's whole audio (a .m4a render)";
        return false;
    }
    const AVCodec* decoder = avcodec_find_decoder(audio->codec_id);
    AVCodecContext* context = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
    // A missing decoder leaves context null, so it shares the error below; a context that fails to
    // open is freed with the segment.
    segment.decoder.reset(context);
    if (context == nullptr || avcodec_parameters_to_context(context, audio) < 0 ||
        avcodec_open2(context, decoder, nullptr) < 0) {
        error = segment.name + ": cannot decode the segment's audio";
        return false;
    }
    // The output keeps the decoder's rate and channel count and changes only the sample format
    // and, if need be, the layout. Without a change of rate the converter holds no samples back,
    // so Drain needs no flush of it.
    AVChannelLayout interleaved;
    av_channel_layout_default(&interleaved, context->ch_layout.nb_channels);
    SwrContext* converter = nullptr;
    const int rc = swr_alloc_set_opts2(&converter, &interleaved, AV_SAMPLE_FMT_S16, context->sample_rate,
                                       &context->ch_layout, context->sample_fmt, context->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&interleaved);
    segment.converter.reset(converter);
    // swr_init runs only when the allocation succeeded.
    if (rc < 0 || swr_init(converter) < 0) {
        error = segment.name + ": cannot convert the segment's audio";
        return false;
    }
    return true;
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", seconds);
    return text;
}

// Why segment cannot follow first in one file; empty when it can.
std::string Mismatch(const Segment& first, const Segment& segment)
{
    // Both segments must have a video stream. The output has one video stream described by the
    // first segment, so packets of another codec, size or pixel format could not be decoded with
    // it.
    const AVCodecParameters* a = first.input->streams[first.video]->codecpar;
    const AVCodecParameters* b = segment.input->streams[segment.video]->codecpar;
    if (a->codec_id != b->codec_id || a->width != b->width || a->height != b->height || a->format != b->format)
        return "its video (" + std::string(avcodec_get_name(b->codec_id)) + " " + std::to_string(b->width) + "x" +
               std::to_string(b->height) + ") differs from " + first.name + "'s";
    // Segments whose audio is not joined (the whole audio comes from its own
    // part) have no decoder.
    if (!first.decoder && !segment.decoder)
        return {};
    // Just one of the two has a decoder here; the segment's own audio index tells which side lacks
    // the sound.
    if (!first.decoder || !segment.decoder)
        return segment.audio < 0 ? "it has no audio, unlike " + first.name : "it has audio, unlike " + first.name;
    if (first.decoder->sample_rate != segment.decoder->sample_rate ||
        first.decoder->ch_layout.nb_channels != segment.decoder->ch_layout.nb_channels)
        return "its audio's rate or channels differ from " + first.name + "'s";
    return {};
}

// Copies the video packets and decodes the audio of one segment into
// writer; `end` is where the video so far ends (seconds), checked against
// the segment's first picture and moved to its last.
class SegmentCopy {
public:
    // sound: the part that holds the whole audio, copied in step with the
    // video; null when the segments' own audio is joined.
    SegmentCopy(MediaWriter& writer, AVPacket& packet, AVFrame& frame, Segment* sound)
        : writer_(writer), packet_(packet), frame_(frame), sound_(sound)
    {
    }

    // Copies the whole audio's packets up to `until` seconds (all of them
    // when infinite), so that the muxer interleaves without holding the
    // whole audio.
    JoinResult CopySound(double until, std::string& error)
    {
        // Also the state after the sound has run out, so that later calls do nothing.
        if (sound_ == nullptr)
            return JoinResult::Done;
        const AVStream* stream = sound_->input->streams[sound_->audio];
        // Stops once a packet later than `until` has been written, so the sound runs slightly
        // ahead of the picture. With until at 2.0 s, packets at 1.99 and 2.01 are written and the
        // next one waits for the following call.
        while (soundAt_ <= until) {
            const int rc = av_read_frame(sound_->input.get(), &packet_);
            if (rc == AVERROR_EOF) {
                sound_ = nullptr;
                return JoinResult::Done;
            }
            if (rc < 0) {
                error = sound_->name + ": reading the audio failed";
                return JoinResult::BadSegment;
            }
            if (packet_.stream_index == sound_->audio) {
                // A packet without a timestamp is still written, but leaves the position where it
                // was.
                if (packet_.pts != AV_NOPTS_VALUE)
                    soundAt_ = packet_.pts * av_q2d(stream->time_base);
                if (!writer_.WriteAudioPacket(packet_, Rational{stream->time_base.num, stream->time_base.den})) {
                    av_packet_unref(&packet_);
                    error = writer_.Error();
                    return JoinResult::WriteFailed;
                }
            }
            av_packet_unref(&packet_);
        }
        return JoinResult::Done;
    }

    // Reads the segment to its end, so it can be copied once only. `end` moves only on success.
    JoinResult Copy(Segment& segment, double& end, std::string& error)
    {
        const AVStream* video = segment.input->streams[segment.video];
        // The length of one picture in seconds, 0.04 at 25 frames per second; the average rate is
        // preferred, the stream's base rate stands in when it is not known.
        const double frame = 1.0 / av_q2d(video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate);
        bool first = true;
        for (;;) {
            const int rc = av_read_frame(segment.input.get(), &packet_);
            if (rc == AVERROR_EOF)
                break;
            if (rc < 0) {
                error = segment.name + ": reading the segment failed";
                return JoinResult::BadSegment;
            }
            if (packet_.stream_index == segment.video) {
                // A packet without a timestamp is taken to start where the video so far ends,
                // which also passes the check below.
                const double start = packet_.pts == AV_NOPTS_VALUE ? end : packet_.pts * av_q2d(video->time_base);
                // Only the segment's first video packet is checked. Half a picture leaves room for
                // timestamps rounded to the container's time base: at 25 frames per second and an
                // end of 2.000 s, a start at 2.010 passes, while 2.040, one picture missing, is
                // refused.
                if (first && std::fabs(start - end) > frame / 2) {
                    av_packet_unref(&packet_);
                    error = segment.name + ": starts at " + Seconds(start) + " s, but the segments before end at " +
                            Seconds(end) + " s; join the segments of one timeline, in order";
                    return JoinResult::BadSegment;
                }
                first = false;
                // Packets come in decoding order, which with B-frames is not the order shown, so
                // the latest end is kept rather than that of the last packet. A picture at 1.960 s
                // lasting 0.040 s moves it to 2.000.
                last_ = std::max(last_, start + frame);
                if (!writer_.WriteVideoPacket(packet_, Rational{video->time_base.num, video->time_base.den})) {
                    av_packet_unref(&packet_);
                    error = writer_.Error();
                    return JoinResult::WriteFailed;
                }
                // Keeping the sound level with each picture gives the muxer both streams close
                // together in time.
                if (const JoinResult copied = CopySound(start, error); copied != JoinResult::Done)
                    return copied;
            } else if (packet_.stream_index == segment.audio && segment.decoder) {
                const int sent = avcodec_send_packet(segment.decoder.get(), &packet_);
                // The decoder keeps its own reference to the data, so the packet can be released
                // whether or not sending worked.
                av_packet_unref(&packet_);
                // Emptying the decoder after each packet leaves it room for the next one, so a
                // negative result from sending is a real failure, not a full decoder.
                const JoinResult drained = sent < 0 ? Failed(segment, error) : Drain(segment, error);
                if (drained != JoinResult::Done)
                    return drained;
            }
            av_packet_unref(&packet_);
        }
        // A null packet tells the decoder that the input has ended, so that it gives out frames it
        // still holds. Without this a segment's last samples could be lost, and the sound of the
        // segments after it would move forward.
        if (segment.decoder) {
            const JoinResult drained = avcodec_send_packet(segment.decoder.get(), nullptr) < 0
                                           ? Failed(segment, error)
                                           : Drain(segment, error);
            if (drained != JoinResult::Done)
                return drained;
        }
        end = last_;
        return JoinResult::Done;
    }

private:
    static JoinResult Failed(const Segment& segment, std::string& error)
    {
        error = segment.name + ": decoding the segment's audio failed";
        return JoinResult::BadSegment;
    }

    // Hands every decoded audio frame to the writer, as 16-bit samples.
    JoinResult Drain(Segment& segment, std::string& error)
    {
        for (;;) {
            const int rc = avcodec_receive_frame(segment.decoder.get(), &frame_);
            // EAGAIN means the decoder wants another packet, EOF that it is empty after the null
            // packet; both end this round normally.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return JoinResult::Done;
            if (rc < 0)
                return Failed(segment, error);
            const int channels = frame_.ch_layout.nb_channels;
            // One value per sample and channel: 1024 samples in stereo need 2048. The buffer is a
            // member, so its storage is used again from frame to frame.
            samples_.resize(static_cast<std::size_t>(frame_.nb_samples) * static_cast<std::size_t>(channels));
            auto* out = reinterpret_cast<std::uint8_t*>(samples_.data());
            const int made = swr_convert(segment.converter.get(), &out, frame_.nb_samples,
                                         const_cast<const std::uint8_t**>(frame_.extended_data), frame_.nb_samples);
            // Only after the conversion, which reads the frame's data; the channel count was taken
            // beforehand for the same reason.
            av_frame_unref(&frame_);
            if (made < 0)
                return Failed(segment, error);
            // swr_convert counts samples per channel, while WriteAudio is given the count over all
            // channels.
            if (made > 0 && !writer_.WriteAudio(samples_.data(), made * channels)) {
                error = writer_.Error();
                return JoinResult::WriteFailed;
            }
        }
    }

    MediaWriter& writer_;
    AVPacket& packet_;
    AVFrame& frame_;
    // Not owned; set to null by CopySound when the file is read through.
    Segment* sound_;
    // The start of the last sound packet written, in seconds; minus infinity lets the first call
    // read at least one packet whatever its time.
    double soundAt_ = -INFINITY;
    std::vector<std::int16_t> samples_;
    // Kept across segments, so the end of the video never moves back.
    double last_ = 0.0;
};

} // namespace

// BadSegment stands for a part that cannot be read or does not fit, WriteFailed for trouble with
// the output or memory; error is set in both cases. A failure once copying has begun leaves
// without calling Finish on the writer.
JoinResult JoinSegments(const std::vector<std::filesystem::path>& parts, const std::filesystem::path& path,
                        const ContainerFormat& container, const Encoding& encoding, std::string& error)
{
    // Every segment is opened and checked before the output is started, so
    // that a misfit fails the join before anything is written; each is then
    // read once, in order, and closed.
    std::vector<Segment> segments;
    Segment sound;
    for (const std::filesystem::path& part : parts) {
        Segment segment;
        if (!OpenStreams(part, segment, error))
            return JoinResult::BadSegment;
        // Segments keep the order given, which is the order they are joined in; the file of audio
        // alone may stand anywhere among them.
        if (segment.video >= 0) {
            segments.push_back(std::move(segment));
            continue;
        }
        // An open input doubles as the mark that the sound has been found.
        if (sound.input) {
            error = segment.name + ": a second file of audio alone, after " + sound.name +
                    "; the join takes the timeline's whole audio once";
            return JoinResult::BadSegment;
        }
        sound = std::move(segment);
    }
    if (segments.empty()) {
        error = sound.name + ": the join has no segment with video";
        return JoinResult::BadSegment;
    }
    for (Segment& segment : segments) {
        // With a separate sound file the segments' own audio is ignored, so it may be lossy or
        // absent. The decoder has to be opened before Mismatch, which compares decoders; the first
        // segment is compared with itself and passes.
        if (!sound.input && segment.audio >= 0 && !OpenSegmentAudio(segment, error))
            return JoinResult::BadSegment;
        if (const std::string problem = Mismatch(segments[0], segment); !problem.empty()) {
            error = segment.name + ": " + problem;
            return JoinResult::BadSegment;
        }
    }
    const Segment& first = segments[0];
    const AVStream* video = first.input->streams[first.video];
    const double start = video->start_time != AV_NOPTS_VALUE ? video->start_time * av_q2d(video->time_base) : 0.0;
    CopiedStream copiedAudio;
    if (sound.input) {
        const AVStream* stream = sound.input->streams[sound.audio];
        // Its first packet may start before 0 by the encoder's priming,
        // which is far less than a frame.
        const double soundStart =
            stream->start_time != AV_NOPTS_VALUE ? stream->start_time * av_q2d(stream->time_base) : 0.0;
        // Allows for priming: sound starting at -0.021 s against video at 0 passes, a start at 0.5
        // s does not.
        if (std::fabs(soundStart - start) > 0.1) {
            error = sound.name + ": the audio starts at " + Seconds(soundStart) + " s, the video at " +
                    Seconds(start) + " s; render the audio of the whole timeline";
            return JoinResult::BadSegment;
        }
        copiedAudio = CopiedStream{stream->codecpar, Rational{stream->time_base.num, stream->time_base.den}};
    }
    AudioStreamFormat audio;
    if (first.decoder)
        audio = AudioStreamFormat{first.decoder->sample_rate, first.decoder->ch_layout.nb_channels, 0};
    // At most one kind of audio is passed: no segment has a decoder when there is a sound file,
    // and copiedAudio stays empty when there is none.
    std::unique_ptr<MediaWriter> writer =
        OpenAvCopyWriter(path, container, encoding,
                         CopiedStream{video->codecpar, Rational{video->time_base.num, video->time_base.den}},
                         first.decoder ? &audio : nullptr, copiedAudio, error);
    if (!writer)
        return JoinResult::WriteFailed;
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!packet || !frame) {
        error = "out of memory";
        return JoinResult::WriteFailed;
    }
    SegmentCopy copy(*writer, *packet, *frame, sound.input ? &sound : nullptr);
    // Begins at the first segment's own start rather than at 0, so joining segments from the
    // middle of a timeline passes the first check.
    double end = start;
    for (Segment& segment : segments) {
        const JoinResult result = copy.Copy(segment, end, error);
        if (result != JoinResult::Done)
            return result;
        // Closes each file as soon as it is copied. The first segment's streams are gone after the
        // first round, so `video` must not be used from then on.
        segment.input.reset();
    }
    // Sound reaching past the last picture is still unread here; an infinite limit copies up to
    // the end of the file, and it has to happen before Finish.
    if (const JoinResult rest = copy.CopySound(INFINITY, error); rest != JoinResult::Done)
        return rest;
    if (!writer->Finish()) {
        error = writer->Error();
        return JoinResult::WriteFailed;
    }
    return JoinResult::Done;
}

} // namespace render
