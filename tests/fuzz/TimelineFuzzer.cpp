// Timeline fuzzer: the input is a timeline file's bytes, given to
// slide-render's reader and its validation (the maximum length). Every
// outcome must be a value: a timeline with at least one section, whose
// paths hold no NUL and whose times are within the maximum, or a refusal
// with a message that names the file. No exception may escape. A timeline
// read is then given, with its Output section's encoder settings, to the
// encoder-settings resolution for every container the tool writes, as the
// timeline's settings, as the command line's, and as both: each must give
// an encoding that names its codecs and a valid rate, or a reason.
#include "FuzzSupport.h"

#include "Encoding.h"
#include "Limits.h"
#include "Timeline.h"

#include <exception>
#include <sstream>
#include <string>

namespace {

template <class Source>
void CheckSources(const std::vector<Source>& sources)
{
    fuzz::Require(!sources.empty(), "a section has a source");
    for (const Source& s : sources) {
        fuzz::Require(!s.path.empty() && s.path.find('\0') == std::string::npos, "a path is named and has no NUL");
        for (double t : {s.params.dStart, s.params.dEnd, s.params.dTrimFrom, s.params.dTrimTo})
            fuzz::Require(t <= render::kDefaultMaxSeconds, "a time is within the maximum length");
    }
}

void ResolveFor(const render::ContainerFormat& container, const render::EncodeSettings& timeline,
                const render::EncodeSettings& command, int width, int height)
{
    render::Encoding encoding;
    std::string error;
    if (!render::ResolveEncoding(container, timeline, command, encoding, error)) {
        fuzz::Require(!error.empty(), "a refused encoding says why");
        return;
    }
    fuzz::Require(encoding.audio != nullptr, "an encoding names its audio codec");
    // A container of audio alone (.m4a) has no video codec; every other one
    // names one.
    fuzz::Require((encoding.video == nullptr) == container.video.empty(), "an encoding names its video codec");
    if (encoding.video != nullptr)
        fuzz::Require(encoding.crf >= -1 && encoding.crf <= encoding.video->crfMax, "the crf is within the codec's");
    fuzz::Require(!(encoding.crf >= 0 && encoding.videoBitrate > 0), "crf and bitrate are not both set");
    render::PictureSizeProblem(encoding, width, height);
}

// Every container of SupportedExtensions() (".mp4, .mkv, ..., .wav, .y4m";
// the last two are not containers and have none).
void ResolveEncodings(const render::Timeline& timeline)
{
    const int width = timeline.video ? timeline.video->format.Width : 0;
    const int height = timeline.video ? timeline.video->format.Height : 0;
    std::istringstream extensions(render::SupportedExtensions());
    for (std::string extension; std::getline(extensions >> std::ws, extension, ',');) {
        const render::ContainerFormat* container = render::ContainerOf(extension);
        if (container == nullptr)
            continue;
        ResolveFor(*container, timeline.output, {}, width, height);
        ResolveFor(*container, {}, timeline.output, width, height);
        ResolveFor(*container, timeline.output, timeline.output, width, height);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    render::Timeline timeline;
    std::string error;
    bool ok = false;
    try {
        ok = render::ParseTimeline(text, "base", "t.json", timeline, error) &&
             render::CheckTimelineTimes(timeline, render::kDefaultMaxSeconds, "t.json", error);
    } catch (const std::exception& e) {
        fuzz::Trace("%s\n", e.what());
        fuzz::Broken("the reader lets no exception escape");
    }
    if (!ok) {
        fuzz::Require(error.rfind("t.json", 0) == 0, "a refusal names the file");
        return 0;
    }
    fuzz::Require(timeline.audio || timeline.video, "a timeline has a section");
    if (timeline.audio) {
        fuzz::Require(timeline.audio->format.SampleRate >= 0 &&
                          timeline.audio->format.SampleRate <= render::kMaxSampleRate,
                      "the sample rate is within the tool's limit");
        CheckSources(timeline.audio->sources);
    }
    if (timeline.video) {
        const VideoOutputFormat& f = timeline.video->format;
        fuzz::Require(f.Width >= 1 && f.Width <= 16384 && f.Height >= 1 && f.Height <= 16384, "a sized video");
        fuzz::Require(f.FrameRate >= 0.0 && f.FrameRate <= render::kMaxFrameRate, "a frame rate within the limit");
        CheckSources(timeline.video->sources);
    }
    try {
        ResolveEncodings(timeline);
    } catch (const std::exception& e) {
        fuzz::Trace("%s\n", e.what());
        fuzz::Broken("resolving the encoder settings lets no exception escape");
    }
    return 0;
}
