#include "Encoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace render {

namespace {

// x264's names, fastest first.
const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                "medium",    "slow",      "slower",   "veryslow", "placebo"};

// The least bitrate an encoder that keeps to a bitrate alone gets by
// default: below it a small picture's text blurs.
constexpr std::int64_t kLeastDefaultBitrate = 100000;

const OfferedVideoCodec kVideoCodecs[] = {
    {"h264", "libx264", true, "veryfast", 51, 20, 0, 0.0},
    // OpenH264 (the LGPL build's H.264) has no constant-quality mode that
    // FFmpeg's wrapper reaches: it keeps to a bitrate. A tenth of a bit
    // per pixel is about what x264 spends at its default crf on the demo
    // timeline (0.09; 2.3 Mb/s for 720p at 25 fps).
    {"h264", "libopenh264", false, nullptr, 0, 0, 0, 0.1},
    {"vp9", "libvpx-vp9", false, nullptr, 63, 32, 0, 0.0},
    // MPEG-4 Visual codes the size in 13 bits.
    {"mpeg4", "mpeg4", false, nullptr, 0, 0, 8191, 0.0},
    // Lossless and every frame a key frame: segments to compare or to join
    // without a loss.
    {"ffv1", "ffv1", false, nullptr, 0, 0, 0, 0.0},
};

const OfferedAudioCodec kAudioCodecs[] = {
    {"aac", "aac", true},
    {"opus", "libopus", true},
    {"mp3", "libmp3lame", true},
    {"flac", "flac", false},
};

const ContainerFormat kContainers[] = {
    {".mp4", "mp4", {"h264", "mpeg4", "vp9"}, {"aac", "mp3", "opus"}},
    {".m4v", "mp4", {"h264", "mpeg4", "vp9"}, {"aac", "mp3", "opus"}},
    {".mov", "mov", {"h264", "mpeg4"}, {"aac", "mp3"}},
    {".mkv", "matroska", {"h264", "vp9", "mpeg4", "ffv1"}, {"aac", "opus", "mp3", "flac"}},
    {".webm", "webm", {"vp9"}, {"opus"}},
    // Audio alone: a timeline's whole sound in the final codec, which a
    // join copies beside the segments' video.
    {".m4a", "mp4", {}, {"aac", "mp3", "opus"}},
};

bool Holds(const std::vector<const char*>& names, const std::string& name)
{
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

std::string Join(const std::vector<const char*>& names)
{
    std::string text;
    for (const char* n : names)
        text += (text.empty() ? "" : ", ") + std::string(n);
    return text;
}

std::string PresetList()
{
    std::string text;
    for (const char* p : kPresets)
        text += (text.empty() ? "" : ", ") + std::string(p);
    return text;
}

bool HasMuxer(const ContainerFormat& container)
{
    return av_guess_format(container.muxer, nullptr, nullptr) != nullptr;
}

// The entry so named whose encoder the build has, else the first so named,
// else null.
template <class Offered, std::size_t N>
const Offered* Find(const Offered (&codecs)[N], const std::string& name, EncoderLookup hasEncoder)
{
    const Offered* first = nullptr;
    for (const Offered& c : codecs) {
        if (name != c.name)
            continue;
        if (hasEncoder(c.encoder))
            return &c;
        if (first == nullptr)
            first = &c;
    }
    return first;
}

// The names among names whose encoder this build has, in their order.
template <class Offered, std::size_t N>
std::vector<const char*> Encodable(const Offered (&codecs)[N], const std::vector<const char*>& names,
                                   EncoderLookup hasEncoder)
{
    std::vector<const char*> kept;
    for (const char* name : names)
        if (hasEncoder(Find(codecs, name, hasEncoder)->encoder))
            kept.push_back(name);
    return kept;
}

// Each name once, in the table's order.
template <class Offered, std::size_t N>
std::vector<const char*> AllNames(const Offered (&codecs)[N])
{
    std::vector<const char*> names;
    for (const Offered& c : codecs)
        if (!Holds(names, c.name))
            names.push_back(c.name);
    return names;
}

// "libx264 or libopenh264": every encoder that offers name.
template <class Offered, std::size_t N>
std::string EncodersOf(const Offered (&codecs)[N], const std::string& name)
{
    std::string text;
    for (const Offered& c : codecs)
        if (name == c.name)
            text += (text.empty() ? "" : " or ") + std::string(c.encoder);
    return text;
}

template <class Offered, std::size_t N>
std::string CodecProblem(const Offered (&codecs)[N], const char* kind, const std::string& name,
                         EncoderLookup hasEncoder)
{
    const Offered* codec = Find(codecs, name, hasEncoder);
    if (codec != nullptr && hasEncoder(codec->encoder))
        return {};
    const std::vector<const char*> offered = Encodable(codecs, AllNames(codecs), hasEncoder);
    const std::string others = offered.empty() ? "none" : Join(offered);
    if (codec == nullptr)
        return std::string("unknown ") + kind + " codec '" + name + "' (this build offers " + others + ")";
    return "this build has no encoder for " + name + " (" + EncodersOf(codecs, name) + "); it offers " + others;
}

// The codec asked for, else the container's first this build encodes.
template <class Offered, std::size_t N>
std::string Chosen(const Offered (&codecs)[N], const std::string& command, const std::string& timeline,
                   const std::vector<const char*>& held, EncoderLookup hasEncoder)
{
    if (!command.empty())
        return command;
    if (!timeline.empty())
        return timeline;
    const std::vector<const char*> encodable = Encodable(codecs, held, hasEncoder);
    return encodable.empty() ? held.front() : encodable.front();
}

bool KnownPreset(const std::string& name)
{
    for (const char* p : kPresets)
        if (name == p)
            return true;
    return false;
}

} // namespace

bool BuildHasEncoder(const char* encoder)
{
    return avcodec_find_encoder_by_name(encoder) != nullptr;
}

const ContainerFormat* ContainerOf(const std::string& extension)
{
    for (const ContainerFormat& c : kContainers)
        if (extension == c.extension)
            return HasMuxer(c) ? &c : nullptr;
    return nullptr;
}

std::string SupportedExtensions()
{
    std::string text;
    for (const ContainerFormat& c : kContainers)
        if (HasMuxer(c))
            text += std::string(c.extension) + ", ";
    return text + ".wav, .y4m";
}

const OfferedVideoCodec* VideoCodecOf(const std::string& name, EncoderLookup hasEncoder)
{
    return Find(kVideoCodecs, name, hasEncoder);
}

const OfferedAudioCodec* AudioCodecOf(const std::string& name)
{
    return Find(kAudioCodecs, name, BuildHasEncoder);
}

std::string VideoCodecProblem(const std::string& name, EncoderLookup hasEncoder)
{
    return CodecProblem(kVideoCodecs, "video", name, hasEncoder);
}

std::string AudioCodecProblem(const std::string& name, EncoderLookup hasEncoder)
{
    return CodecProblem(kAudioCodecs, "audio", name, hasEncoder);
}

std::vector<const OfferedVideoCodec*> EncodableVideoCodecs(EncoderLookup hasEncoder)
{
    std::vector<const OfferedVideoCodec*> codecs;
    for (const char* name : Encodable(kVideoCodecs, AllNames(kVideoCodecs), hasEncoder))
        codecs.push_back(Find(kVideoCodecs, name, hasEncoder));
    return codecs;
}

std::string BuildFormatsText(EncoderLookup hasEncoder)
{
    std::string text;
    for (const ContainerFormat& c : kContainers) {
        if (!HasMuxer(c))
            continue;
        const std::vector<const char*> video = Encodable(kVideoCodecs, c.video, hasEncoder);
        const std::vector<const char*> audio = Encodable(kAudioCodecs, c.audio, hasEncoder);
        std::string line = std::string("  ") + c.extension;
        line += std::string(9 - line.size(), ' ') + "video " + (video.empty() ? "none" : Join(video));
        text += line + "; audio " + (audio.empty() ? "none" : Join(audio)) + "\n";
    }
    for (const char* name : AllNames(kVideoCodecs)) {
        const OfferedVideoCodec* codec = Find(kVideoCodecs, name, hasEncoder);
        if (hasEncoder(codec->encoder) && codec->defaultBitsPerPixel > 0.0)
            text += std::string("  ") + name + " is " + codec->encoder +
                    "'s here: it takes --bitrate, not --crf or --preset\n";
    }
    return text;
}

bool ResolveEncoding(const ContainerFormat& container, const EncodeSettings& timeline, const EncodeSettings& command,
                     Encoding& encoding, std::string& error, EncoderLookup hasEncoder)
{
    const std::string type = container.extension;
    // A container of audio alone has no video codec.
    const std::string videoName = container.video.empty() ? std::string() :
        Chosen(kVideoCodecs, command.videoCodec, timeline.videoCodec, container.video, hasEncoder);
    const std::string audioName =
        Chosen(kAudioCodecs, command.audioCodec, timeline.audioCodec, container.audio, hasEncoder);
    const bool commandRate = command.crf || command.videoBitrate;
    const std::optional<int> crf = commandRate ? command.crf : timeline.crf;
    const std::optional<std::int64_t> videoBitrate = commandRate ? command.videoBitrate : timeline.videoBitrate;
    const std::string preset = !command.preset.empty() ? command.preset : timeline.preset;
    const std::optional<std::int64_t> audioBitrate = command.audioBitrate ? command.audioBitrate : timeline.audioBitrate;

    if (container.video.empty() && (!command.videoCodec.empty() || commandRate || !command.preset.empty())) {
        error = "a " + type + " file holds audio alone: video encoder settings do not apply";
        return false;
    }
    if (const std::string problem = container.video.empty() ? std::string() : VideoCodecProblem(videoName, hasEncoder);
        !problem.empty()) {
        error = problem;
        return false;
    }
    const OfferedVideoCodec* video = container.video.empty() ? nullptr : VideoCodecOf(videoName, hasEncoder);
    if (video != nullptr && !Holds(container.video, videoName)) {
        error = "a " + type + " file cannot hold " + videoName + " video (it takes " + Join(container.video) + ")";
        return false;
    }
    if (const std::string problem = AudioCodecProblem(audioName, hasEncoder); !problem.empty()) {
        error = problem;
        return false;
    }
    const OfferedAudioCodec* audio = Find(kAudioCodecs, audioName, hasEncoder);
    if (!Holds(container.audio, audioName)) {
        error = "a " + type + " file cannot hold " + audioName + " audio (it takes " + Join(container.audio) + ")";
        return false;
    }
    if (audioBitrate && !audio->bitrate) {
        error = std::string(audio->name) + " is lossless: an audio bitrate does not apply";
        return false;
    }
    encoding.audio = audio;
    encoding.audioBitrate = audioBitrate.value_or(0);
    // The timeline's video settings are for the renders that have video.
    if (video == nullptr)
        return true;
    if (crf && videoBitrate) {
        error = "crf and bitrate cannot be combined: crf asks for a quality, bitrate for a size";
        return false;
    }
    if (crf && video->crfMax == 0 && video->defaultBitsPerPixel > 0.0) {
        error = std::string(video->name) + " is " + video->encoder +
                "'s in this build, which has no crf mode: give a bitrate instead (--bitrate)";
        return false;
    }
    if (crf && video->crfMax == 0) {
        error = std::string(video->name) + " has no crf mode: give a bitrate instead";
        return false;
    }
    if (crf && (*crf < 0 || *crf > video->crfMax)) {
        error = "crf " + std::to_string(*crf) + " is out of " + video->name + "'s range 0 to " +
                std::to_string(video->crfMax);
        return false;
    }
    if (!preset.empty() && !video->presets) {
        error = std::string(video->name) + " takes no preset (presets are for h264 through libx264)";
        return false;
    }
    if (!preset.empty() && !KnownPreset(preset)) {
        error = "unknown preset '" + preset + "' (one of " + PresetList() + ")";
        return false;
    }

    encoding.video = video;
    encoding.preset = !preset.empty() ? preset : (video->defaultPreset != nullptr ? video->defaultPreset : "");
    encoding.videoBitrate = videoBitrate.value_or(0);
    encoding.crf = crf ? *crf : (videoBitrate || video->crfMax == 0 ? -1 : video->defaultCrf);
    return true;
}

std::int64_t VideoBitrate(const Encoding& encoding, int width, int height, double frameRate)
{
    if (encoding.videoBitrate > 0 || encoding.video == nullptr || encoding.video->defaultBitsPerPixel <= 0.0)
        return encoding.videoBitrate;
    // At most what --bitrate takes; a rate that is no number gets that too.
    const double bits = std::min(1e9, encoding.video->defaultBitsPerPixel * width * height * frameRate);
    return std::max(kLeastDefaultBitrate, static_cast<std::int64_t>(bits + 0.5));
}

bool ParseBitrate(const std::string& text, std::int64_t& bitsPerSecond)
{
    // strtod by itself would also take leading blanks, a sign, "inf" or "nan"; asking for a digit
    // first shuts these out, and ".5M" with them.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    double scale = 1.0;
    if (*end == 'k' || *end == 'K') {
        scale = 1e3;
        ++end;
    } else if (*end == 'M' || *end == 'm') {
        scale = 1e6;
        ++end;
    }
    if (*end != '\0')
        return false;
    const double bits = value * scale;
    // The upper bound also stops an infinite value from an overlong number and keeps the cast
    // below within 64 bits. "1.5M" arrives here as 1500000.
    if (!(bits >= 1000.0 && bits <= 1e9))
        return false;
    bitsPerSecond = static_cast<std::int64_t>(bits + 0.5);
    return true;
}

std::string PictureSizeProblem(const Encoding& encoding, int width, int height)
{
    const int maxSide = encoding.video != nullptr ? encoding.video->maxSide : 0;
    if (maxSide == 0 || ((width & ~1) <= maxSide && (height & ~1) <= maxSide))
        return {};
    return std::string(encoding.video->name) + " encodes pictures of at most " + std::to_string(maxSide) + "x" +
           std::to_string(maxSide) + " pixels; the video section gives " + std::to_string(width) + "x" +
           std::to_string(height) + " (give video.Width and video.Height up to " + std::to_string(maxSide) +
           ", or another --video-codec)";
}

} // namespace render
