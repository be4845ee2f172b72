// Why a source the library refused cannot be used, in the user's words,
// found by asking libavformat and libavcodec of the build that runs what
// they make of the file: the tool's own reading, not the library's log.
#ifndef SLIDE_RENDER_SOURCEPROBLEM_H
#define SLIDE_RENDER_SOURCEPROBLEM_H

#include <filesystem>
#include <string>

namespace render {

// Whether this build can decode the codec libavcodec names so ("h264",
// "mpeg2video"); a test gives its own to stand for a build without one.
using DecoderLookup = bool (*)(const char* codecName);

// The build's own answer, avcodec_find_decoder.
bool BuildHasDecoder(const char* codecName);

// Whether this build has the libavformat demuxer so named ("mpeg").
using DemuxerLookup = bool (*)(const char* demuxerName);

// The build's own answer, av_find_input_format.
bool BuildHasDemuxer(const char* demuxerName);

// "file not found", "a folder, not a media file", "file cannot be read",
// "this build has no demuxer for mpeg (.mpg files)" (a file libavformat
// cannot open, whose extension names a container the build lacks), "not a
// media file (no demuxer of this build recognises it)", "no video stream",
// "this build has no decoder for mpeg2video"; empty when the file looks
// usable for a stream of that kind (the library's lines then tell the
// rest). video chooses the kind of stream looked for.
std::string SourceProblem(const std::filesystem::path& file, bool video, DecoderLookup hasDecoder = BuildHasDecoder,
                          DemuxerLookup hasDemuxer = BuildHasDemuxer);

} // namespace render

#endif
