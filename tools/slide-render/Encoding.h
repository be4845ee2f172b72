// The containers slide-render writes through libavformat, the encoders it
// offers for them, and the settings a user may give (on the command line or
// in the timeline's Output section), checked against each other.
#ifndef SLIDE_RENDER_ENCODING_H
#define SLIDE_RENDER_ENCODING_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace render {

// What the user asked for; a setting left out takes the encoder's default.
struct EncodeSettings {
    std::string videoCodec;                    // "h264", "vp9", "mpeg4"
    std::string audioCodec;                    // "aac", "opus", "mp3", "flac"
    std::string preset;                        // x264's speed preset
    std::optional<int> crf;                    // constant quality
    std::optional<std::int64_t> videoBitrate;  // bits per second
    std::optional<std::int64_t> audioBitrate;  // bits per second
};

// A name may be offered by more than one encoder (h264: libx264, else
// OpenH264's); the first the build has serves it.
struct OfferedVideoCodec {
    const char* name;          // as the user writes it
    const char* encoder;       // libavcodec's encoder
    bool presets;              // takes x264's preset names
    const char* defaultPreset; // null without presets
    int crfMax;                // 0: no constant-quality mode
    int defaultCrf;            // used when neither crf nor bitrate is given
    int maxSide;               // the widest and highest picture it encodes; 0: FFmpeg's limit alone
    // For an encoder that only keeps to a bitrate: the bitrate it gets when
    // none is given, in bits per pixel of each frame; 0: it has a quality
    // of its own.
    double defaultBitsPerPixel;
};

struct OfferedAudioCodec {
    const char* name;
    const char* encoder;
    bool bitrate;              // false for a lossless encoder
};

struct ContainerFormat {
    const char* extension;     // ".mp4"
    const char* muxer;         // libavformat's name
    std::vector<const char*> video;  // the codecs it holds, the default first
    std::vector<const char*> audio;
};

// Whether the build that runs has the libavcodec encoder so named
// ("libx264"); a test gives its own lookup to stand for a build without one.
using EncoderLookup = bool (*)(const char* encoder);
bool BuildHasEncoder(const char* encoder);

// The container for a lower-case extension, null when slide-render does not
// write it or the build that runs has no muxer for it.
const ContainerFormat* ContainerOf(const std::string& extension);

// Every extension this build writes, for messages: ".mp4, .m4v, ...".
std::string SupportedExtensions();

// The offered codec so named (of a name several encoders offer, the first
// the build has, else the first), null for any other name; whether this
// build encodes it is VideoCodecProblem's and AudioCodecProblem's to say.
const OfferedVideoCodec* VideoCodecOf(const std::string& name, EncoderLookup hasEncoder = BuildHasEncoder);
const OfferedAudioCodec* AudioCodecOf(const std::string& name);

// Why name cannot be asked for as a codec, naming what this build offers
// instead ("unknown video codec 'h265' (this build offers h264, vp9,
// mpeg4)", "this build has no encoder for h264 (libx264 or libopenh264); it
// offers vp9, mpeg4"); empty when it can.
std::string VideoCodecProblem(const std::string& name, EncoderLookup hasEncoder = BuildHasEncoder);
std::string AudioCodecProblem(const std::string& name, EncoderLookup hasEncoder = BuildHasEncoder);

// The video codecs this build encodes, each name once (served by the first
// encoder the build has), in the order --help lists them.
std::vector<const OfferedVideoCodec*> EncodableVideoCodecs(EncoderLookup hasEncoder = BuildHasEncoder);

// For --help: each container this build writes, with the codecs it encodes
// for it, the default first, one line each ("  .webm  video vp9; audio
// opus"); then, for a codec whose encoder here keeps to a bitrate alone,
// that it takes --bitrate rather than --crf or --preset.
std::string BuildFormatsText(EncoderLookup hasEncoder = BuildHasEncoder);

// What the writer uses: the codecs chosen and their settings, all checked.
struct Encoding {
    const OfferedVideoCodec* video = nullptr;
    const OfferedAudioCodec* audio = nullptr;
    std::string preset;              // empty: the codec takes none
    int crf = -1;                    // -1: bitrate or the encoder's fixed quality
    std::int64_t videoBitrate = 0;   // 0: not given
    std::int64_t audioBitrate = 0;   // 0: 64 kb/s per channel (up to two)
    // False for a segment (--range): no B-frames, so that packets come in
    // the order they are shown and a join's stream copy needs no decode
    // timestamps Matroska does not store.
    bool reorderFrames = true;
};

// The settings for container, the command line's over the timeline's
// (a rate given on the command line, crf or bitrate, replaces both of the
// timeline's). A codec left out is the container's first that this build
// encodes. False with error set for a codec the container cannot hold or
// this build does not encode, a crf the codec does not take, both crf and
// bitrate, an unknown preset and the like.
bool ResolveEncoding(const ContainerFormat& container, const EncodeSettings& timeline, const EncodeSettings& command,
                     Encoding& encoding, std::string& error, EncoderLookup hasEncoder = BuildHasEncoder);

// Why the video codec of encoding cannot encode the timeline's picture
// size (the encoded picture is that size made even), naming the limit;
// empty when it can.
std::string PictureSizeProblem(const Encoding& encoding, int width, int height);

// The video bitrate the encoder gets for a picture of width x height at
// frameRate: the one given, else for a codec that keeps to a bitrate alone
// its default bits per pixel (at least 100 kb/s); 0 when the encoder takes
// a quality instead.
std::int64_t VideoBitrate(const Encoding& encoding, int width, int height, double frameRate);

// "2M", "800k", "128000" as bits per second (at least 1000, at most
// 1000M). False when text is not such a rate.
bool ParseBitrate(const std::string& text, std::int64_t& bitsPerSecond);

} // namespace render

#endif
