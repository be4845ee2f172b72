#include "Options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace render {

namespace {

bool ParseSeconds(const std::string& text, double& seconds)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(seconds) && seconds >= 0.0;
}

std::string LowerExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().u8string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

} // namespace

OutputKind OutputKindOf(const std::filesystem::path& path)
{
    const std::string ext = LowerExtension(path);
    if (ext == ".wav")
        return OutputKind::Wav;
    if (ext == ".y4m")
        return OutputKind::Y4m;
    if (ext == ".png")
        return OutputKind::Png;
    return OutputKind::Container;
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error)
{
    std::vector<std::string> positional;
    bool still = false;
    bool info = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            options.mode = Mode::Help;
            return true;
        }
        if (a == "--version") {
            options.mode = Mode::Version;
            return true;
        }
        if (a == "-q" || a == "--quiet") {
            options.quiet = true;
        } else if (a == "-v" || a == "--verbose") {
            options.verbose = true;
        } else if (a == "--info") {
            info = true;
        } else if (a == "--frame") {
            if (i + 2 >= args.size()) {
                error = "--frame needs a time in seconds and a .png file";
                return false;
            }
            if (!ParseSeconds(args[i + 1], options.stillTime)) {
                error = "--frame: '" + args[i + 1] + "' is not a time in seconds (0 or more)";
                return false;
            }
            options.output = std::filesystem::u8path(args[i + 2]);
            if (OutputKindOf(options.output) != OutputKind::Png) {
                error = "--frame writes a .png file, not '" + args[i + 2] + "'";
                return false;
            }
            still = true;
            i += 2;
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option '" + a + "'";
            return false;
        } else {
            positional.push_back(a);
        }
    }

    if (still && info) {
        error = "--frame and --info cannot be combined";
        return false;
    }
    const std::size_t allowed = (still || info) ? 1 : 2;
    if (positional.empty()) {
        error = "no timeline file given";
        return false;
    }
    if (positional.size() > allowed) {
        error = "unexpected argument '" + positional[allowed] + "'";
        return false;
    }
    options.timeline = std::filesystem::u8path(positional[0]);
    if (info) {
        options.mode = Mode::Info;
    } else if (still) {
        options.mode = Mode::Still;
    } else {
        options.mode = Mode::Render;
        options.output = positional.size() == 2 ? std::filesystem::u8path(positional[1])
                                                : std::filesystem::path(options.timeline.stem()).concat(".mp4");
        if (OutputKindOf(options.output) == OutputKind::Png) {
            error = "a .png output takes a single frame: use --frame T " + options.output.u8string();
            return false;
        }
    }
    return true;
}

const char* UsageText()
{
    return "usage: slide-render [--quiet] [--verbose] TIMELINE.json [OUTPUT]\n"
           "       slide-render TIMELINE.json --frame SECONDS OUTPUT.png\n"
           "       slide-render TIMELINE.json --info\n"
           "\n"
           "Renders a timeline of media files through QM_SlideDecoder.\n"
           "  OUTPUT            .mp4 by default (H.264 and AAC; the container follows the\n"
           "                    extension, e.g. .mkv or .mov), .wav for the audio alone,\n"
           "                    .y4m for the raw video alone. Without OUTPUT: the\n"
           "                    timeline's name with .mp4, in the current folder.\n"
           "  --frame T OUT.png the video frame at T seconds as a picture\n"
           "  --info            the timeline as the library sees it, and refused sources\n"
           "  -q, --quiet       no progress bar (it is only shown on a terminal anyway)\n"
           "  -v, --verbose     copy the library's log lines to stderr\n"
           "  -h, --help        this text\n"
           "\n"
           "Exit codes: 0 done, 1 the library or an encoder failed, 2 bad arguments,\n"
           "3 bad timeline file, 4 a source missing, unreadable or refused,\n"
           "5 the output cannot be written.\n";
}

} // namespace render
