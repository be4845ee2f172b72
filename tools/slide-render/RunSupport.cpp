#include "RunSupport.h"

#include <cstdio>

namespace render {

int Complain(int code, const std::string& message)
{
    std::fprintf(stderr, "slide-render: %s\n", message.c_str());
    return code;
}

OutputFormat OutputFormatOf(const std::filesystem::path& output)
{
    const OutputKind kind = OutputKindOf(output);
    return {kind, kind == OutputKind::Container ? ContainerOf(LowerExtension(output)) : nullptr};
}

bool SoundOnly(const OutputFormat& format)
{
    return format.kind == OutputKind::Wav ||
           (format.kind == OutputKind::Container && format.container->video.empty());
}

bool HasAudio(const Timeline& timeline)
{
    return timeline.audio || (timeline.composition && timeline.composition->hasAudio);
}

bool HasVideo(const Timeline& timeline)
{
    return timeline.video || (timeline.composition && timeline.composition->hasVideo);
}

} // namespace render
