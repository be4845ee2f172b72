// An output file that takes the rendered streams: pictures in order of
// their frame index, audio in blocks of interleaved 16-bit samples.
#ifndef SLIDE_RENDER_MEDIAWRITER_H
#define SLIDE_RENDER_MEDIAWRITER_H

#include "Encoding.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

struct AVCodecParameters;
struct AVFrame;
struct AVPacket;

namespace render {

struct VideoStreamFormat {
    int width = 0;            // the slide's output size
    int height = 0;
    double frameRate = 0.0;   // frames per second
};

struct AudioStreamFormat {
    int sampleRate = 0;
    int channels = 0;
    std::int64_t firstSample = 0;   // the timestamp of the first sample frame (a range's start)
};

// A rational approximation of a frame rate (e.g. 30000/1001 for 29.97).
struct Rational {
    int num = 0;
    int den = 1;
};

class MediaWriter {
public:
    virtual ~MediaWriter() = default;

    // The size of the pictures WriteVideo takes (the slide's size, made
    // even where the encoder needs it).
    virtual int PictureWidth() const = 0;
    virtual int PictureHeight() const = 0;

    // Writes the picture of frame `index` (0, 1, 2, ...), a YUV420P frame
    // of the picture size. False on failure, with Error() set.
    virtual bool WriteVideo(const AVFrame& picture, std::int64_t index) = 0;
    // Writes an encoded video packet unchanged, its timestamps in timeBase:
    // the stream copy of a join. Only a writer opened with a copied video
    // stream takes it.
    virtual bool WriteVideoPacket(AVPacket& packet, Rational timeBase)
    {
        (void)packet;
        (void)timeBase;
        return Fail("the output takes no encoded video");
    }
    // The same for an audio stream copied whole (a join's).
    virtual bool WriteAudioPacket(AVPacket& packet, Rational timeBase)
    {
        (void)packet;
        (void)timeBase;
        return Fail("the output takes no encoded audio");
    }
    // Writes count samples (a whole number of sample frames).
    virtual bool WriteAudio(const std::int16_t* samples, std::int32_t count) = 0;
    // Completes the file. False on failure, with Error() set.
    virtual bool Finish() = 0;

    const std::string& Error() const { return error_; }

protected:
    bool Fail(std::string message)
    {
        if (error_.empty())
            error_ = std::move(message);
        return false;
    }

private:
    std::string error_;
};

// "writing the KIND file failed", with the system's reason (such as "No
// space left on device") when error, the errno of the failed write, holds
// one.
std::string WriteFailure(const char* kind, int error);

Rational FrameRateRational(double frameRate);

// The three kinds of output: a WAV file (audio only), a Y4M file (raw
// video only), and a container written by libavformat with the encoding's
// codecs and settings, where a null format leaves that stream out. Each
// returns null on failure, with error set.
std::unique_ptr<MediaWriter> OpenWavWriter(const std::filesystem::path& path, const AudioStreamFormat& audio,
                                           std::string& error);
std::unique_ptr<MediaWriter> OpenY4mWriter(const std::filesystem::path& path, const VideoStreamFormat& video,
                                           std::string& error);
std::unique_ptr<MediaWriter> OpenAvWriter(const std::filesystem::path& path, const ContainerFormat& container,
                                          const Encoding& encoding, const VideoStreamFormat* video,
                                          const AudioStreamFormat* audio, std::string& error);
// A stream another file holds, to be copied packet for packet.
struct CopiedStream {
    const AVCodecParameters* codec = nullptr;   // null: no such stream
    Rational timeBase;                          // of the packets handed over
};

// A container whose video stream is a copy of `video` (packets through
// WriteVideoPacket) and whose audio is encoded from samples (audio) or a
// copy of copiedAudio (packets through WriteAudioPacket); at most one of
// the two.
std::unique_ptr<MediaWriter> OpenAvCopyWriter(const std::filesystem::path& path, const ContainerFormat& container,
                                              const Encoding& encoding, const CopiedStream& video,
                                              const AudioStreamFormat* audio, const CopiedStream& copiedAudio,
                                              std::string& error);

} // namespace render

#endif
