// What the runs of a slide timeline and of a composition share: the
// output's format decided from its name, the streams a timeline has, and
// the one-line complaint on stderr.
#ifndef SLIDE_RENDER_RUNSUPPORT_H
#define SLIDE_RENDER_RUNSUPPORT_H

#include "Encoding.h"
#include "MediaWriter.h"
#include "Options.h"
#include "Timeline.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace render {

// Writes "slide-render: MESSAGE" on stderr and returns code.
int Complain(int code, const std::string& message);

// What a render writes, decided once from the output's name as the user
// gave it: the name the writers write to may be a temporary file's or a
// device's, whose extension says nothing.
struct OutputFormat {
    OutputKind kind = OutputKind::Unknown;
    const ContainerFormat* container = nullptr;   // for OutputKind::Container
};

OutputFormat OutputFormatOf(const std::filesystem::path& output);

// The writer of format's kind at path, with the streams given (null: left
// out; a .wav takes the audio's, a .y4m the video's). Null on failure, with
// error set.
std::unique_ptr<MediaWriter> OpenWriterOf(const OutputFormat& format, const std::filesystem::path& path,
                                          const Encoding& encoding, const VideoStreamFormat* video,
                                          const AudioStreamFormat* audio, std::string& error);

// Writes an output through a temporary file (OutputFile.h): write makes it
// at the path it is given; keep, asked once write has run, says whether it
// may be kept (false: a source vanished meanwhile, exit 4, and keep has
// said so). Then the output replaces target. Returns the exit code, having
// complained on failure.
int WriteOutput(const std::filesystem::path& target,
                const std::function<bool(const std::filesystem::path& path, std::string& error)>& write,
                const std::function<bool()>& keep);

// "slide-render: wrote OUT, N frames, S s of audio" (a stream left out
// when its count is negative), unless quiet.
void ReportWritten(const Options& options, std::int64_t frames, double audioSeconds);

// Whether the output holds sound alone (a .wav, an .m4a).
bool SoundOnly(const OutputFormat& format);

// Whether the timeline has a stream of sound, and of pictures: its audio
// and video sections, or its composition's tracks.
bool HasAudio(const Timeline& timeline);
bool HasVideo(const Timeline& timeline);

} // namespace render

#endif
