#include "Slides.h"

#include "LibraryLog.h"
#include "SourceProblem.h"
#include "Utf.h"

#include <QM_SlideDecoder/QM_DecMgr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace render {

namespace {

bool Readable(const std::filesystem::path& path)
{
    std::error_code ec;
    // The error_code overload makes a missing path a plain false instead of an exception. Opening
    // the file afterwards also catches one that exists but may not be read.
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

// Keeps the first obstacle met.
void SetObstacle(Slides& slides, Obstacle obstacle, std::string problem)
{
    if (slides.obstacle != Obstacle::None)
        return;
    slides.obstacle = obstacle;
    slides.problem = std::move(problem);
}

// Adds one source with add and records whether it was taken and what the
// log said about it.
template <class AddFn>
SourceReport& AddSource(Slides& slides, LogCapture& log, bool skipRefused, const char* section, std::size_t index,
                        const std::string& path, const std::filesystem::path& resolved, AddFn add)
{
    SourceReport report;
    report.section = section;
    report.index = index;
    report.path = path;
    report.resolved = resolved;
    log.Take();
    const std::u16string wide = Utf8ToUtf16(resolved.u8string());
    report.accepted = add(wide.c_str()) == 1;
    const std::vector<LogLine> lines = log.Take();
    report.notes = report.accepted ? SourceNotes(lines) : RefusalNotes(lines);
    // A refusal without a line of the library's is not the file's doing
    // (a clip of no frame, below): the file is not opened again for it.
    if (!report.accepted && !report.notes.empty())
        report.reason = SourceProblem(resolved, std::string(section) == "video");
    if (!report.accepted && !skipRefused)
        SetObstacle(slides, Obstacle::Source, SourceName(report) + " was refused");
    slides.sources.push_back(std::move(report));
    return slides.sources.back();
}

// A still image has no length of its own: without an end or a trim end it
// is given the timeline's still length.
bool IsStill(const std::filesystem::path& resolved)
{
    const std::u16string wide = Utf8ToUtf16(resolved.u8string());
    SDVideoSourceFormat format{};
    return GetVideoSourceFormat(wide.c_str(), &format, 0) == 0 && format.Still == 1;
}

bool Unset(double t)
{
    return t > -0.000001 && t < 0.000001;
}

// The clip's span on the timeline as its record gives it: from dStart to
// dEnd, else from dTrimFrom to dTrimTo; negative when the record leaves it
// to the source's own length.
double RecordedSpan(const VideoSourceParams& p)
{
    if (!Unset(p.dEnd))
        return p.dEnd - std::max(p.dStart, 0.0);
    if (!Unset(p.dTrimTo))
        return p.dTrimTo - std::max(p.dTrimFrom, 0.0);
    return -1.0;
}

// The library gives a clip the frames its span rounds to, and refuses one
// of none without a word of its own: the reason, when that is why.
void ExplainNoFrame(SourceReport& report, const VideoSourceParams& params, double frameRate)
{
    const double span = RecordedSpan(params);
    if (report.accepted || span < 0.0 || !(frameRate > 0.0) || span * frameRate >= 0.5)
        return;
    char text[256];
    std::snprintf(text, sizeof(text),
                  "the clip lasts %.3f s, which rounds to no frame at %g fps (a clip needs at least half a frame, "
                  "%.3f s)",
                  span, frameRate, 0.5 / frameRate);
    report.reason = text;
    report.noFrame = true;
}

// With the refused sources skipped, a section is still lost when none of
// its sources was taken.
void RequireOneAccepted(Slides& slides, const char* section)
{
    // Sections are compared as text because the reports hold plain char pointers.
    for (const SourceReport& report : slides.sources)
        if (report.accepted && std::string(report.section) == section)
            return;
    SetObstacle(slides, Obstacle::Source, std::string("every ") + section + " source was refused");
}

// Why a slide could not be created: the log's lines from the attempt.
std::string CreationProblem(const char* kind, LogCapture& log)
{
    std::string problem = std::string("the ") + kind + " slide could not be created";
    for (const std::string& note : SourceNotes(log.Take()))
        problem += ": " + note;
    return problem;
}

void BuildAudio(const AudioSection& section, LogCapture& log, bool skipRefused, Slides& slides)
{
    log.Take();
    slides.audio.reset(SDAudioCreate(&section.format));
    if (!slides.audio) {
        SetObstacle(slides, Obstacle::Library, CreationProblem("audio", log));
        return;
    }
    for (std::size_t i = 0; i < section.sources.size(); ++i) {
        const AudioSource& source = section.sources[i];
        AddSource(slides, log, skipRefused, "audio", i, source.path, source.resolved, [&](const char16_t* path) {
            return SDAddAudioSource(slides.audio.get(), path, &source.params);
        });
    }
    if (skipRefused)
        RequireOneAccepted(slides, "audio");
    // Asked after the sources were added, because a rate left at 0 is to come from the first of
    // them. If a refused source is the cause, SetObstacle keeps that refusal as the problem.
    const AudioInfo* info = SDGetAudioInfo(slides.audio.get());
    if (info->SampleRate <= 0 || info->Channels <= 0)
        SetObstacle(slides, Obstacle::Timeline,
                    "the audio format is incomplete: give audio.SampleRate and audio.Channels");
}

void BuildVideo(const VideoSection& section, LogCapture& log, bool skipRefused, Slides& slides)
{
    if (!section.overlay.empty() && !Readable(section.overlay))
        SetObstacle(slides, Obstacle::Source,
                    "the overlay image '" + section.overlay.u8string() + "' does not exist or cannot be read");
    log.Take();
    slides.video.reset(SDVideoCreate(&section.format));
    if (!slides.video) {
        SetObstacle(slides, Obstacle::Library, CreationProblem("video", log));
        return;
    }
    for (std::size_t i = 0; i < section.sources.size(); ++i) {
        const VideoSource& source = section.sources[i];
        VideoSourceParams params = source.params;
        const bool stillDefault = Unset(params.dEnd) && Unset(params.dTrimTo) && IsStill(source.resolved);
        if (stillDefault)
            params.dEnd = (params.dStart > 0.0 ? params.dStart : 0.0) + section.stillSeconds;
        SourceReport& report = AddSource(slides, log, skipRefused, "video", i, source.path, source.resolved,
                                         [&](const char16_t* path) {
                                             return SDAddVideoSource(slides.video.get(), path, &params);
                                         });
        if (stillDefault)
            report.stillSeconds = section.stillSeconds;
        ExplainNoFrame(report, params, slides.video->lpVtbl->GetVideoInfo(slides.video.get())->FrameRate);
    }
    if (skipRefused)
        RequireOneAccepted(slides, "video");
    const VideoInfo* info = slides.video->lpVtbl->GetVideoInfo(slides.video.get());
    if (!(std::isfinite(info->FrameRate) && info->FrameRate >= 0.001))
        SetObstacle(slides, Obstacle::Timeline, "the video frame rate is unknown: give video.FrameRate");
}

} // namespace

std::string SourceName(const char* section, std::size_t index, const std::string& path)
{
    return std::string(section) + " source " + std::to_string(index + 1) + " (" + path + ")";
}

std::string SourceName(const SourceReport& source)
{
    return SourceName(source.section, source.index, source.path);
}

Slides BuildSlides(const Timeline& timeline, LogCapture& log, bool skipRefused)
{
    Slides slides;
    if (timeline.audio)
        BuildAudio(*timeline.audio, log, skipRefused, slides);
    if (timeline.video)
        BuildVideo(*timeline.video, log, skipRefused, slides);
    return slides;
}

} // namespace render
