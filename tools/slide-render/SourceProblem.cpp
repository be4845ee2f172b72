#include "SourceProblem.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fstream>

namespace render {

namespace {

struct InputCloser {
    AVFormatContext* context = nullptr;
    ~InputCloser() { avformat_close_input(&context); }
};

// A stream of the kind asked for that is not a cover picture.
const AVStream* FirstStream(const AVFormatContext& context, AVMediaType kind)
{
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        if (stream->codecpar->codec_type == kind && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return stream;
    }
    return nullptr;
}

} // namespace

bool BuildHasDecoder(const char* codecName)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(codecName);
    return descriptor != nullptr && avcodec_find_decoder(descriptor->id) != nullptr;
}

std::string SourceProblem(const std::filesystem::path& file, bool video, DecoderLookup hasDecoder)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return "file not found";
    if (std::filesystem::is_directory(file, ec))
        return "a folder, not a media file";
    if (!std::filesystem::is_regular_file(file, ec) || !std::ifstream(file, std::ios::binary))
        return "file cannot be read";
    InputCloser input;
    if (avformat_open_input(&input.context, file.u8string().c_str(), nullptr, nullptr) < 0)
        return "not a media file (no demuxer of this build recognises it)";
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
