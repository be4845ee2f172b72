#include "Info.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstring>

namespace render {

namespace {

void PrintSources(std::FILE* out, const Slides& slides, const char* section)
{
    for (const SourceReport& source : slides.sources) {
        if (std::strcmp(source.section, section) != 0)
            continue;
        std::fprintf(out, "  source %zu: %s  %s\n", source.index, source.path.c_str(),
                     source.accepted ? "accepted" : "REFUSED");
        for (const std::string& note : source.notes)
            std::fprintf(out, "    %s\n", note.c_str());
    }
}

} // namespace

void PrintInfo(std::FILE* out, const Slides& slides)
{
    if (slides.audio) {
        const AudioInfo* a = SDGetAudioInfo(slides.audio.get());
        std::fprintf(out,
                     "audio: SampleRate %d, Channels %d, BitsPerSample %d, BytesPerSecond %d, Duration %.3f s, "
                     "CapsFlag %d\n",
                     a->SampleRate, a->Channels, a->BitsPerSample, a->BytesPerSecond, a->Duration, a->CapsFlag);
        PrintSources(out, slides, "audio");
    }
    if (slides.video) {
        const VideoInfo* v = AsVideoDecoder(slides.video.get())->GetVideoInfo();
        const double seconds = v->FrameRate > 0.0 ? v->TotalFrames / v->FrameRate : 0.0;
        std::fprintf(out,
                     "video: Width %d, Height %d, FrameRate %.3f, TotalFrames %d (%.3f s), Extra1 %d, Extra2 %d, "
                     "CapsFlag %d\n",
                     v->Width, v->Height, v->FrameRate, v->TotalFrames, seconds, v->Extra1, v->Extra2, v->CapsFlag);
        PrintSources(out, slides, "video");
    }
    if (!slides.problem.empty())
        std::fprintf(out, "cannot render: %s\n", slides.problem.c_str());
}

} // namespace render
