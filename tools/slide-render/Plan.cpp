/*
 * Turns one timeline into shell command lines: a render for each cut, sometimes one for the whole
 * sound, and a join of the results. PrintPlan takes the length from the opened slides, has
 * PlanCuts divide it near the clip boundaries, and builds the join command while it prints the
 * jobs, so both name the same files in the same order. The jobs go to the given stream and the
 * join to stderr, which keeps the job list free of a line that must wait for the others.
 */
#include "Plan.h"

#include "Segment.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// The number is padded to the width of count, at least two digits, so that names sort in timeline
// order: show.mkv with index 4 gives show.part05.mkv for 8 parts and show.part005.mkv for 120.
std::string PartName(const std::filesystem::path& base, std::size_t index, std::size_t count)
{
    const int digits = std::max<int>(2, static_cast<int>(std::to_string(count).size()));
    std::string number = std::to_string(index + 1);
    number.insert(0, static_cast<std::size_t>(digits) - std::min<std::size_t>(number.size(), digits), '0');
    std::filesystem::path name = base;
    name.replace_extension();
    return name.u8string() + ".part" + number + base.extension().u8string();
}

// The video encoder settings of the command line, which every segment
// takes; the audio's are the join's.
std::string VideoSettings(const EncodeSettings& encode)
{
    // Each setting brings its own leading space, so the result, empty when nothing is set, can
    // follow another argument directly.
    std::string text;
    if (!encode.videoCodec.empty())
        text += " --video-codec " + ShellQuote(encode.videoCodec);
    if (encode.crf)
        text += " --crf " + std::to_string(*encode.crf);
    if (encode.videoBitrate)
        text += " --bitrate " + std::to_string(*encode.videoBitrate);
    if (!encode.preset.empty())
        text += " --preset " + ShellQuote(encode.preset);
    return text;
}

std::string AudioSettings(const EncodeSettings& encode)
{
    std::string text;
    if (!encode.audioCodec.empty())
        text += " --audio-codec " + ShellQuote(encode.audioCodec);
    if (encode.audioBitrate)
        text += " --audio-bitrate " + std::to_string(*encode.audioBitrate);
    return text;
}

} // namespace

std::vector<std::int64_t> ClipBoundaries(const VideoSection& video)
{
    // The values come in source order, unsorted and possibly repeated, as one clip may end where
    // the next starts. Times round to the nearest frame: 2.5 s at 25 frames a second is 62.5 and
    // gives 63. A dEnd of zero or less adds no end.
    std::vector<std::int64_t> frames;
    const double rate = video.format.FrameRate;
    if (rate <= 0.0)
        return frames;
    for (const VideoSource& source : video.sources) {
        frames.push_back(static_cast<std::int64_t>(std::floor(std::max(0.0, source.params.dStart) * rate + 0.5)));
        if (source.params.dEnd > 0.0)
            frames.push_back(static_cast<std::int64_t>(std::floor(source.params.dEnd * rate + 0.5)));
    }
    return frames;
}

std::string ShellQuote(const std::string& text)
{
    // An empty text must be quoted too, or the argument would vanish from the command line.
    const bool bare = !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                              "0123456789_-+.,/:=@%") == std::string::npos;
    if (bare)
        return text;
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool PrintPlan(std::FILE* out, const Options& options, const Timeline& timeline, Slides& slides, std::string& error)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> cuts;
    const char* unit = "";
    if (slides.video) {
        const VideoInfo* info = AsVideoDecoder(slides.video.get())->GetVideoInfo();
        std::vector<std::int64_t> boundaries;
        if (timeline.video) {
            VideoSection section = *timeline.video;
            // The boundaries must count frames at the rate of TotalFrames, so the decoder's rate
            // replaces the section's in a copy.
            section.format.FrameRate = info->FrameRate;
            boundaries = ClipBoundaries(section);
        }
        cuts = PlanCuts(info->TotalFrames, options.planParts, boundaries);
    } else if (slides.audio) {
        // Without video, cuts fall on whole milliseconds.
        const double seconds = SDGetAudioInfo(slides.audio.get())->Duration;
        cuts = PlanCuts(static_cast<std::int64_t>(std::ceil(seconds * 1000.0)), options.planParts, {});
        unit = "ms";
    }
    if (cuts.empty()) {
        error = "--plan: the timeline has nothing to render";
        return false;
    }
    const auto position = [&](std::int64_t value, bool last) {
        // The last part runs to the word end, so rounding the length up to a whole millisecond
        // never shows in a command.
        if (last)
            return std::string("end");
        if (*unit == '\0')
            return std::to_string(value);
        char text[32];
        std::snprintf(text, sizeof(text), "%.3fs", static_cast<double>(value) / 1000.0);
        return std::string(text);
    };
    const std::string video = VideoSettings(options.encode);
    // Segments carry lossless sound, so the final codec encodes it only once.
    const std::string audio = slides.audio ? " --audio-codec flac" : "";
    const std::string timelineName = ShellQuote(options.timeline.u8string());
    const std::filesystem::path joined = std::filesystem::path(options.output).replace_extension(".mp4");
    // The whole audio rendered once in the final codec is one more job
    // beside the video's, the first, as it takes longest (one encoder on
    // the whole length); the join copies it. Lossless final audio does not
    // fit a .m4a: the join then encodes the segments' own.
    const bool soundJob = slides.audio && slides.video && options.encode.audioCodec != "flac";
    // The audio settings go to exactly one place: the sound job if there is one, otherwise the
    // join.
    std::string join = "slide-render --join " + ShellQuote(joined.u8string()) +
                       (soundJob ? std::string() : AudioSettings(options.encode));
    if (soundJob) {
        const std::filesystem::path sound = std::filesystem::path(options.output).replace_extension();
        const std::string name = ShellQuote(sound.u8string() + ".audio.m4a");
        std::fprintf(out, "slide-render %s %s%s --quiet\n", timelineName.c_str(), name.c_str(),
                     AudioSettings(options.encode).c_str());
        join += " " + name;
    }
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const std::string part = ShellQuote(PartName(options.output, i, cuts.size()));
        std::fprintf(out, "slide-render %s %s --range %s %s%s%s --quiet\n", timelineName.c_str(), part.c_str(),
                     position(cuts[i].first, false).c_str(), position(cuts[i].second, i + 1 == cuts.size()).c_str(),
                     video.c_str(), audio.c_str());
        join += " " + part;
    }

    if (!options.quiet)
        std::fprintf(stderr, "slide-render: once every part is rendered: %s\n", join.c_str());
    return true;
}

} // namespace render
