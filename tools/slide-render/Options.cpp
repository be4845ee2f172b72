/*
 * Turns the command line into Options, and writes the help from the same table that parsing uses.
 * ParseOptions goes through the words from left to right: each option is looked up in kOptions and
 * its apply function stores the checked operands through a shared ParseState, while other words
 * are gathered as positional arguments. Complete then runs once, since the meaning of those words
 * and the conflicts between options depend on the mode and the output, which may come last.
 * UsageText walks the table group by group, with texts that depend on the build's encoders filled
 * in through hasEncoder.
 */
#include "Options.h"

#include "Bounds.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace render {

namespace {

// What an option does to the command line's meaning.
enum class Group {
    Mode,       // chooses what the tool does instead of rendering a file
    Encoder,    // a setting of the container's encoders
    General,
};

// What the apply functions share. options is the caller's object, so values already stored stay in
// it even when a later word fails.
struct ParseState {
    Options& options;
    // Their meaning is settled in Complete: a timeline and perhaps an output, or the segments of a
    // join.
    std::vector<std::string> positional;
    std::string modeOption;      // the option that chose the mode, e.g. "--frame"
    std::string encoderOption;   // the first encoder setting given
    // Kept apart from options.playScript so that an empty script still counts as given.
    bool playScript = false;
};

using Apply = bool (*)(ParseState& state, const std::vector<std::string>& operands, std::string& error);

// One row of the table behind both parsing and help. apply is called with exactly operandCount
// operands, and returning false stops the parsing. needs may be null only where operandCount is 0,
// as the message for missing operands appends it.
struct OptionEntry {
    const char* name;       // "--frame"
    const char* alias;      // "-q", or null
    const char* operands;   // as the usage shows them, null for a switch
    int operandCount;
    const char* needs;      // what the operands are, for "--frame needs ..."
    Group group;
    const char* help;       // lines after the first are indented under it; null: the build's (HelpOf)
    Apply apply;
};

// strtod must consume the whole text, so "2.5s" fails at the s; isfinite turns away "inf", "nan"
// and a number such as 1e999 that overflows to infinity. Empty text needs its own test, because
// there strtod stops at the start, which is also the end.
bool ParseSeconds(const std::string& text, double& seconds)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(seconds) && seconds >= 0.0;
}

// Takes digits alone, so signs, spaces and fractions are refused. At most nine of them keep the
// value at 999999999 or less, which fits a 32-bit int and spares atoi an overflow. Leading zeros
// count towards the nine.
bool ParseInteger(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    // isdigit is undefined for negative values other than EOF, which a plain char may hold for
    // bytes of UTF-8 text, hence the cast.
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    value = std::atoi(text.c_str());
    return true;
}

// Lets one mode option through per command line; a second is refused even if it repeats the first,
// as in --info --info. Recording the option beside the mode lets Complete name it in its messages.
bool SetMode(ParseState& state, Mode mode, const char* option, std::string& error)
{
    if (!state.modeOption.empty()) {
        error = state.modeOption + " and " + option + " cannot be combined";
        return false;
    }
    state.modeOption = option;
    state.options.mode = mode;
    return true;
}

// Goes by the extension alone, in capitals or not, since OutputKindOf lowers it: OUT.PNG passes.
bool NeedsPng(const std::string& option, const std::string& file, std::string& error)
{
    if (OutputKindOf(std::filesystem::u8path(file)) == OutputKind::Png)
        return true;
    error = option + " writes a .png file, not '" + file + "'";
    return false;
}

// The order of the rows is their order in the help within each group. The functions are lambdas
// without captures, which lets them convert to the plain pointer Apply, so what they change goes
// through ParseState. An option that only stores a value may be repeated, and the last one holds.
const OptionEntry kOptions[] = {
    {"--frame", nullptr, "SECONDS OUT.png", 2, "a time in seconds and a .png file", Group::Mode, "the video frame at SECONDS as a picture",
     [](ParseState& s, const std::vector<std::string>& v, std::string& error) {
         if (!ParseSeconds(v[0], s.options.stillTime)) {
             error = "--frame: '" + v[0] + "' is not a time in seconds (0 or more)";
             return false;
         }
         s.options.output = std::filesystem::u8path(v[1]);
         // The extension is checked first, so a wrong file name is reported ahead of a clash of
         // modes, and the mode is set only once both operands hold.
         return NeedsPng("--frame", v[1], error) && SetMode(s, Mode::Still, "--frame", error);
     }},
    {"--sheet", nullptr, "OUT.png", 1, "a .png file", Group::Mode,
     "a picture of the timeline: thumbnails at regular\ntimes, the clips on a time axis, the waveform",
     [](ParseState& s, const std::vector<std::string>& v, std::string& error) {
         s.options.output = std::filesystem::u8path(v[0]);
         return NeedsPng("--sheet", v[0], error) && SetMode(s, Mode::Sheet, "--sheet", error);
     }},
    {"--play", nullptr, nullptr, 0, nullptr, Group::Mode,
     "plays the timeline in a window: space pauses,\nthe arrows seek 5 s, Escape or q quits",
     [](ParseState& s, const std::vector<std::string>&, std::string& error) {
         return SetMode(s, Mode::Play, "--play", error);
     }},
    {"--play-script", nullptr, "KEYS", 1, "a list of keys and commands", Group::General,
     "with --play: keys and commands instead of the\nkeyboard's, e.g. \"space right shot:a.png quit\"",
     [](ParseState& s, const std::vector<std::string>& v, std::string&) {
         s.options.playScript = v[0];
         s.playScript = true;
         return true;
     }},
    {"--info", nullptr, nullptr, 0, nullptr, Group::Mode, "the timeline as the library sees it, and the\nsources it refused",
     [](ParseState& s, const std::vector<std::string>&, std::string& error) {
         return SetMode(s, Mode::Info, "--info", error);
     }},
    {"--plan", nullptr, "N", 1, "a number of parts", Group::Mode,
     "prints N --range command lines of about equal\nlength that together render the timeline",
     [](ParseState& s, const std::vector<std::string>& v, std::string& error) {
         // ParseInteger accepts 0, so the lower bound needs its own test.
         if (!ParseInteger(v[0], s.options.planParts) || s.options.planParts < 1) {
             error = "--plan: '" + v[0] + "' is not a number of parts (1 or more)";
             return false;
         }
         return SetMode(s, Mode::Plan, "--plan", error);
     }},
    {"--join", nullptr, "OUT", 1, "an output file", Group::Mode,
     "joins the segments given after it (rendered\nwith --range, in order) into OUT: video copied,\naudio copied from a .m4a part or encoded once",
     [](ParseState& s, const std::vector<std::string>& v, std::string& error) {
         s.options.output = std::filesystem::u8path(v[0]);
         // The kind is tested first, because only for a Container is ContainerOf known to give an
         // entry that can be looked into. A container without video codecs is refused as well,
         // since a join copies video.
         if (OutputKindOf(s.options.output) != OutputKind::Container ||
             ContainerOf(LowerExtension(s.options.output))->video.empty()) {
             // Lists the extensions that stand ahead of ", .m4a" in the supported ones. Were that
             // text absent, find would give npos and substr would keep the whole list.
             error = "--join writes a container (" + SupportedExtensions().substr(0, SupportedExtensions().find(", .m4a")) +
                     "), not '" + v[0] + "'";
             return false;
         }
         return SetMode(s, Mode::Join, "--join", error);
     }},
    {"--video-codec", nullptr, "NAME", 1, "a codec name", Group::Encoder,
     "one of this build's video codecs (below); by\ndefault the container's first",
     [](ParseState& s, const std::vector<std::string>& v, std::string& error) {
         // An empty problem means the name is accepted. Whether the codec suits the container is
         // not looked at here, as the output may still follow.
         if (const std::string problem = VideoCodecProblem(v[0]); !problem.empty()) {
             error = "--video-codec: " + problem;
             return false;
         }
         s.options.encode.videoCodec = v[0];
         return true;
     }},
    // --crf's and --preset's help depend on the build's encoders (CrfHelp,
    // PresetHelp).
    {"--crf", nullptr, "N", 1, "a number", Group::Encoder, nullptr,
     [](ParseState& s, const std::vector<std::string>& v, std::string& error) {
         // Only the form is checked: the largest useful value depends on the codec, which a later
         // word may still choose.
         int crf = 0;
         if (!ParseInteger(v[0], crf)) {
             error = "--crf: '" + v[0] + "' is not a whole number from 0";
             return false;
         }
         s.options.encode.crf = crf;
         return true;
     }},
    {"--bitrate", nullptr, "RATE", 1, "a rate such as 2M", Group::Encoder,
     "a video bitrate instead of crf, e.g. 2M or 800k\n(mpeg4's default: a fixed quantiser, q 3)",
     [](ParseState& s, const std::vector<std::string>& v, std::string& error) {
         std::int64_t bits = 0;
         if (!ParseBitrate(v[0], bits)) {
             error = "--bitrate: '" + v[0] + "' is not a rate such as 2M, 800k or 500000 (1k to 1000M)";
             return false;
         }
         s.options.encode.videoBitrate = bits;
         return true;
     }},
    {"--preset", nullptr, "NAME", 1, "a preset name", Group::Encoder, nullptr,
     [](ParseState& s, const std::vector<std::string>& v, std::string&) {
         s.options.encode.preset = v[0];
         return true;
     }},
    {"--audio-codec", nullptr, "NAME", 1, "a codec name", Group::Encoder,
     "one of this build's audio codecs (below); by\ndefault the container's first",
     [](ParseState& s, const std::vector<std::string>& v, std::string& error) {
         if (const std::string problem = AudioCodecProblem(v[0]); !problem.empty()) {
             error = "--audio-codec: " + problem;
             return false;
         }
         s.options.encode.audioCodec = v[0];
         return true;
     }},
    {"--audio-bitrate", nullptr, "RATE", 1, "a rate such as 128k", Group::Encoder, "64k per channel (two at most) by default;\nnot for flac",
     [](ParseState& s, const std::vector<std::string>& v, std::string& error) {
         std::int64_t bits = 0;
         if (!ParseBitrate(v[0], bits)) {
             error = "--audio-bitrate: '" + v[0] + "' is not a rate such as 128k or 96000 (1k to 1000M)";
             return false;
         }
         s.options.encode.audioBitrate = bits;
         return true;
     }},
    {"--range", nullptr, "FROM TO", 2, "two positions such as 0 250 or 10s 20s", Group::General,
     "render output frames FROM to TO-1 alone: 250 is\na frame, 10s a time, TO may be end",
     [](ParseState& s, const std::vector<std::string>& v, std::string& error) {
         // Filled as a local first, so options.range gets both ends or neither. Only TO may be
         // end: "10s end" passes, "end 10s" fails in the first round. The two are not compared
         // here, as a frame and a time have no common measure without the frame rate.
         RangeRequest range;
         for (int i = 0; i < 2; ++i)
             if (!ParseRangeBound(v[i], i == 0 ? range.from : range.to) ||
                 (i == 0 && range.from.unit == RangeBound::Unit::End)) {
                 error = "--range: '" + v[i] + "' is not a frame (250), a time (10s)" + (i == 1 ? " or end" : "");
                 return false;
             }
         s.options.range = range;
         return true;
     }},
    {"--max-length", nullptr, "SECONDS", 1, "a length in seconds", Group::General,
     "render timelines of up to SECONDS (default 86400,\n24 h); longer ones are refused",
     [](ParseState& s, const std::vector<std::string>& v, std::string& error) {
         // ParseSeconds lets 0 through, which is a valid position but no usable maximum, hence the
         // second test.
         if (!ParseSeconds(v[0], s.options.maxSeconds) || s.options.maxSeconds <= 0.0) {
             error = "--max-length: '" + v[0] + "' is not a length in seconds (more than 0)";
             return false;
         }
         return true;
     }},
    {"--size", nullptr, "WxH", 1, "a picture size such as 1280x720", Group::General,
     "the output size of an .otio timeline (by default\nits first video clip's)",
     [](ParseState& s, const std::vector<std::string>& v, std::string& error) {
         // In 1280x720 the x is at index 4, which leaves 1280 and 720 on its sides. A second x
         // would land in the height and fail there as a non-digit. The sides are bounded before
         // FfmpegMakesPicture is asked, so it sees only values from 1 to kMaxPictureSide.
         const std::size_t x = v[0].find('x');
         PictureSize size;
         if (x == std::string::npos || !ParseInteger(v[0].substr(0, x), size.width) ||
             !ParseInteger(v[0].substr(x + 1), size.height) || size.width < 1 || size.height < 1 ||
             size.width > kMaxPictureSide || size.height > kMaxPictureSide ||
             !FfmpegMakesPicture(size.width, size.height)) {
             error = "--size: '" + v[0] + "' is not a picture size such as 1280x720 (1 to " +
                     std::to_string(kMaxPictureSide) + " each, within FFmpeg's picture-size limit)";
             return false;
         }
         s.options.otioSize = size;
         return true;
     }},
    {"--skip-refused", nullptr, nullptr, 0, nullptr, Group::General,
     "render without the sources the library refuses,\nlisting them and why on stderr",
     [](ParseState& s, const std::vector<std::string>&, std::string&) {
         s.options.skipRefused = true;
         return true;
     }},
    {"--quiet", "-q", nullptr, 0, nullptr, Group::General, "no progress bar (shown on a terminal only) and\nno summary",
     [](ParseState& s, const std::vector<std::string>&, std::string&) {
         s.options.quiet = true;
         return true;
     }},
    {"--verbose", "-v", nullptr, 0, nullptr, Group::General, "copy the library's log lines and FFmpeg's\nwarnings to stderr",
     [](ParseState& s, const std::vector<std::string>&, std::string&) {
         s.options.verbose = true;
         return true;
     }},
    {"--help", "-h", nullptr, 0, nullptr, Group::General, "this text",
     [](ParseState& s, const std::vector<std::string>&, std::string&) {
         // Set without SetMode, so that --help is also accepted after a mode option; --version
         // does the same.
         s.options.mode = Mode::Help;
         return true;
     }},
    {"--version", nullptr, nullptr, 0, nullptr, Group::General, "the tool's version",
     [](ParseState& s, const std::vector<std::string>&, std::string&) {
         s.options.mode = Mode::Version;
         return true;
     }},
};

// Only a full name or alias matches, so --fr is not taken for --frame. The result points into the
// static table; null means unknown.
const OptionEntry* FindOption(const std::string& name)
{
    for (const OptionEntry& entry : kOptions)
        if (name == entry.name || (entry.alias != nullptr && name == entry.alias))
            return &entry;
    return nullptr;
}

std::string UnknownExtension(const std::filesystem::path& output)
{
    const std::string ext = LowerExtension(output);
    // A missing extension and an unfamiliar one get different wording, as an empty extension could
    // not be told from the name.
    const std::string what = ext.empty() ? "has no extension" : "has an extension slide-render does not write";
    return "'" + output.u8string() + "' " + what + "; it writes " + SupportedExtensions() +
           ", .otio (and .png with --frame or --sheet)";
}

// The output and the checks that need the whole command line.
bool Complete(ParseState& s, std::string& error)
{
    Options& o = s.options;
    if (s.playScript && o.mode != Mode::Play) {
        error = "--play-script needs --play";
        return false;
    }
    // A mode chosen through SetMode has left its option in modeOption, which is what the message
    // prints.
    if (o.range && o.mode != Mode::Render) {
        error = "--range needs a rendered file, not " + s.modeOption;
        return false;
    }
    // Settled before the checks on positional words, because here they are segments, as many as
    // are given, and the output was already taken from the operand of --join.
    if (o.mode == Mode::Join) {
        if (s.positional.empty()) {
            error = "--join needs the segments to join after the output";
            return false;
        }
        const EncodeSettings& e = o.encode;
        // The audio settings are missing from this test on purpose: a join may have to encode the
        // sound, while its video packets are copied.
        if (!e.videoCodec.empty() || e.crf || e.videoBitrate || !e.preset.empty()) {
            error = "--join copies the segments' video: its encoder settings are the segments' (the join takes "
                    "--audio-codec and --audio-bitrate)";
            return false;
        }
        for (const std::string& part : s.positional)
            o.joinParts.push_back(std::filesystem::u8path(part));
        return true;
    }
    // Render and plan take a timeline and an optional output. In the other modes an output comes
    // with the option itself, so "a.json b.png --sheet c.png" is refused at b.png.
    const std::size_t allowed = o.mode == Mode::Render || o.mode == Mode::Plan ? 2 : 1;
    if (s.positional.empty()) {
        error = "no timeline file given";
        return false;
    }
    if (s.positional.size() > allowed) {
        error = "unexpected argument '" + s.positional[allowed] + "'";
        return false;
    }
    o.timeline = std::filesystem::u8path(s.positional[0]);
    // The extension is compared in lower case, so CUT.OTIO takes --size too.
    if (o.otioSize && LowerExtension(o.timeline) != ".otio") {
        error = "--size sets the size of an .otio timeline; a timeline file gives its own Width and Height";
        return false;
    }
    // By default show/cut.json gives cut.mkv in the current folder, since stem drops the folder;
    // appending the extension instead of replacing one keeps a.b.json as a.b.mkv. This branch
    // returns ahead of the test of encoderOption, so --plan accepts encoder settings.
    if (o.mode == Mode::Plan) {
        // The segments' names: the base given, or the timeline's name, with
        // .partNN before the extension (.mkv unless given).
        o.output = s.positional.size() == 2 ? std::filesystem::u8path(s.positional[1])
                                            : std::filesystem::path(o.timeline.stem()).concat(".mkv");
        // Matroska holds every video codec and the FLAC audio a join needs.
        if (LowerExtension(o.output) != ".mkv") {
            error = "--plan writes its segments as .mkv files, not like '" + o.output.u8string() + "'";
            return false;
        }
        return true;
    }
    // The modes left here write no encoded file, so an encoder setting would go unheeded; it is
    // refused by name instead.
    if (o.mode != Mode::Render) {
        if (!s.encoderOption.empty()) {
            error = s.encoderOption + " applies to a rendered file, not to " + s.modeOption;
            return false;
        }
        return true;
    }
    // Named like the segments of a plan, but with .mp4: without a second word the file goes to the
    // current folder, not beside the timeline.
    o.output = s.positional.size() == 2 ? std::filesystem::u8path(s.positional[1])
                                        : std::filesystem::path(o.timeline.stem()).concat(".mp4");
    switch (OutputKindOf(o.output)) {
    case OutputKind::Png:
        error = "a .png output takes a single frame or a sheet: use --frame T " + o.output.u8string() + " or --sheet " +
                o.output.u8string();
        return false;
    case OutputKind::Unknown:
        error = UnknownExtension(o.output);
        return false;
    case OutputKind::Otio:
        if (o.range) {
            error = "--range needs a rendered file, not an .otio timeline";
            return false;
        }
        // Once a range is ruled out, a timeline output follows the same rule as .wav and .y4m: it
        // takes no encoder settings.
        [[fallthrough]];
    case OutputKind::Wav:
    case OutputKind::Y4m:
        if (!s.encoderOption.empty()) {
            error = s.encoderOption + " applies to an encoded file, not to a " + LowerExtension(o.output) + " output";
            return false;
        }
        return true;
    case OutputKind::Container:
        return true;
    }
    // The kinds that OutputKindOf returns have all left the switch above; this gives the function
    // a result on its remaining path.
    return true;
}

// Where the help starts, and the width its generated lines are wrapped at,
// that of the other options' lines.
constexpr std::size_t kHelpColumn = 26;
// Added to the 26 columns before it, this makes a full generated line end at column 74.
constexpr std::size_t kHelpWidth = 48;

// Words broken into lines of at most kHelpWidth characters, at spaces.
std::string Wrapped(const std::string& words)
{
    std::string text;
    std::size_t lineStart = 0;
    std::size_t start = 0;
    while (start < words.size()) {
        std::size_t end = words.find(' ', start);
        if (end == std::string::npos)
            end = words.size();
        const std::string word = words.substr(start, end - start);
        // A line of 40 characters still takes a word of 7 (40 + 1 + 7 = 48) but not one of 8. A
        // word longer than the width is not split: on an empty line the first condition is false,
        // so the word is placed whole.
        if (text.size() > lineStart && text.size() - lineStart + 1 + word.size() > kHelpWidth) {
            text += '\n';
            lineStart = text.size();
        } else if (text.size() > lineStart) {
            text += ' ';
        }
        text += word;
        start = end + 1;
    }
    return text;
}

// "h264 20 (0-51), vp9 32 (0-63) by default; not mpeg4, ffv1": the defaults
// and ranges of this build's codecs that have a constant-quality mode, and
// which have none.
std::string CrfHelp(EncoderLookup hasEncoder)
{
    std::string with;
    std::string without;
    for (const OfferedVideoCodec* codec : EncodableVideoCodecs(hasEncoder)) {
        // The reference picks the list that the name joins: a crfMax of 0 marks a codec without
        // the mode, and only the others get their default and range added.
        std::string& list = codec->crfMax > 0 ? with : without;
        list += (list.empty() ? "" : ", ") + std::string(codec->name);
        if (codec->crfMax > 0)
            list += " " + std::to_string(codec->defaultCrf) + " (0-" + std::to_string(codec->crfMax) + ")";
    }
    // With no such codec the help still says why, naming the codecs that lack the mode; a build
    // without video codecs gets the sentence alone.
    if (with.empty())
        return Wrapped("constant quality: none of this build's video codecs has it" +
                       (without.empty() ? "" : " (" + without + ")"));
    return Wrapped("constant quality, lower is better: " + with + " by default" +
                   (without.empty() ? "" : "; not " + without));
}

// x264's speed presets, where this build's h264 is x264's.
std::string PresetHelp(EncoderLookup hasEncoder)
{
    std::string with;
    // Filled only by an h264 whose encoder takes no presets, and used only while the other text
    // stays empty: it tells the user which encoder serves h264 in place of x264.
    std::string without;
    for (const OfferedVideoCodec* codec : EncodableVideoCodecs(hasEncoder)) {
        if (codec->presets)
            with += (with.empty() ? "" : "; ") + std::string(codec->name) + "'s speed, ultrafast ... placebo; " +
                    codec->defaultPreset + " by default";
        else if (std::string(codec->name) == "h264")
            without = "h264 is " + std::string(codec->encoder) + "'s here";
    }
    if (with.empty())
        return Wrapped("x264's speed presets: none of this build's video codecs takes one" +
                       (without.empty() ? "" : " (" + without + ")"));
    return Wrapped(with);
}

// A null help stands for --crf, found by its name, or else for the presets. Another row with null
// help would show the preset text unless it gets a case here.
std::string HelpOf(const OptionEntry& entry, EncoderLookup hasEncoder)
{
    if (entry.help != nullptr)
        return entry.help;
    return std::string(entry.name) == "--crf" ? CrfHelp(hasEncoder) : PresetHelp(hasEncoder);
}

void AppendOption(std::string& text, const OptionEntry& entry, EncoderLookup hasEncoder)
{
    std::string head = "  ";
    if (entry.alias != nullptr)
        head += std::string(entry.alias) + ", ";
    head += entry.name;
    if (entry.operands != nullptr)
        head += std::string(" ") + entry.operands;
    // "  --crf N" is 9 characters long and gets 17 spaces to reach column 26. A head of 26 or more
    // moves the help to a line of its own, so the two do not run together; --frame with its
    // operands, at 25, just fits.
    head += head.size() < kHelpColumn ? std::string(kHelpColumn - head.size(), ' ') : "\n" + std::string(kHelpColumn, ' ');
    std::string help = HelpOf(entry, hasEncoder);
    // Each round moves one line of help over to head, indents the next and erases what was moved,
    // so the search can start from the front again. The last line is what remains in help.
    for (std::size_t at; (at = help.find('\n')) != std::string::npos;) {
        head += help.substr(0, at) + "\n" + std::string(kHelpColumn, ' ');
        help.erase(0, at + 1);
    }
    text += head + help + "\n";
}

} // namespace

// Built at the first call and kept until the program ends, so the reference stays valid. The
// signal codes follow the shell's convention of 128 plus the signal's number: 2 for SIGINT, 15 for
// SIGTERM, 1 for SIGHUP.
const std::vector<ExitCodeText>& ExitCodes()
{
    static const std::vector<ExitCodeText> codes = {
        {kExitOk, "done"},
        {kExitFailure, "the library or an encoder failed"},
        {kExitUsage, "bad arguments, or an output the timeline cannot fill"},
        {kExitTimeline, "the timeline file cannot be read or is invalid"},
        {kExitSource, "a source, the overlay image or a segment is missing or refused"},
        {kExitOutput, "the output cannot be written (an existing file is left as it was)"},
        {130, "interrupted by SIGINT; 143 by SIGTERM, 129 by SIGHUP (no output written)"},
    };
    return codes;
}

// The dot stays in the result, and a name without extension gives an empty string. A file called
// just .mp4 counts as such, because std::filesystem takes a leading dot as part of the stem.
std::string LowerExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().u8string();
    // The unsigned char parameter keeps the bytes of a non-ASCII name from reaching tolower as
    // negative values, for which it is undefined.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// Container is returned only when ContainerOf knows the extension; --join relies on this when it
// looks into the entry without a test for null.
OutputKind OutputKindOf(const std::filesystem::path& path)
{
    const std::string ext = LowerExtension(path);
    if (ext == ".wav")
        return OutputKind::Wav;
    if (ext == ".y4m")
        return OutputKind::Y4m;
    if (ext == ".png")
        return OutputKind::Png;
    if (ext == ".otio")
        return OutputKind::Otio;
    return ContainerOf(ext) != nullptr ? OutputKind::Container : OutputKind::Unknown;
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error)
{
    ParseState state{options, {}, {}, {}, false};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty word and a lone dash count as positional. Operands do not come through here, as
        // the index is moved past them below.
        if (arg.size() < 2 || arg[0] != '-') {
            state.positional.push_back(arg);
            continue;
        }
        // --name=value gives the single operand in the same word.
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        // With npos substr takes the whole word, so one without an equals sign is looked up as it
        // stands. The split is at the first sign: --preset=a=b gives the value a=b, and
        // --play-script= an empty one.
        const std::string name = arg.substr(0, equals);
        const OptionEntry* entry = FindOption(name);
        if (entry == nullptr) {
            error = "unknown option '" + name + "'";
            return false;
        }
        std::vector<std::string> operands;
        if (equals != std::string::npos) {
            if (entry->operandCount != 1) {
                error = name + (entry->operandCount == 0 ? " takes no value" : " takes its values as separate words");
                return false;
            }
            operands.push_back(arg.substr(equals + 1));
        } else {
            // The sum is the index of the last operand: --range as the third of four words has i =
            // 2, and 2 + 2 = 4 lies outside. A switch cannot fail here, which is why its needs may
            // be null. Operands are not searched for dashes, so the -1 in "--frame -1 a.png" is
            // left for ParseSeconds to refuse.
            if (i + entry->operandCount >= args.size()) {
                error = name + " needs " + entry->needs;
                return false;
            }
            operands.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                            args.begin() + static_cast<std::ptrdiff_t>(i) + 1 + entry->operandCount);
            i += static_cast<std::size_t>(entry->operandCount);
        }
        if (!entry->apply(state, operands, error))
            return false;
        // Ends the parsing before Complete, so no timeline is needed and later words go unread. A
        // mistake in an earlier word has already been reported by then.
        if (options.mode == Mode::Help || options.mode == Mode::Version)
            return true;
        // Kept for the messages of Complete, which name a single setting, so the first is enough.
        if (entry->group == Group::Encoder && state.encoderOption.empty())
            state.encoderOption = name;
    }
    return Complete(state, error);
}

std::string UsageText(EncoderLookup hasEncoder)
{
    std::string text = "usage: slide-render [OPTIONS] TIMELINE.json [OUTPUT]\n"
                       "       slide-render TIMELINE.json --frame SECONDS OUTPUT.png\n"
                       "       slide-render TIMELINE.json --sheet OUTPUT.png\n"
                       "       slide-render TIMELINE.json --play\n"
                       "       slide-render TIMELINE.json --info\n"
                       "       slide-render TIMELINE.json PART.mkv --range FROM TO\n"
                       "       slide-render TIMELINE.json --plan N [BASE.mkv]\n"
                       "       slide-render --join OUTPUT [AUDIO.m4a] PART.mkv...\n"
                       "\n"
                       "Renders a timeline of media files through QM_SlideDecoder: its audio and\n"
                       "video sections as two slides, or its composition section (tracks,\n"
                       "transitions, keyframes, titles, a mix) through QM_Compose.\n"
                       "  TIMELINE                a timeline file (.json), or an OpenTimelineIO\n"
                       "                          timeline (.otio) as editors export it\n"
                       "  OUTPUT                  by its extension: a container below (.mp4 by\n"
                       "                          default), .wav for the audio alone, .y4m for\n"
                       "                          the raw video alone, .otio for the timeline\n"
                       "                          itself as OpenTimelineIO. Without OUTPUT: the\n"
                       "                          timeline's name with .mp4, in the current folder.\n"
                       "\nWhat this build writes (its codecs for each container, the default first):\n" +
                       BuildFormatsText(hasEncoder);
    // Sets the order of the groups in the help. An option whose group had no row here would still
    // be parsed but would not be shown.
    const struct {
        Group group;
        const char* title;
    } sections[] = {
        {Group::Mode, "\nInstead of rendering a file:\n"},
        {Group::Encoder, "\nEncoder settings (the timeline's \"Output\" section may hold them too;\n"
                         "the command line's win):\n"},
        {Group::General, "\nOther options:\n"},
    };
    for (const auto& section : sections) {
        text += section.title;
        for (const OptionEntry& entry : kOptions)
            if (entry.group == section.group)
                AppendOption(text, entry, hasEncoder);
    }
    text += "\nExit codes:\n";
    for (const ExitCodeText& code : ExitCodes())
        text += "  " + std::to_string(code.code) + "  " + code.meaning + "\n";
    return text;
}

const char* HelpHint()
{
    return "Try 'slide-render --help' for the options.";
}

} // namespace render
