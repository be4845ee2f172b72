// A container written through libavformat with the encoders and settings
// the user chose (H.264 and AAC by default, VP9 and Opus in WebM; H.264 by
// x264 or, in the LGPL build, OpenH264),
// interleaved by time.
#include "MediaWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace render {

namespace {

// libvpx's limits: at most 16 threads, and tiles at least 256 pixels wide.
constexpr int kMostVp9Threads = 16;
constexpr int kLeastVp9TileWidth = 256;
// Frames from one key frame to the next where the encoder has no default of
// its own: x264's.
constexpr int kKeyFrameInterval = 250;

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

bool IsMp4Family(const AVOutputFormat* format)
{
    // The substring test also takes in muxers whose name merely contains "mp4"; "webm" or
    // "matroska" match none of the three.
    return std::strcmp(format->name, "mp4") == 0 || std::strcmp(format->name, "mov") == 0 ||
           std::strstr(format->name, "mp4") != nullptr;
}

// The sample format the encoder takes: planar float where it can (the
// resampler's natural output), otherwise its first.
AVSampleFormat EncoderSampleFormat(const AVCodec* codec)
{
    // A null list means that the encoder names no formats; planar float is then assumed.
    if (codec->sample_fmts == nullptr)
        return AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLTP)
            return *f;
    return codec->sample_fmts[0];
}

// The sample rate the encoder takes: the slide's own when it is supported,
// otherwise 48000 Hz, resampled.
int EncoderSampleRate(const AVCodec* codec, int rate)
{
    // A null list sets no limit, so the slide's rate stands. With a list of only 48000 and 24000,
    // a 44100 Hz slide falls through to 48000.
    if (codec->supported_samplerates == nullptr)
        return rate;
    for (const int* r = codec->supported_samplerates; *r != 0; ++r)
        if (*r == rate)
            return rate;
    return 48000;
}

class AvWriter final : public MediaWriter {
public:
    ~AvWriter() override
    {
        // Open may have stopped at any step, so each of these can still be null, which the
        // library's free functions accept. The streams are not freed here because they belong to
        // format_.
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        swr_free(&resampler_);
        av_audio_fifo_free(fifo_);
        av_frame_free(&audioFrame_);
        av_packet_free(&packet_);
        // pb is null when Open ended before avio_open2 or when Finish has already closed the file.
        // Otherwise the file is closed here, since avformat_free_context does not do it.
        if (format_ != nullptr && format_->pb != nullptr)
            avio_closep(&format_->pb);
        avformat_free_context(format_);
        FreeConverted();
    }

    AvWriter(const ContainerFormat& container, const Encoding& encoding) : container_(container), encoding_(encoding)
    {
    }

    bool Open(const std::filesystem::path& path, const VideoStreamFormat* video, const AudioStreamFormat* audio,
              const CopiedStream& copiedVideo = {}, const CopiedStream& copiedAudio = {})
    {
        // The "file:" prefix keeps a name with a colon from being taken for
        // another protocol.
        const std::string url = "file:" + path.u8string();
        const AVOutputFormat* container = av_guess_format(container_.muxer, nullptr, nullptr);
        if (container == nullptr)
            return Fail(std::string("libavformat has no ") + container_.muxer + " muxer");
        int rc = avformat_alloc_output_context2(&format_, container, nullptr, url.c_str());
        if (rc < 0 || format_ == nullptr)
            return Fail("libavformat cannot write '" + path.u8string() + "'");
        packet_ = av_packet_alloc();
        if (packet_ == nullptr)
            return Fail("out of memory");
        if (video != nullptr && !OpenVideo(*video))
            return false;
        if (copiedVideo.codec != nullptr && !CopyStream(copiedVideo, "video", videoStream_))
            return false;
        if (copiedVideo.codec != nullptr) {
            pictureWidth_ = copiedVideo.codec->width;
            pictureHeight_ = copiedVideo.codec->height;
        }
        if (audio != nullptr && !OpenAudio(*audio))
            return false;
        if (copiedAudio.codec != nullptr && !CopyStream(copiedAudio, "audio", audioStream_))
            return false;

        AVDictionary* io = nullptr;
        av_dict_set(&io, "protocol_whitelist", "file", 0);
        rc = avio_open2(&format_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &io);
        av_dict_free(&io);
        if (rc < 0)
            return Fail("cannot create '" + path.u8string() + "': " + AvError(rc));
        format_->protocol_whitelist = av_strdup("file");

        // Without it Matroska and WebM get random identifiers and every
        // container a version string, so the same timeline would not give
        // the same bytes twice.
        format_->flags |= AVFMT_FLAG_BITEXACT;
        AVDictionary* options = nullptr;
        if (IsMp4Family(format_->oformat))
            av_dict_set(&options, "movflags", "+faststart", 0);
        rc = avformat_write_header(format_, &options);
        av_dict_free(&options);
        if (rc < 0)
            return Fail("cannot start '" + path.u8string() + "': " + AvError(rc));
        return true;
    }

    // The size after rounding down to even numbers, 0 without a video stream: a 321x241 format
    // gives 320x240.
    int PictureWidth() const override { return pictureWidth_; }
    int PictureHeight() const override { return pictureHeight_; }

    bool WriteVideo(const AVFrame& picture, std::int64_t index) override
    {
        if (video_ == nullptr)
            return Fail("the output has no video stream");
        // The clone has its own fields but shares reference-counted pixels, so the time can be set
        // without touching the caller's picture.
        AVFrame* frame = av_frame_clone(&picture);
        if (frame == nullptr)
            return Fail("out of memory");
        // The time base is one frame, so the index is the time: index 50 at 25 frames per second
        // is 2 seconds.
        frame->pts = index;
        const bool ok = Encode(video_, videoStream_, frame);
        av_frame_free(&frame);
        return ok;
    }

    bool WriteVideoPacket(AVPacket& packet, Rational timeBase) override
    {
        if (videoStream_ == nullptr || video_ != nullptr)
            return Fail("the output takes no encoded video");
        return WritePacket(packet, timeBase, *videoStream_);
    }

    bool WriteAudioPacket(AVPacket& packet, Rational timeBase) override
    {
        if (audioStream_ == nullptr || audio_ != nullptr)
            return Fail("the output takes no encoded audio");
        return WritePacket(packet, timeBase, *audioStream_);
    }

    bool WriteAudio(const std::int16_t* samples, std::int32_t count) override
    {
        if (audio_ == nullptr)
            return Fail("the output has no audio stream");
        // count covers all channels together: 2048 samples in stereo are 1024 sample frames.
        const int frames = count / inputChannels_;
        const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
        return Resample(&in, frames) && DrainFifo(false);
    }

    bool Finish() override
    {
        // The order matters: first the resampler's remainder goes into the FIFO, then the FIFO is
        // emptied with its short last frame, and only then does the null frame flush the encoder,
        // which accepts no more input afterwards.
        if (audio_ != nullptr && !(Resample(nullptr, 0) && DrainFifo(true) && Encode(audio_, audioStream_, nullptr)))
            return false;
        if (video_ != nullptr && !Encode(video_, videoStream_, nullptr))
            return false;
        // Comes after both flushes, since it also writes out the packets still held back for
        // interleaving.
        const int rc = av_write_trailer(format_);
        if (rc < 0)
            return Fail("cannot complete the file: " + AvError(rc));
        // Sets pb to null, so the destructor does not close the file again.
        avio_closep(&format_->pb);
        return true;
    }

private:
    void FreeConverted()
    {
        // All channel planes lie in one block that starts at converted_[0]; the array of plane
        // pointers is a second allocation and goes after it.
        if (converted_ != nullptr)
            av_freep(&converted_[0]);
        av_freep(&converted_);
        convertedRoom_ = 0;
    }

    AVStream* NewStream(AVCodecContext* codec)
    {
        // Such containers keep the codec's setup data in the file header instead of the packets.
        // The encoder reads this flag when it is opened, so NewStream has to run before
        // avcodec_open2.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVStream* stream = avformat_new_stream(format_, nullptr);
        if (stream != nullptr)
            stream->time_base = codec->time_base;
        return stream;
    }

    bool OpenVideo(const VideoStreamFormat& format)
    {
        const OfferedVideoCodec& chosen = *encoding_.video;
        const AVCodec* codec = avcodec_find_encoder_by_name(chosen.encoder);
        if (codec == nullptr)
            return Fail(std::string("libavcodec has no ") + chosen.encoder + " encoder for " + chosen.name +
                        " video: choose another --video-codec");
        if (avformat_query_codec(format_->oformat, codec->id, FF_COMPLIANCE_NORMAL) != 1)
            return Fail(std::string("the ") + format_->oformat->name + " container cannot hold " + codec->long_name +
                        " video");
        video_ = avcodec_alloc_context3(codec);
        if (video_ == nullptr)
            return Fail("out of memory");
        // 4:2:0 encoders need an even size; an odd last row or column is
        // left out.
        pictureWidth_ = format.width & ~1;
        pictureHeight_ = format.height & ~1;
        if (pictureWidth_ == 0 || pictureHeight_ == 0)
            return Fail("the video is too small to encode (" + std::to_string(format.width) + "x" +
                        std::to_string(format.height) + ")");
        const Rational rate = FrameRateRational(format.frameRate);
        video_->width = pictureWidth_;
        video_->height = pictureHeight_;
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        video_->framerate = AVRational{rate.num, rate.den};
        video_->time_base = AVRational{rate.den, rate.num};
        // The library's frames: BT.601 at limited range. A player that
        // finds primaries and transfer unsaid guesses them from the picture
        // size, and takes BT.709 for HD; what the library makes is meant to
        // be shown as BT.601, so all four are said.
        video_->color_range = AVCOL_RANGE_MPEG;
        video_->colorspace = AVCOL_SPC_SMPTE170M;
        video_->color_primaries = AVCOL_PRI_SMPTE170M;
        video_->color_trc = AVCOL_TRC_SMPTE170M;
        SetVideoQuality(chosen);
        SetVideoThreads(chosen);
        videoStream_ = NewStream(video_);
        if (videoStream_ == nullptr)
            return Fail("out of memory");
        int rc = avcodec_open2(video_, codec, nullptr);
        if (rc < 0)
            return Fail(std::string("cannot open the ") + codec->name + " encoder: " + AvError(rc));
        rc = avcodec_parameters_from_context(videoStream_->codecpar, video_);
        return rc < 0 ? Fail("cannot describe the video stream: " + AvError(rc)) : true;
    }

    bool CopyStream(const CopiedStream& copied, const char* kind, AVStream*& stream)
    {
        if (avformat_query_codec(format_->oformat, copied.codec->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            return Fail(std::string("the ") + format_->oformat->name + " container cannot hold " +
                        avcodec_get_name(copied.codec->codec_id) + " " + kind);
        stream = avformat_new_stream(format_, nullptr);
        if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, copied.codec) < 0)
            return Fail("out of memory");
        // The source container's tag may mean nothing in another one.
        stream->codecpar->codec_tag = 0;
        stream->time_base = AVRational{copied.timeBase.num, copied.timeBase.den};
        return true;
    }

    // A copied packet, its timestamps (in timeBase) kept: for audio these
    // include the encoder's priming, which the muxer writes again.
    bool WritePacket(AVPacket& packet, Rational timeBase, const AVStream& stream)
    {
        av_packet_rescale_ts(&packet, AVRational{timeBase.num, timeBase.den}, stream.time_base);
        packet.stream_index = stream.index;
        packet.pos = -1;
        const int rc = av_interleaved_write_frame(format_, &packet);
        return rc < 0 ? Fail("writing the file failed: " + AvError(rc)) : true;
    }

    // The rate control and speed the encoding asks for, in each encoder's
    // own options.
    void SetVideoQuality(const OfferedVideoCodec& chosen)
    {
        void* own = video_->priv_data;
        if (std::strcmp(chosen.encoder, "ffv1") == 0)
            return;
        if (!encoding_.reorderFrames)
            video_->max_b_frames = 0;
        const std::int64_t bitrate =
            VideoBitrate(encoding_, pictureWidth_, pictureHeight_, av_q2d(video_->framerate));
        if (bitrate > 0)
            video_->bit_rate = bitrate;
        if (chosen.defaultBitsPerPixel > 0.0) {
            // OpenH264 keeps to the bitrate above. Left alone it makes a
            // key frame only at the start; x264's default interval keeps a
            // long render seekable.
            video_->gop_size = kKeyFrameInterval;
        } else if (chosen.presets) {
            av_opt_set(own, "preset", encoding_.preset.c_str(), 0);
            if (encoding_.crf >= 0)
                av_opt_set_int(own, "crf", encoding_.crf, 0);
        } else if (std::strcmp(chosen.encoder, "libvpx-vp9") == 0) {
            // Constant quality is crf with no target bitrate; "good" at
            // speed 5 with row threads keeps a render near real time.
            if (encoding_.crf >= 0) {
                av_opt_set_int(own, "crf", encoding_.crf, 0);
                video_->bit_rate = 0;
            }
            av_opt_set(own, "deadline", "good", 0);
            av_opt_set_int(own, "cpu-used", 5, 0);
        } else if (encoding_.videoBitrate == 0) {
            video_->flags |= AV_CODEC_FLAG_QSCALE;
            video_->global_quality = FF_QP2LAMBDA * 3;
        }
        if (std::strcmp(chosen.encoder, "mpeg4") == 0)
            video_->gop_size = 12;
    }

    // Every core the process may run on, as the ffmpeg tool encodes by
    // default: libavcodec's automatic count for the encoders that thread by
    // themselves (x264's frame threads, MPEG-4's slices). libvpx takes its
    // threads from the count alone and, left at one, keeps a render on about
    // one core: it gets the usable cores, tile columns as many as the width
    // holds (a tile is at least 256 pixels wide) and row threads, which keep
    // the cores busy where there are fewer columns than cores.
    void SetVideoThreads(const OfferedVideoCodec& chosen)
    {
        video_->thread_count = 0;
        if (std::strcmp(chosen.encoder, "libvpx-vp9") != 0)
            return;
        video_->thread_count = std::min(av_cpu_count(), kMostVp9Threads);
        int tileColumnsLog2 = 0;
        while ((pictureWidth_ >> (tileColumnsLog2 + 1)) >= kLeastVp9TileWidth && tileColumnsLog2 < 6)
            ++tileColumnsLog2;
        void* own = video_->priv_data;
        av_opt_set_int(own, "tile-columns", tileColumnsLog2, 0);
        av_opt_set_int(own, "row-mt", 1, 0);
    }

    bool OpenAudio(const AudioStreamFormat& format)
    {
        const OfferedAudioCodec& chosen = *encoding_.audio;
        const AVCodec* codec = avcodec_find_encoder_by_name(chosen.encoder);
        if (codec == nullptr)
            return Fail(std::string("libavcodec has no ") + chosen.encoder + " encoder for " + chosen.name +
                        " audio: choose another --audio-codec");
        if (avformat_query_codec(format_->oformat, codec->id, FF_COMPLIANCE_NORMAL) != 1)
            return Fail(std::string("the ") + format_->oformat->name + " container cannot hold " + codec->long_name +
                        " audio");
        audio_ = avcodec_alloc_context3(codec);
        if (audio_ == nullptr)
            return Fail("out of memory");
        inputChannels_ = format.channels;
        const int rate = EncoderSampleRate(codec, format.sampleRate);
        audio_->sample_fmt = EncoderSampleFormat(codec);
        audio_->sample_rate = rate;
        audio_->time_base = AVRational{1, rate};
        if (chosen.bitrate)
            audio_->bit_rate = encoding_.audioBitrate > 0 ? encoding_.audioBitrate
                                                          : 64000LL * (format.channels < 2 ? 1 : 2);
        av_channel_layout_default(&audio_->ch_layout, format.channels);
        audioPts_ = av_rescale(format.firstSample, rate, format.sampleRate);
        audioStream_ = NewStream(audio_);
        if (audioStream_ == nullptr)
            return Fail("out of memory");
        int rc = avcodec_open2(audio_, codec, nullptr);
        if (rc < 0)
            return Fail(std::string("cannot open the ") + codec->name + " encoder for " +
                        std::to_string(format.channels) + " channels at " +
                        std::to_string(rate) + " Hz: " + AvError(rc) + " (a .wav output takes any format)");
        rc = avcodec_parameters_from_context(audioStream_->codecpar, audio_);
        if (rc < 0)
            return Fail("cannot describe the audio stream: " + AvError(rc));

        AVChannelLayout inputLayout;
        av_channel_layout_default(&inputLayout, format.channels);
        rc = swr_alloc_set_opts2(&resampler_, &audio_->ch_layout, audio_->sample_fmt, rate, &inputLayout,
                                 AV_SAMPLE_FMT_S16, format.sampleRate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        if (rc < 0 || swr_init(resampler_) < 0)
            return Fail("cannot set up the audio conversion");
        fifo_ = av_audio_fifo_alloc(audio_->sample_fmt, audio_->ch_layout.nb_channels, std::max(audio_->frame_size, 1));
        audioFrame_ = av_frame_alloc();
        return fifo_ != nullptr && audioFrame_ != nullptr ? true : Fail("out of memory");
    }

    // Converts frames sample frames (none, with a null input: the
    // resampler's remainder) into the FIFO.
    bool Resample(const std::uint8_t** input, int frames)
    {
        // An upper bound that includes samples the resampler still holds from earlier calls, so
        // the conversion below has room for everything.
        const int room = swr_get_out_samples(resampler_, frames);
        if (room < 0)
            return Fail("audio conversion failed");
        // The buffer is kept between calls and replaced only when a larger one is needed.
        if (room > convertedRoom_) {
            FreeConverted();
            int linesize = 0;
            if (av_samples_alloc_array_and_samples(&converted_, &linesize, audio_->ch_layout.nb_channels, room,
                                                   audio_->sample_fmt, 0) < 0)
                return Fail("out of memory");
            convertedRoom_ = room;
        }
        // May give 0 without an error, when the resampler keeps the input until more arrives.
        const int made = swr_convert(resampler_, converted_, convertedRoom_, input, frames);
        if (made < 0)
            return Fail("audio conversion failed");
        if (made > 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_), made) < made)
            return Fail("out of memory");
        return true;
    }

    // Encodes the FIFO in encoder frames; at the end also the last, shorter
    // frame.
    bool DrainFifo(bool final)
    {
        const int frameSize = audio_->frame_size > 0 ? audio_->frame_size : 1024;
        // With frames of 1024 and 2500 samples waiting, two frames go out and 452 stay for the
        // next call; with final set, those 452 go out as a short frame, which encoders of fixed
        // frame size accept only as the last one.
        while (av_audio_fifo_size(fifo_) >= frameSize || (final && av_audio_fifo_size(fifo_) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(fifo_));
            // The encoder may still hold the previous buffer, so each round drops this reference
            // and gets a new buffer. The unref also clears the fields, hence they are all set
            // again.
            av_frame_unref(audioFrame_);
            audioFrame_->nb_samples = n;
            audioFrame_->format = audio_->sample_fmt;
            audioFrame_->sample_rate = audio_->sample_rate;
            if (av_channel_layout_copy(&audioFrame_->ch_layout, &audio_->ch_layout) < 0 ||
                av_frame_get_buffer(audioFrame_, 0) < 0)
                return Fail("out of memory");
            if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(audioFrame_->data), n) < n)
                return Fail("audio conversion failed");
            audioFrame_->pts = audioPts_;
            audioPts_ += n;
            if (!Encode(audio_, audioStream_, audioFrame_))
                return false;
        }
        return true;
    }

    // Sends frame (null: flush) and writes every packet the encoder has
    // ready.
    bool Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame)
    {
        // The loop below empties the encoder after every frame, so it has room for the next one
        // and does not answer EAGAIN here.
        int rc = avcodec_send_frame(codec, frame);
        if (rc < 0)
            return Fail("encoding failed: " + AvError(rc));
        for (;;) {
            rc = avcodec_receive_packet(codec, packet_);
            // EAGAIN: the encoder wants another frame first. AVERROR_EOF: the flush is complete.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return Fail("encoding failed: " + AvError(rc));
            // Each video packet lasts one frame; without it the container
            // would end the last frame at its start.
            if (codec == video_ && packet_->duration == 0)
                packet_->duration = 1;
            // Converts times and duration together, so the duration above must be set before this,
            // in encoder ticks. From 1/25 to 1/12800, time 3 becomes 1536.
            av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            // Takes over the packet's data and leaves packet_ blank for the next round. The muxer
            // may hold packets back until it can order both streams by time.
            rc = av_interleaved_write_frame(format_, packet_);
            if (rc < 0)
                return Fail("writing the file failed: " + AvError(rc));
        }
    }

    // References, not copies: the caller's objects must live at least until Open returns, the last
    // place that reads them.
    const ContainerFormat& container_;
    const Encoding& encoding_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    AVFrame* audioFrame_ = nullptr;
    std::uint8_t** converted_ = nullptr;
    // Capacity of converted_ in samples per channel.
    int convertedRoom_ = 0;
    int inputChannels_ = 1;
    // Time of the next audio frame: the samples per channel sent to the encoder so far.
    std::int64_t audioPts_ = 0;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
};

} // namespace

// A null video or audio format leaves that stream out. On failure the result is null and error
// holds the reason, copied before the half-built writer is destroyed.
std::unique_ptr<MediaWriter> OpenAvWriter(const std::filesystem::path& path, const ContainerFormat& container,
                                          const Encoding& encoding, const VideoStreamFormat* video,
                                          const AudioStreamFormat* audio, std::string& error)
{
    auto writer = std::make_unique<AvWriter>(container, encoding);
    if (!writer->Open(path, video, audio)) {
        error = writer->Error();
        return nullptr;
    }
    return writer;
}

std::unique_ptr<MediaWriter> OpenAvCopyWriter(const std::filesystem::path& path, const ContainerFormat& container,
                                              const Encoding& encoding, const CopiedStream& video,
                                              const AudioStreamFormat* audio, const CopiedStream& copiedAudio,
                                              std::string& error)
{
    auto writer = std::make_unique<AvWriter>(container, encoding);
    if (!writer->Open(path, nullptr, audio, video, copiedAudio)) {
        error = writer->Error();
        return nullptr;
    }
    return writer;
}

} // namespace render
