// slide-render: renders a timeline file into a media file through
// QM_SlideDecoder, as any host would: the exported functions for audio and
// the handle's VideoDecoder slots for video.
#include "Arguments.h"
#include "CompositionRun.h"
#include "FfmpegLog.h"
#include "Info.h"
#include "Limits.h"
#include "LogCapture.h"
#include "MediaWriter.h"
#include "Options.h"
#include "OutputClash.h"
#include "OutputFile.h"
#include "OtioFile.h"
#include "Join.h"
#include "Plan.h"
#include "Player.h"
#include "Progress.h"
#include "Refusals.h"
#include "Render.h"
#include "RunSupport.h"
#include "Sheet.h"
#include "Slides.h"
#include "StreamSeconds.h"
#include "Timeline.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace render {

namespace {

// A null decoder means that the output does not get that stream, and the null is passed on to
// OpenWriterOf in the same sense. The stream formats are taken from the decoders, not from the
// timeline.
std::unique_ptr<MediaWriter> OpenWriter(const std::filesystem::path& path, const Encoding& encoding,
                                        const OutputFormat& format, SDAudioDecoder* audio, SDVideoDecoder* video,
                                        const Span* span, std::string& error)
{
    AudioStreamFormat a;
    if (audio != nullptr) {
        const AudioInfo* info = SDGetAudioInfo(audio);
        // With a range, the writer is also told at which sample of the timeline its audio begins;
        // without one this is 0.
        a = AudioStreamFormat{info->SampleRate, info->Channels, span != nullptr ? span->firstSample : 0};
    }
    VideoStreamFormat v;
    if (video != nullptr) {
        const VideoInfo* info = AsVideoDecoder(video)->GetVideoInfo();
        v = VideoStreamFormat{info->Width, info->Height, info->FrameRate};
    }
    return OpenWriterOf(format, path, encoding, video ? &v : nullptr, audio ? &a : nullptr, error);
}

int RenderFile(const Options& options, const OutputFormat& format, const Encoding& encoding, const Timeline& timeline,
               Slides& slides, LogCapture& log)
{
    const OutputKind kind = format.kind;
    // From here on a null pointer stands for a stream that is not rendered; the length, the writer
    // and the final report all go by it. A .y4m drops the audio, and a sound-only format drops the
    // video.
    SDAudioDecoder* audio = kind == OutputKind::Y4m ? nullptr : slides.audio.get();
    SDVideoDecoder* video = SoundOnly(format) ? nullptr : slides.video.get();
    // This is a notice, not an error: the render goes on with the stream the format can hold.
    if (!options.quiet && ((kind == OutputKind::Wav && timeline.video) || (kind == OutputKind::Y4m && timeline.audio)))
        std::fprintf(stderr, "slide-render: a %s file holds the %s alone; the %s section is not rendered\n",
                     kind == OutputKind::Wav ? ".wav" : ".y4m", kind == OutputKind::Wav ? "audio" : "video",
                     kind == OutputKind::Wav ? "video" : "audio");

    std::string error;
    Span span;
    // A range is the same span of the timeline whichever streams the
    // output holds: frames count the video's even in a .wav.
    if (options.range && !SpanOfSlides(*options.range, slides.audio.get(), slides.video.get(), span, error))
        return Complain(kExitUsage, error);
    // Such a slide's audio does not seek: the range would start with the
    // timeline's first samples.
    if (options.range && audio != nullptr && span.firstSample > 0 && SDGetAudioInfo(audio)->CapsFlag != 0)
        return Complain(kExitUsage, "--range: the timeline's audio cannot seek (a source has a non-zero CapsFlag), "
                                    "so only a range from its start can be rendered");
    // Null means the whole timeline, so span is used only when a range was asked for and
    // SpanOfSlides has filled it.
    const Span* range = options.range ? &span : nullptr;
    // The longer stream decides: 10.0 s of audio beside 9.6 s of video gives 10.0. A stream that
    // is left out counts as 0.
    const double whole = std::max(audio ? AudioSeconds(audio) : 0.0, video ? VideoSeconds(video) : 0.0);
    const double total = range != nullptr ? SpanSeconds(span, audio, video) : whole;
    RenderStats stats;
    // One watch serves both callbacks below: during the render it tells whether to go on, and at
    // the end whether the result is kept.
    VanishWatch watch(slides, log);
    // The first callback has to write to the path it is handed, which need not be options.output,
    // and leaves its reason in failure. The second has the last word on keeping the result.
    const int code = WriteOutput(
        options.output,
        [&](const std::filesystem::path& path, std::string& failure) {
            std::unique_ptr<MediaWriter> writer = OpenWriter(path, encoding, format, audio, video, range, failure);
            if (!writer)
                return false;
            // A source that vanished ends the render at once, unless the
            // render is to go on without it.
            const std::function<bool()> goOn = [&] { return options.skipRefused || watch.NoneVanished(); };
            // The progress display needs a terminal on stderr, so a redirected log is not filled
            // with it.
            Progress progress(total, !options.quiet && Progress::StderrIsTerminal());
            return RenderSlides(audio, video, *writer, progress, range, goOn, stats, failure);
        },
        [&] { return watch.Keep(options.skipRefused); });
    if (code != kExitOk)
        return code;
    if (stats.blackFrames > 0)
        std::fprintf(stderr, "slide-render: %lld frames were in a format the tool cannot read and are black\n",
                     static_cast<long long>(stats.blackFrames));
    // stats.samples counts over all channels, hence the division by Channels first: 96000 stereo
    // samples at 48000 Hz are 48000 per channel, or 1.0 s. A stream that was not rendered is
    // reported as -1.
    ReportWritten(options, video != nullptr ? stats.frames : -1,
                  audio != nullptr ? static_cast<double>(stats.samples / SDGetAudioInfo(audio)->Channels) /
                                         SDGetAudioInfo(audio)->SampleRate
                                   : -1.0);
    return kExitOk;
}

// Writes the single picture for --frame. Run has made sure by now that the timeline has video, so
// the video decoder is used without a test.
int RenderFrame(const Options& options, Slides& slides, LogCapture& log)
{
    const double length = VideoSeconds(slides.video.get());
    // The end itself is refused, because times run from 0 up to but not including the length: with
    // a 10 s video, 9.99 is accepted and 10 is not.
    if (options.stillTime >= length) {
        char text[128];
        std::snprintf(text, sizeof(text), "--frame %g: the video lasts %.3f s", options.stillTime, length);
        return Complain(kExitUsage, text);
    }
    VanishWatch watch(slides, log);
    return WriteOutput(
        options.output,
        [&](const std::filesystem::path& path, std::string& error) {
            return RenderStill(slides.video.get(), options.stillTime, path, error);
        },
        [&] { return watch.Keep(options.skipRefused); });
}

// Uses the same pair of callbacks as RenderFrame, but hands over the timeline and all the slides,
// not just the video decoder.
int WriteSheet(const Options& options, const Timeline& timeline, Slides& slides, LogCapture& log)
{
    VanishWatch watch(slides, log);
    return WriteOutput(
        options.output,
        [&](const std::filesystem::path& path, std::string& error) {
            return RenderSheet(timeline, slides, path, error);
        },
        [&] { return watch.Keep(options.skipRefused); });
}

// Joins already rendered segments without reading a timeline. The steps are ordered so that the
// settings and the paths are checked before the output is opened.
int JoinFiles(const Options& options)
{
    // The pointer is dereferenced at once: join mode relies on the output's extension naming a
    // known container by this point.
    const ContainerFormat& container = *ContainerOf(LowerExtension(options.output));
    Encoding encoding;
    std::string error;
    // There is no timeline to take output settings from, so an empty set stands in and the command
    // line's own settings apply.
    if (!ResolveEncoding(container, EncodeSettings{}, options.encode, encoding, error))
        return Complain(kExitUsage, options.output.u8string() + ": " + error);
    // Must come before output.Open, so that a segment is not taken as the place to write while it
    // is still to be read.
    for (const std::filesystem::path& part : options.joinParts)
        if (SameFile(part, options.output))
            return Complain(kExitUsage, "the output '" + options.output.u8string() + "' is the segment '" +
                                            part.u8string() + "', which the join reads; choose another output file");
    // Open, write to WritePath, then Commit: the early returns below leave before Commit, so a
    // failed join is never committed.
    OutputFile output;
    if (!output.Open(options.output, error))
        return Complain(kExitOutput, options.output.u8string() + ": " + error);
    const JoinResult result = JoinSegments(options.joinParts, output.WritePath(), container, encoding, error);
    // An unreadable segment gets the exit code for sources, so that a caller can tell it from
    // trouble with the output.
    if (result == JoinResult::BadSegment)
        return Complain(kExitSource, error);
    if (result != JoinResult::Done)
        return Complain(kExitOutput, options.output.u8string() + ": " + output.Explain(error));
    if (!output.Commit(error))
        return Complain(kExitOutput, options.output.u8string() + ": " + output.Explain(error));
    if (!options.quiet)
        std::fprintf(stderr, "slide-render: joined %zu segments into %s\n", options.joinParts.size(),
                     options.output.u8string().c_str());
    return kExitOk;
}

// Carries out each mode except help and version, which main answers itself. Checks that need just
// the timeline and the options come first, then the sources are opened, then the mode's own work
// starts; a mistake in the command line is thus reported before the costly steps.
int Run(const Options& options)
{
    if (options.mode == Mode::Join)
        return JoinFiles(options);
    Timeline timeline;
    std::string error;
    if (!LoadTimeline(options.timeline, timeline, error))
        return Complain(kExitTimeline, error);
    // Applied before the checks below, so that they see the size that will really be used.
    if (options.otioSize)
        ApplyOtioSize(*options.otioSize, timeline);
    // --info shows any timeline as the library sees it; the bounds are for
    // rendering and playing, the output's checks for the modes that write.
    if (options.mode != Mode::Info &&
        !CheckTimelineTimes(timeline, options.maxSeconds, options.timeline.u8string(), error))
        return Complain(kExitTimeline, error);
    // The timeline file counts as an input as well as the media it names. Planning and playing are
    // left out, as they do not render into the output file.
    if (options.mode == Mode::Render || options.mode == Mode::Still || options.mode == Mode::Sheet) {
        if (const std::string input = InputAtOutput(options.output, options.timeline, timeline); !input.empty())
            return Complain(kExitUsage, "the output '" + options.output.u8string() + "' is " + input +
                                            ", which the render reads; choose another output file");
    }

    // The output's extension is looked at for a render alone; in the other modes the format stays
    // default-constructed.
    const OutputFormat format = options.mode == Mode::Render ? OutputFormatOf(options.output) : OutputFormat{};
    const OutputKind kind = format.kind;
    // An .otio output is the timeline itself, written for an editor.
    if (kind == OutputKind::Otio)
        return WriteOtioTimeline(options.timeline, options.output, options.otioSize);
    // A composition's streams are its tracks' (and its clips' sound).
    const char* audioPart = timeline.composition ? "sound (an audio track or a clip with its sound)"
                                                 : "an audio section";
    const char* videoPart = timeline.composition ? "a video or title track" : "a video section";
    if (options.mode == Mode::Still && !HasVideo(timeline))
        return Complain(kExitUsage, std::string("--frame needs ") + videoPart + " in the timeline");
    if (kind == OutputKind::Wav && !HasAudio(timeline))
        return Complain(kExitUsage, std::string("a .wav output needs ") + audioPart + " in the timeline");
    // A container with an empty list of video codecs holds sound only, so a timeline without audio
    // would leave it nothing to write.
    if (kind == OutputKind::Container && format.container->video.empty() && !HasAudio(timeline))
        return Complain(kExitUsage, "a " + LowerExtension(options.output) + " output needs " + audioPart +
                                        " in the timeline");
    if (kind == OutputKind::Y4m && !HasVideo(timeline))
        return Complain(kExitUsage, std::string("a .y4m output needs ") + videoPart + " in the timeline");
    // The encoder settings are checked before any source is opened.
    Encoding encoding;
    if (kind == OutputKind::Container &&
        !ResolveEncoding(*format.container, timeline.output, options.encode, encoding, error))
        return Complain(kExitUsage, options.output.u8string() + ": " + error);
    // Set after ResolveEncoding, which fills the same structure. A --range output is encoded
    // without frame reordering, a whole render may use it.
    encoding.reorderFrames = !options.range;
    // A null encoding.video means that no picture will be encoded, and the size then does not
    // matter.
    if (kind == OutputKind::Container && HasVideo(timeline) && encoding.video != nullptr) {
        // HasVideo is true here, so without a video section the picture size must come from the
        // composition.
        const int width = timeline.video ? timeline.video->format.Width : timeline.composition->format.Width;
        const int height = timeline.video ? timeline.video->format.Height : timeline.composition->format.Height;
        if (const std::string problem = PictureSizeProblem(encoding, width, height); !problem.empty())
            return Complain(kExitTimeline, options.timeline.u8string() + ": " + problem);
    }
    // Compositions leave here in whichever mode they are; the code below deals with timelines made
    // of plain sections.
    if (timeline.composition)
        return RunComposition(options, timeline, format, encoding);

    // Declared before slides and therefore destroyed after them, so the capture is still there
    // while the decoders are torn down.
    LogCapture log(options.verbose);
    // --info never skips a refused source, because showing it is part of what that mode is for.
    Slides slides = BuildSlides(timeline, log, options.skipRefused && options.mode != Mode::Info);
    // Placed before the obstacle test, so that information is printed even for slides that cannot
    // be rendered. A refused source still gives exit code 0; an obstacle of the Library kind does
    // not.
    if (options.mode == Mode::Info) {
        PrintInfo(stdout, slides);
        return slides.obstacle == Obstacle::Library ? kExitFailure : kExitOk;
    }
    if (slides.obstacle != Obstacle::None)
        return ReportObstacle(slides);
    // CheckTimelineTimes judged the numbers in the document; this second check judges the slides
    // as they were built from it.
    if (const std::string problem = SlideLimitProblem(slides, options.maxSeconds); !problem.empty())
        return Complain(kExitTimeline, "cannot render: " + problem);
    ReportSkipped(slides);
    switch (options.mode) {
    case Mode::Plan:
        return PrintPlan(stdout, options, timeline, slides, error) ? kExitOk : Complain(kExitUsage, error);
    case Mode::Still:
        return RenderFrame(options, slides, log);
    case Mode::Sheet:
        return WriteSheet(options, timeline, slides, log);
    case Mode::Play:
        if (!PlaySlides(slides, "slide-render: " + options.timeline.filename().u8string(), options.playScript, error))
            return Complain(kExitFailure, "--play: " + error);
        return kExitOk;
    // Mode::Render ends up here: join, info, help and version have all returned earlier.
    default:
        return RenderFile(options, format, encoding, timeline, slides, log);
    }
}

} // namespace

} // namespace render

int main(int argc, char** argv)
{
    using namespace render;
    // An exception that reaches this level becomes a message and kExitFailure, instead of ending
    // the process through std::terminate.
    try {
        // Called before the options are read, and so before an output file can have been opened.
        InstallInterruptCleanup();
        Options options;
        std::string error;
        // FFmpeg's log is routed twice: as not verbose while the options are still unknown, then
        // again below with the user's choice.
        RouteFfmpegLog(false);
        if (!ParseOptions(Utf8Arguments(argc, argv), options, error)) {
            std::fprintf(stderr, "slide-render: %s\n", error.c_str());
            // Without arguments the usage line is added to the error, since the user may not know
            // the syntax yet.
            if (argc == 1)
                std::fprintf(stderr, "usage: slide-render [OPTIONS] TIMELINE.json [OUTPUT]\n");
            std::fprintf(stderr, "%s\n", HelpHint());
            return kExitUsage;
        }
        // Requested help goes to stdout with exit code 0, whereas the hints after an error go to
        // stderr. Both this mode and the version return before Run, so neither needs a timeline.
        if (options.mode == Mode::Help) {
            std::fputs(UsageText().c_str(), stdout);
            return kExitOk;
        }
        if (options.mode == Mode::Version) {
            std::printf("slide-render %s\n", SLIDE_RENDER_VERSION);
            return kExitOk;
        }
        RouteFfmpegLog(options.verbose);
        return Run(options);
    } catch (const std::exception& e) {
        return Complain(kExitFailure, std::string("internal error: ") + e.what());
    }
}
