/*
 * Finds out why a media file cannot be used, in words for the user. SourceProblem checks in order
 * the file itself, its container, its streams and the decoder, and returns the first obstacle, or
 * an empty string when it meets none. What the build supports is asked through the two lookups
 * passed in, for which BuildHasDemuxer and BuildHasDecoder give FFmpeg's own answers.
 */
#include "SourceProblem.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <fstream>

namespace render {

namespace {

// Closes the input on every return path. A failed open leaves context null, which
// avformat_close_input accepts.
struct InputCloser {
    AVFormatContext* context = nullptr;
    ~InputCloser() { avformat_close_input(&context); }
};

// A stream of the kind asked for that is not a cover picture.
const AVStream* FirstStream(const AVFormatContext& context, AVMediaType kind)
{
    // Cover art is stored as a video stream, so without the disposition test a song with a cover
    // would pass as video.
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        if (stream->codecpar->codec_type == kind && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return stream;
    }
    return nullptr;
}

// The demuxer FFmpeg reads files of a common extension with, for saying
// which one a build lacks: a build without it cannot recognise the file.
const struct {
    // Extensions are in lower case with their dot, the form MissingDemuxer compares with.
    const char* extension;
    const char* demuxer;
} kDemuxerOfExtension[] = {
    {".mpg", "mpeg"}, {".mpeg", "mpeg"}, {".vob", "mpeg"}, {".ts", "mpegts"}, {".m2ts", "mpegts"},
    {".mts", "mpegts"}, {".mp4", "mov"}, {".m4v", "mov"}, {".m4a", "mov"}, {".mov", "mov"},
    {".3gp", "mov"}, {".mkv", "matroska"}, {".mka", "matroska"}, {".webm", "matroska"}, {".avi", "avi"},
    {".flv", "flv"}, {".wmv", "asf"}, {".wma", "asf"}, {".asf", "asf"}, {".wav", "wav"}, {".mp3", "mp3"},
    {".flac", "flac"}, {".ogg", "ogg"}, {".opus", "ogg"}, {".oga", "ogg"}, {".aac", "aac"},
    {".ac3", "ac3"}, {".dv", "dv"}, {".mxf", "mxf"}, {".y4m", "yuv4mpegpipe"},
};

// "this build has no demuxer for mpeg (.mpg files)" when the file's
// extension names a container the build cannot read, else empty.
std::string MissingDemuxer(const std::filesystem::path& file, DemuxerLookup hasDemuxer)
{
    std::string ext = file.extension().u8string();
    // Makes ".MPG" match ".mpg". Taking unsigned char matters, as tolower is undefined for
    // negative values other than EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& entry : kDemuxerOfExtension)
        if (ext == entry.extension && !hasDemuxer(entry.demuxer))
            return std::string("this build has no demuxer for ") + entry.demuxer + " (" + ext + " files)";
    return {};
}

} // namespace

bool BuildHasDemuxer(const char* demuxerName)
{
    return av_find_input_format(demuxerName) != nullptr;
}

bool BuildHasDecoder(const char* codecName)
{
    // The name is a codec's, not a decoder's: it is turned into an id, and any decoder for that id
    // will do. An unknown name gives false.
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(codecName);
    return descriptor != nullptr && avcodec_find_decoder(descriptor->id) != nullptr;
}

std::string SourceProblem(const std::filesystem::path& file, bool video, DecoderLookup hasDecoder,
                          DemuxerLookup hasDemuxer)
{
    // With an error code these checks report failure by returning false instead of throwing.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return "file not found";
    if (std::filesystem::is_directory(file, ec))
        return "a folder, not a media file";
    if (!std::filesystem::is_regular_file(file, ec) || !std::ifstream(file, std::ios::binary))
        return "file cannot be read";
    InputCloser input;
    if (avformat_open_input(&input.context, file.u8string().c_str(), nullptr, nullptr) < 0) {
        // The extension is consulted only after opening has failed, since FFmpeg can recognise a
        // file by its content whatever its name.
        const std::string missing = MissingDemuxer(file, hasDemuxer);
        return !missing.empty() ? missing : "not a media file (no demuxer of this build recognises it)";
    }
    if (avformat_find_stream_info(input.context, nullptr) < 0)
        return "not a media file (its streams cannot be read)";
    const AVStream* stream = FirstStream(*input.context, video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO);
    if (stream == nullptr)
        return video ? "no video stream" : "no audio stream";
    const char* codec = avcodec_get_name(stream->codecpar->codec_id);
    if (!hasDecoder(codec))
        return std::string("this build has no decoder for ") + codec;
    return {};
}

} // namespace render
