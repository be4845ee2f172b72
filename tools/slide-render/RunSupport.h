// What the runs of a slide timeline and of a composition share: the
// output's format decided from its name, the streams a timeline has, and
// the one-line complaint on stderr.
#ifndef SLIDE_RENDER_RUNSUPPORT_H
#define SLIDE_RENDER_RUNSUPPORT_H

#include "Encoding.h"
#include "Options.h"
#include "Timeline.h"

#include <filesystem>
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

// Whether the output holds sound alone (a .wav, an .m4a).
bool SoundOnly(const OutputFormat& format);

// Whether the timeline has a stream of sound, and of pictures: its audio
// and video sections, or its composition's tracks.
bool HasAudio(const Timeline& timeline);
bool HasVideo(const Timeline& timeline);

} // namespace render

#endif
