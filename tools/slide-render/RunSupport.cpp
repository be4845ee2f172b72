/*
 * Holds the steps that runs share around a render: choosing the format, opening the writer,
 * putting the output in place and reporting. The format is derived first from the name the user
 * gave and then passed along, because the writer itself may be given a different path. Failures
 * come back as exit codes with the complaint already printed.
 */
#include "RunSupport.h"

#include "OutputFile.h"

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

// The pointers are dereferenced by kind: Wav needs audio, Y4m needs video, and the remaining case
// needs a non-null container.
std::unique_ptr<MediaWriter> OpenWriterOf(const OutputFormat& format, const std::filesystem::path& path,
                                          const Encoding& encoding, const VideoStreamFormat* video,
                                          const AudioStreamFormat* audio, std::string& error)
{
    switch (format.kind) {
    case OutputKind::Wav:
        return OpenWavWriter(path, *audio, error);
    case OutputKind::Y4m:
        return OpenY4mWriter(path, *video, error);
    default:
        return OpenAvWriter(path, *format.container, encoding, video, audio, error);
    }
}

int WriteOutput(const std::filesystem::path& target,
                const std::function<bool(const std::filesystem::path& path, std::string& error)>& write,
                const std::function<bool()>& keep)
{
    std::string error;
    OutputFile output;
    if (!output.Open(target, error))
        return Complain(kExitOutput, target.u8string() + ": " + error);
    const bool written = write(output.WritePath(), error);
    // Asked even when writing failed, so a vanished source decides the exit code instead of the
    // write error it may have caused. Returning here leaves the output uncommitted.
    if (!keep())
        return kExitSource;
    // Commit runs only after a successful write, so a failed render does not replace the target.
    if (!written || !output.Commit(error))
        return Complain(kExitOutput, target.u8string() + ": " + output.Explain(error));
    return kExitOk;
}

void ReportWritten(const Options& options, std::int64_t frames, double audioSeconds)
{
    if (options.quiet)
        return;
    std::fprintf(stderr, "slide-render: wrote %s", options.output.u8string().c_str());
    // Zero is still printed; only a negative count leaves the stream out.
    if (frames >= 0)
        std::fprintf(stderr, ", %lld frames", static_cast<long long>(frames));
    if (audioSeconds >= 0.0)
        std::fprintf(stderr, ", %.3f s of audio", audioSeconds);
    std::fprintf(stderr, "\n");
}

// A container counts as sound alone when its format names nothing for video.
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
