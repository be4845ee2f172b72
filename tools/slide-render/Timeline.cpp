/*
 * Turns a timeline file into a Timeline record. LoadTimeline reads the bytes and passes them to
 * ParseOtioTimeline or ParseTimeline; the latter builds the JSON document, and
 * TimelineFromDocument gives each section to its own reader. The readers throw on the first fault,
 * with a message that starts with the field's path, and TimelineFromDocument turns that into a
 * false return. ParseTimeline then looks the path up in the text to add line and column, so a new
 * message should keep the form of path, colon, space, explanation.
 */
#include "Timeline.h"

#include "Bounds.h"
#include "CompositionTimeline.h"
#include "FieldLocator.h"
#include "OtioFile.h"
#include "TimelineFields.h"
#include "Utf.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <type_traits>

namespace render {

namespace {

using nlohmann::json;

// Four integers, [a, b, c, d].
void ReadQuad(const json& object, const std::string& where, const char* key, std::int32_t out[4])
{
    // A missing key leaves out untouched, so the caller has to fill it with its defaults
    // beforehand.
    const auto it = object.find(key);
    if (it == object.end())
        return;
    const std::string field = Child(where, key);
    if (!it->is_array() || it->size() != 4)
        throw SchemaError(field + ": expected an array of four integers");
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = ToInt32((*it)[i], Element(field, i));
}

// Returns a reference into section, which must outlive its use. An absent list and an empty one
// are both errors, so a section that has been read has at least one source.
const json& ReadSources(const json& section, const std::string& where)
{
    const auto it = section.find("sources");
    const std::string field = Child(where, "sources");
    if (it == section.end())
        throw SchemaError(field + ": missing (a list of sources)");
    if (!it->is_array() || it->empty())
        throw SchemaError(field + ": expected a non-empty array of sources");
    return *it;
}

// A section's sources: the path, place and trim that both kinds share,
// then the fields of their own (named in `own`) read by readOwn.
template <class Source, class ReadOwn>
std::vector<Source> ReadSourceList(const json& section, const std::string& where, const std::filesystem::path& baseDir,
                                   std::initializer_list<const char*> own, ReadOwn readOwn)
{
    // A key that readOwn reads needs its name in own as well, because the list given to
    // RequireKnownKeys is built from there.
    std::vector<const char*> known = {"path", "dStart", "dEnd", "dTrimFrom", "dTrimTo"};
    known.insert(known.end(), own.begin(), own.end());
    const json& sources = ReadSources(section, where);
    std::vector<Source> list;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The place that messages about this source start with, such as video.sources[1] for the
        // second video source.
        const std::string at = Element(Child(where, "sources"), i);
        const json& s = sources[i];
        RequireObject(s, at);
        RequireKnownKeys(s, at, known);
        Source source;
        source.path = ReadPath(s, at, "path");
        source.resolved = Resolve(baseDir, source.path);
        source.params.dStart = ReadDouble(s, at, "dStart", 0.0);
        source.params.dEnd = ReadDouble(s, at, "dEnd", 0.0);
        source.params.dTrimFrom = ReadDouble(s, at, "dTrimFrom", 0.0);
        source.params.dTrimTo = ReadDouble(s, at, "dTrimTo", 0.0);
        readOwn(s, at, source.params);
        list.push_back(source);
    }
    return list;
}

AudioSection ReadAudio(const json& section, const std::filesystem::path& baseDir)
{
    const std::string where = "audio";
    RequireObject(section, where);
    RequireKnownKeys(section, where, {"SampleRate", "Channels", "BitsPerSample", "Reserved", "sources"});
    AudioSection audio;
    audio.format.SampleRate = ReadInt(section, where, "SampleRate", 0);
    audio.format.Channels = ReadInt(section, where, "Channels", 0);
    audio.format.BitsPerSample = ReadInt(section, where, "BitsPerSample", 0);
    audio.format.Reserved = ReadInt(section, where, "Reserved", 0);
    // Zero passes here, as it is also the value of a key left out; only negative numbers are
    // refused.
    if (audio.format.SampleRate < 0 || audio.format.Channels < 0 || audio.format.BitsPerSample < 0)
        throw SchemaError(where + ": SampleRate, Channels and BitsPerSample must not be negative");
    if (audio.format.SampleRate > kMaxSampleRate)
        throw SchemaError(where + ".SampleRate: expected 0 (the first source's rate) up to " +
                          std::to_string(kMaxSampleRate));

    // The source type has to be spelled out, since it appears only in the template's return type
    // and cannot be deduced. The lambda's last parameter must be the type of that source's params.
    audio.sources = ReadSourceList<AudioSource>(
        section, where, baseDir, {"Volum", "DecMod", "Type", "Track"},
        [](const json& s, const std::string& at, AudioSourceParams& p) {
            p.Volum = ReadInt(s, at, "Volum", 100);
            p.DecMod = ReadInt(s, at, "DecMod", 0);
            p.Type = ReadInt(s, at, "Type", 0);
            p.Track = ReadInt(s, at, "Track", 0);
        });
    return audio;
}

// The overlay image path goes into OverlayData as UTF-16 with its
// terminator, which is where the processing library looks for it.
void StoreOverlayPath(VideoOutputFormat& format, const std::filesystem::path& path, const std::string& where)
{
    const std::u16string wide = Utf8ToUtf16(path.u8string());
    // The terminator is counted too: a path of 10 units takes 22 bytes. The size is checked before
    // anything is written, so the copy cannot run past OverlayData, and the limit named in the
    // message leaves out the terminator's unit.
    const std::size_t bytes = (wide.size() + 1) * sizeof(char16_t);
    if (bytes > sizeof(format.OverlayData))
        throw SchemaError(where + ": the resolved path is longer than " +
                          std::to_string(sizeof(format.OverlayData) / 2 - 1) + " UTF-16 units");
    // Clears the whole field first, so that nothing but zeros follows the path.
    std::memset(format.OverlayData, 0, sizeof(format.OverlayData));
    std::memcpy(format.OverlayData, wide.c_str(), bytes);
}

VideoSection ReadVideo(const json& section, const std::filesystem::path& baseDir)
{
    const std::string where = "video";
    RequireObject(section, where);
    RequireKnownKeys(section, where, {"Width", "Height", "FrameRate", "ConvertMode", "ConvertParam", "Extra1",
                                      "Extra2", "OverlayMode", "OverlayData", "OverlayRect", "OverlayParam",
                                      "StillSeconds", "sources"});
    VideoSection video;
    VideoOutputFormat& f = video.format;
    f.Width = ReadInt(section, where, "Width", 0);
    f.Height = ReadInt(section, where, "Height", 0);
    RequirePictureSize(f.Width, f.Height, where);
    f.FrameRate = ReadDouble(section, where, "FrameRate", 0.0);
    if (f.FrameRate < 0.0 || f.FrameRate > kMaxFrameRate)
        throw SchemaError(where + ".FrameRate: expected 0 (the first source's rate) up to " +
                          std::to_string(static_cast<int>(kMaxFrameRate)));
    video.stillSeconds = ReadDouble(section, where, "StillSeconds", kDefaultStillSeconds);
    // Written as a negated range so that a NaN, for which both comparisons are false, would be
    // refused as well.
    if (!(video.stillSeconds >= 0.001 && video.stillSeconds <= 36000.0))
        throw SchemaError(where + ".StillSeconds: expected 0.001 to 36000 seconds");
    f.ConvertMode = ReadInt(section, where, "ConvertMode", 0);
    f.ConvertParam = ReadInt(section, where, "ConvertParam", 0);
    f.Extra1 = ReadInt(section, where, "Extra1", 0);
    f.Extra2 = ReadInt(section, where, "Extra2", 0);

    const auto overlay = section.find("OverlayData");
    const bool hasOverlay = overlay != section.end();
    if (hasOverlay) {
        // The type is tested before the text is taken, because get would otherwise throw
        // nlohmann's own error, which does not start with the field's path.
        if (!overlay->is_string() || overlay->get<std::string>().empty())
            throw SchemaError(where + ".OverlayData: expected the path of an overlay image");
        // The path is stored with a terminator, so a NUL inside it would make it end early for
        // whoever reads OverlayData.
        RequireNoNul(overlay->get_ref<const std::string&>(), where + ".OverlayData");
        video.overlay = Resolve(baseDir, overlay->get<std::string>());
        StoreOverlayPath(f, video.overlay, where + ".OverlayData");
    }
    // An overlay image is shown, fully opaque, unless the timeline says
    // otherwise.
    f.OverlayMode = ReadInt(section, where, "OverlayMode", hasOverlay ? 1 : 0);
    f.OverlayParam = ReadInt(section, where, "OverlayParam", hasOverlay ? 100 : 0);
    ReadQuad(section, where, "OverlayRect", f.OverlayRect);

    video.sources = ReadSourceList<VideoSource>(
        section, where, baseDir,
        {"CropRect", "Brightness", "nContrast", "nSaturation", "uExFilterID", "FlipFlag", "DecMod", "Type", "Track",
         "SubTitle"},
        [](const json& s, const std::string& at, VideoSourceParams& p) {
            // Zeroed because ReadQuad does not touch it when the source has no CropRect.
            std::int32_t crop[4] = {0, 0, 0, 0};
            ReadQuad(s, at, "CropRect", crop);
            p.CropRect = SDRect{crop[0], crop[1], crop[2], crop[3]};
            p.Brightness = ReadInt(s, at, "Brightness", 0);
            p.nContrast = ReadInt(s, at, "nContrast", 0);
            p.nSaturation = ReadInt(s, at, "nSaturation", 0);
            p.uExFilterID = ReadInt(s, at, "uExFilterID", 0);
            p.FlipFlag = ReadInt(s, at, "FlipFlag", 0);
            p.DecMod = ReadInt(s, at, "DecMod", 0);
            p.Type = ReadInt(s, at, "Type", 0);
            p.Track = ReadInt(s, at, "Track", 0);
            p.SubTitle = ReadInt(s, at, "SubTitle", 0);
        });
    return video;
}

// An absent key gives an empty name, while an empty string in the timeline is an error, so an
// empty result can only mean that the name was not given.
std::string ReadName(const json& object, const std::string& where, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return "";
    if (!it->is_string() || it->get<std::string>().empty())
        throw SchemaError(Child(where, key) + ": expected a name");
    return it->get<std::string>();
}

// A bitrate as a number of bits per second or a text such as "2M".
std::optional<std::int64_t> ReadBitrate(const json& object, const std::string& where, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    std::int64_t bits = 0;
    // A number is turned back into its JSON text, so both ways of writing a rate pass through
    // ParseBitrate: 500000 and "500000" are treated alike. Any other type becomes an empty text.
    const std::string text = it->is_string() ? it->get<std::string>() : it->is_number() ? it->dump() : "";
    if (!ParseBitrate(text, bits))
        throw SchemaError(Child(where, key) + ": expected a rate such as 2M, 800k or 500000 (1k to 1000M)");
    return bits;
}

// The encoder settings, checked against the container when the output is
// known.
EncodeSettings ReadOutput(const json& section)
{
    const std::string where = "Output";
    RequireObject(section, where);
    RequireKnownKeys(section, where, {"videoCodec", "crf", "bitrate", "preset", "audioCodec", "audioBitrate"});
    EncodeSettings settings;
    settings.videoCodec = ReadName(section, where, "videoCodec");
    settings.audioCodec = ReadName(section, where, "audioCodec");
    settings.preset = ReadName(section, where, "preset");
    // Asks for the key first because 0 is a value crf may have; reading it with a default of 0
    // would make an absent crf look like one that was set.
    if (section.contains("crf")) {
        settings.crf = ReadInt(section, where, "crf", 0);
        if (*settings.crf < 0)
            throw SchemaError(where + ".crf: must not be negative");
    }
    settings.videoBitrate = ReadBitrate(section, where, "bitrate");
    settings.audioBitrate = ReadBitrate(section, where, "audioBitrate");
    return settings;
}

// The line and column of the field an error names, or of the nearest
// enclosing field that is written in the text: ":4:19" or "".
std::string FieldPosition(const std::string& text, const std::string& message)
{
    // The path is what stands before the first colon and space. If video.sources[1].dStart is not
    // in the text, the loop tries video.sources[1], then video.sources, then video, so a fault
    // about a missing field still points at the object it belongs in. A message without that
    // separator is tried whole, and the result is empty when nothing is found.
    std::string path = message.substr(0, message.find(": "));
    while (!path.empty()) {
        std::size_t offset = 0;
        if (LocateField(text, path, offset)) {
            const TextPosition pos = PositionOfOffset(text, offset);
            return ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column);
        }
        const std::size_t cut = path.find_last_of(".[");
        path = cut == std::string::npos ? "" : path.substr(0, cut);
    }
    return "";
}

// nlohmann's message without its own "[json.exception...] parse error at
// line L, column C: " prefix, which counts bytes rather than characters.
std::string SyntaxMessage(const char* what)
{
    const std::string text = what;
    const std::size_t column = text.find("column ");
    // Searched from the column onwards, so that what is cut is the end of the position prefix and
    // not an earlier colon. Text without such a prefix is returned as it is.
    const std::size_t colon = column == std::string::npos ? std::string::npos : text.find(": ", column);
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

// The document builder of nlohmann, but a failure is kept with its place
// instead of thrown: a syntax error, and also a number beyond a double
// (1e400, a 1000-digit integer), which nlohmann reports as an out_of_range
// exception that carries no position.
struct PositionedParser : nlohmann::detail::json_sax_dom_parser<json> {
    // The false switches off the base class's own throwing. The base lives in nlohmann's detail
    // namespace, which is not part of its public interface, so a change of library version can
    // require changes here.
    explicit PositionedParser(json& document) : json_sax_dom_parser(document, false) {}

    // This hides the base class's member rather than overriding it. It is still the one called,
    // because sax_parse is a template and works on the parser's static type.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& exception)
    {
        if constexpr (std::is_same_v<Exception, nlohmann::detail::parse_error>) {
            // position counts from 1 and points at the character that broke
            // the syntax (one past the end for a truncated file).
            offset = position > 0 ? position - 1 : 0;
            message = SyntaxMessage(exception.what());
        } else {
            // position is just past the number, token the number itself.
            constexpr std::size_t kShown = 40;
            // Steps back to the number's first character: position 12 with the token 1e400 gives
            // 7. The comparison keeps the unsigned subtraction from wrapping round.
            offset = position >= token.size() ? position - token.size() : 0;
            message = "number out of range: " + (token.size() > kShown ? token.substr(0, kShown) + "..." : token);
        }
        // False stops the parse and makes sax_parse return false, after which ParseTimeline reads
        // offset and message.
        return false;
    }

    std::size_t offset = 0;   // where the failure is, in bytes from 0
    std::string message;
};

// Words the kind of file for LoadTimeline's message. Folders do not get here, since LoadTimeline
// reports them earlier.
std::string NotRegularKind(const std::filesystem::file_status& status)
{
    switch (status.type()) {
    case std::filesystem::file_type::fifo:
        return "a FIFO";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
        return "a device";
    case std::filesystem::file_type::socket:
        return "a socket";
    default:
        return "not a regular file";
    }
}

} // namespace

TextPosition PositionOfOffset(const std::string& text, std::size_t offset)
{
    TextPosition pos;
    // An offset past the end is taken as the end of the text, which suits a fault found at the end
    // of a truncated file.
    const std::size_t end = offset < text.size() ? offset : text.size();
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++pos.line;
            pos.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++pos.column;
        }
    }
    return pos;
}

bool TimelineFromDocument(const json& document, const std::filesystem::path& baseDir, Timeline& timeline,
                          std::string& error)
{
    try {
        RequireObject(document, "the timeline");
        RequireKnownKeys(document, "", {"audio", "video", "composition", "Output"});
        // Everything is built here and moved out only at the end, so a failure leaves the caller's
        // timeline as it was.
        Timeline result;
        if (const auto it = document.find("audio"); it != document.end())
            result.audio = ReadAudio(*it, baseDir);
        if (const auto it = document.find("video"); it != document.end())
            result.video = ReadVideo(*it, baseDir);
        if (const auto it = document.find("composition"); it != document.end()) {
            // Checked before the composition is read, so the conflict is reported whatever the
            // composition holds. Faults inside the audio or video section still come first, as
            // those have been read by now.
            if (result.audio || result.video)
                throw SchemaError(std::string("composition: a timeline has either a composition or the ") +
                                  (result.audio && result.video ? "\"audio\" and \"video\" sections"
                                   : result.audio             ? "\"audio\" section"
                                                              : "\"video\" section") +
                                  ", not both");
            result.composition = ReadComposition(*it, baseDir);
        }
        if (const auto it = document.find("Output"); it != document.end())
            result.output = ReadOutput(*it);
        // Output alone is not enough: it only says how to encode, so one of the three content
        // sections has to be there.
        if (!result.audio && !result.video && !result.composition)
            throw SchemaError("the timeline has neither an \"audio\" nor a \"video\" section, nor a "
                              "\"composition\"");
        timeline = std::move(result);
        return true;
    } catch (const std::exception& e) {
        // The handler takes any std::exception, so one thrown by nlohmann or the standard library
        // while reading also ends as a message and a false return.
        error = e.what();
        return false;
    }
}

bool ParseTimeline(const std::string& text, const std::filesystem::path& baseDir,
                   const std::string& displayName, Timeline& timeline, std::string& error)
{
    json document;
    PositionedParser parser(document);
    // The last two arguments make text after the document an error and let the timeline contain
    // comments, which plain JSON does not allow.
    if (!json::sax_parse(text, &parser, json::input_format_t::json, true, true)) {
        const TextPosition pos = PositionOfOffset(text, parser.offset);
        error = displayName + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column) + ": " +
                parser.message;
        return false;
    }
    // Kept apart from error because FieldPosition needs the message with the field's path at its
    // very start, before displayName is put in front.
    std::string problem;
    if (TimelineFromDocument(document, baseDir, timeline, problem))
        return true;
    error = displayName + FieldPosition(text, problem) + ": " + problem;
    return false;
}

bool LoadTimeline(const std::filesystem::path& file, Timeline& timeline, std::string& error)
{
    // Only a regular file is read: a FIFO without a writer would block the
    // read for ever, a device would never end.
    std::error_code ec;
    // With ec the call reports failure in its result instead of throwing. It follows symbolic
    // links, so a link to a regular file is accepted.
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (std::filesystem::is_directory(status)) {
        error = file.u8string() + ": a folder, not a timeline file";
        return false;
    }
    // A file that does not exist passes this test on purpose and is reported below, when opening
    // it fails.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        error = file.u8string() + ": " + NotRegularKind(status) + ", not a timeline file; give a regular file";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    // An empty file does not count as unreadable: inserting nothing sets the fail bit of text, not
    // of in, and the empty text goes on to the parser.
    if (!in || in.bad()) {
        error = file.u8string() + ": cannot read the timeline file";
        return false;
    }
    // A bare name such as show.json has no parent path; its sources are then looked for from the
    // current folder.
    const std::filesystem::path baseDir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // Both parsers get the same folder and display name, so relative paths start from the
    // timeline's folder in either format.
    if (IsOtioFile(file))
        return ParseOtioTimeline(text.str(), baseDir, file.u8string(), timeline, error);
    return ParseTimeline(text.str(), baseDir, file.u8string(), timeline, error);
}

} // namespace render
