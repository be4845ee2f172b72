/*
 * Takes a timeline's composition from the chosen mode to an exit code. Modes that do not take a
 * composition are turned away before anything is built; --info describes the built composition
 * even when it has an obstacle, while a still or a full render goes on only once the obstacle,
 * length limit and emptiness checks have passed. Both kinds of render go through WriteOutput with
 * two callbacks, one that produces the file and one that says whether to keep it. A ClipWatch
 * joins the two: it reads the shared log for sources that could not be opened during the render.
 */
#include "CompositionRun.h"

#include "CompositionBuild.h"
#include "CompositionInfo.h"
#include "CompositionRender.h"
#include "LibraryLog.h"
#include "Limits.h"
#include "LogCapture.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace render {

namespace {

// The clips whose files could not be opened when the render reached them,
// as the slides log it.
class ClipWatch {
public:
    // Taking the log here drops the lines written so far, such as those of the build, so that only
    // the render's own lines are judged. The watch must therefore be made after the build and
    // before the first read.
    ClipWatch(const CompositionSection& section, LogCapture& log) : section_(section), log_(log) { log_.Take(); }

    // Each call looks at the lines logged since the one before and adds to vanished_, which is
    // never cleared. Once a clip has vanished, every later call returns false as well.
    bool NoneVanished()
    {
        for (const LogLine& line : log_.Take()) {
            const std::string path = UnopenedSource(line);
            if (path.empty())
                continue;
            // The log gives a path, which is matched with the clips' resolved paths as UTF-8. A
            // path that belongs to no clip stays in the list in this plain form; where several
            // clips use the file, the last of them names it.
            std::string described = "(" + path + ")";
            for (std::size_t t = 0; t < section_.tracks.size(); ++t)
                for (std::size_t c = 0; c < section_.tracks[t].clips.size(); ++c)
                    if (section_.tracks[t].clips[c].resolved.u8string() == path)
                        described = ClipName(t, c, section_.tracks[t].clips[c].path);
            vanished_.push_back(described);
        }
        return vanished_.empty();
    }

    // As VanishWatch::Keep: says which vanished; true when the output is kept.
    bool Keep(bool skipRefused)
    {
        // Looks at the log once more, since lines may have arrived after the last check made
        // during the render. With --skip-refused this is the first look of all, because the
        // render's own check is then short-circuited.
        if (NoneVanished())
            return true;
        const std::size_t n = vanished_.size();
        if (skipRefused)
            std::fprintf(stderr, "slide-render: rendered without %zu clip%s whose file could not be opened when "
                                 "the render reached it (silence or black in its place):\n",
                         n, n == 1 ? "" : "s");
        else
            std::fprintf(stderr, "slide-render: cannot render: %zu clip%s could not be opened when the render "
                                 "reached it (deleted or made unreadable since it was added); the output was not "
                                 "written (--skip-refused renders without it):\n",
                         n, n == 1 ? "'s file" : "s' files");
        for (const std::string& clip : vanished_)
            std::fprintf(stderr, "  %s\n", clip.c_str());
        // An output with gaps is kept only when --skip-refused asked for it.
        return skipRefused;
    }

private:
    const CompositionSection& section_;
    LogCapture& log_;
    std::vector<std::string> vanished_;
};

int RenderCompositionFile(const Options& options, const OutputFormat& format, const Encoding& encoding,
                          const CompositionSection& section, CMComposition* composition, LogCapture& log)
{
    // A stream is rendered only if the composition has it and the format can hold it. A
    // composition with both gives pictures alone in a .y4m file and sound alone in a .wav file.
    const bool audio = section.hasAudio && format.kind != OutputKind::Y4m;
    const bool video = section.hasVideo && !SoundOnly(format);
    if (!options.quiet && ((format.kind == OutputKind::Wav && section.hasVideo) ||
                           (format.kind == OutputKind::Y4m && section.hasAudio)))
        std::fprintf(stderr, "slide-render: a %s file holds the %s alone; the composition's %s is not rendered\n",
                     format.kind == OutputKind::Wav ? ".wav" : ".y4m", format.kind == OutputKind::Wav ? "sound" : "video",
                     format.kind == OutputKind::Wav ? "video" : "sound");
    // A range is resolved against the streams the composition has, not those the file will hold,
    // so the same --range cuts the same piece for a .wav as for a file with both streams.
    const CompositionLength whole = LengthOf(composition, section.format, section.hasVideo, section.hasAudio);
    std::string error;
    Span span;
    // A range is the same span whichever streams the output holds.
    if (options.range && !ResolveSpan(*options.range, whole.frames, whole.frameRate, whole.samples,
                                      whole.sampleRate, span, error))
        return Complain(kExitUsage, error);
    const Span* range = options.range ? &span : nullptr;
    // Unlike whole, this has zeros for a stream that is not rendered, so the progress total and
    // the passes see only what will be written.
    const CompositionLength length = LengthOf(composition, section.format, video, audio);

    double total = length.Seconds();
    // With a range, the progress runs over the span alone: frames 50 to 75 at 25 fps make a total
    // of 1 second, however long the composition is. The rate of a stream that is not rendered is
    // 0, so each quotient is taken only when its flag is set.
    if (range != nullptr)
        total = std::max(video ? (span.endFrame - span.firstFrame) / length.frameRate : 0.0,
                         audio ? static_cast<double>(span.endSample - span.firstSample) / length.sampleRate : 0.0);
    RenderStats stats;
    ClipWatch watch(section, log);
    const int code = WriteOutput(
        options.output,
        [&](const std::filesystem::path& path, std::string& failure) {
            const CMOutputFormat& f = section.format;
            const VideoStreamFormat v{f.Width, f.Height, f.FrameRate};
            const AudioStreamFormat a{f.SampleRate, f.Channels, range != nullptr ? range->firstSample : 0};
            std::unique_ptr<MediaWriter> writer =
                OpenWriterOf(format, path, encoding, video ? &v : nullptr, audio ? &a : nullptr, failure);
            if (!writer)
                return false;
            // Without --skip-refused this stops the render once a source is found to have
            // vanished, instead of finishing a file that Keep would reject. With it, the log is
            // not read here at all.
            const std::function<bool()> goOn = [&] { return options.skipRefused || watch.NoneVanished(); };
            Progress progress(total, !options.quiet && Progress::StderrIsTerminal());
            return RenderComposition(composition, length, video, audio, *writer, progress, range, goOn, stats,
                                     failure);
        },
        [&] { return watch.Keep(options.skipRefused); });
    // -1 stands for a stream that was not rendered. stats.samples counts over all channels: 192000
    // stereo samples are 96000 sample frames, or 2 seconds at 48000 Hz.
    if (code == kExitOk)
        ReportWritten(options, video ? stats.frames : -1,
                      audio ? static_cast<double>(stats.samples / length.channels) / length.sampleRate : -1.0);
    return code;
}

int RenderCompositionFrame(const Options& options, const CompositionSection& section, CMComposition* composition,
                           LogCapture& log)
{
    const CompositionLength length = LengthOf(composition, section.format, true, false);
    const double seconds = length.Seconds();
    // The end itself is already outside: for a video of 10 s, --frame 10 is a usage error. The
    // check comes before WriteOutput, so a wrong time does not reach the output.
    if (options.stillTime >= seconds) {
        char text[128];
        std::snprintf(text, sizeof(text), "--frame %g: the video lasts %.3f s", options.stillTime, seconds);
        return Complain(kExitUsage, text);
    }
    // Rounds to the nearest frame: at 25 fps, 1.03 s is 25.75, which becomes frame 26. Close to
    // the end rounding can go one too far: in a video of 250 frames, 9.99 s gives 250, and the
    // minimum brings it back to 249, the last one. A negative time counts as 0.
    const auto frame = static_cast<std::int32_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(std::trunc(std::max(options.stillTime, 0.0) * length.frameRate + 0.5)),
        length.frames - 1));
    ClipWatch watch(section, log);
    return WriteOutput(
        options.output,
        [&](const std::filesystem::path& path, std::string& error) {
            return RenderCompositionStill(composition, section.format, frame, path, error);
        },
        [&] { return watch.Keep(options.skipRefused); });
}

} // namespace

int RunComposition(const Options& options, const Timeline& timeline, const OutputFormat& format,
                   const Encoding& encoding)
{
    // A null pointer means that the mode is accepted; otherwise this is the option to name in the
    // message.
    const char* refused = options.mode == Mode::Sheet  ? "--sheet"
                          : options.mode == Mode::Play ? "--play"
                          : options.mode == Mode::Plan ? "--plan"
                                                       : nullptr;
    if (refused != nullptr)
        return Complain(kExitUsage, std::string(refused) +
                                        " does not take a composition yet; render it, or a span of it with --range, "
                                        "or one frame with --frame");
    const CompositionSection& section = *timeline.composition;
    LogCapture log(options.verbose);
    // For --info nothing is left out, even with --skip-refused, so that the listing shows the
    // composition as the timeline has it.
    BuiltComposition built = BuildComposition(section, log, options.skipRefused && options.mode != Mode::Info);
    if (options.mode == Mode::Info) {
        PrintCompositionInfo(stdout, section, built);
        // A refused clip is something --info reports, not a failure of --info itself; only an
        // obstacle of the library's own changes the exit code.
        return built.obstacle == Obstacle::Library ? kExitFailure : kExitOk;
    }
    // From here on built.composition is used without a null check, so obstacles have to be dealt
    // with first.
    if (built.obstacle != Obstacle::None)
        return ReportCompositionObstacle(built);
    const CompositionLength length = LengthOf(built.composition.get(), section.format, section.hasVideo,
                                              section.hasAudio);
    const double videoSeconds = length.frameRate > 0.0 ? length.frames / length.frameRate : 0.0;
    const double audioSeconds = length.sampleRate > 0 ? static_cast<double>(length.samples) / length.sampleRate : 0.0;
    // Both streams are measured, even if the output will hold only one of them. A missing stream
    // counts 0 seconds.
    if (const std::string problem = CompositionLimitProblem(videoSeconds, audioSeconds, options.maxSeconds);
        !problem.empty())
        return Complain(kExitTimeline, "cannot render: " + problem);
    if (length.frames == 0 && length.samples == 0)
        return Complain(kExitTimeline, "cannot render: the composition lasts no frame and no sample");
    // Comes after every check above, so a run that is turned away prints only the reason for that.
    ReportSkippedClips(built);
    if (options.mode == Mode::Still)
        return RenderCompositionFrame(options, section, built.composition.get(), log);
    return RenderCompositionFile(options, format, encoding, section, built.composition.get(), log);
}

} // namespace render
