// The command line of slide-render.
#ifndef SLIDE_RENDER_OPTIONS_H
#define SLIDE_RENDER_OPTIONS_H

#include "Bounds.h"
#include "Encoding.h"
#include "Segment.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace render {

// Exit codes, documented in docs/render.md and in the usage text.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,       // the library or an encoder failed
    kExitUsage = 2,         // bad arguments, or an output the timeline cannot fill
    kExitTimeline = 3,      // the timeline file cannot be read or is invalid
    kExitSource = 4,        // a source (or the overlay image) is missing, unreadable or refused
    kExitOutput = 5,        // the output file cannot be written
    // SIGINT, SIGTERM and SIGHUP end the tool with 128 + the signal's number
    // (InstallInterruptCleanup in OutputFile.h).
};

struct ExitCodeText {
    int code;
    const char* meaning;
};
// Every exit code with its meaning, as --help lists them.
const std::vector<ExitCodeText>& ExitCodes();

enum class Mode { Render, Still, Sheet, Play, Info, Plan, Join, Help, Version };

enum class OutputKind { Container, Wav, Y4m, Png, Otio, Unknown };

// A picture size, for --size.
struct PictureSize {
    int width = 0;
    int height = 0;
};

struct Options {
    Mode mode = Mode::Render;
    std::filesystem::path timeline;
    std::filesystem::path output;   // Render: defaults to the timeline's name with .mp4
    double stillTime = 0.0;         // Still: seconds
    bool quiet = false;
    bool verbose = false;
    bool skipRefused = false;       // render without the sources the library refused
    EncodeSettings encode;          // the command line's encoder settings
    std::string playScript;         // Play: keys and commands run instead of the keyboard's
    double maxSeconds = kDefaultMaxSeconds;   // --max-length: the longest timeline rendered
    std::optional<RangeRequest> range;        // --range: render this span alone
    int planParts = 0;                        // Plan: how many ranges
    std::vector<std::filesystem::path> joinParts;   // Join: the segments, in order; output is the joined file
    std::optional<PictureSize> otioSize;      // --size: an .otio timeline's output size
};

// Parses argv. False on a usage error, with error set to one line.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// The kind of output a file name asks for, by its extension.
OutputKind OutputKindOf(const std::filesystem::path& path);

// The extension in lower case, with its dot ("" when there is none).
std::string LowerExtension(const std::filesystem::path& path);

// The --help text, of the build that runs (a test gives its own encoder
// lookup to stand for another build).
std::string UsageText(EncoderLookup hasEncoder = BuildHasEncoder);

// The line after an argument error.
const char* HelpHint();

} // namespace render

#endif
