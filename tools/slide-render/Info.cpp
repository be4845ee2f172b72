/*
 * Prints the --info report to a stream: per half of the timeline, a summary line from its decoder,
 * then that half's sources. PrintInfo picks the halves that exist and hands each to PrintSources,
 * which filters the shared source list by section name. An accepted source gets a "format" line
 * for what the file holds and a "delivered" line for what comes out, followed by the changes
 * between the two. Those changes are worked out here by comparing the reported fields, so a new
 * conversion in the library needs a new entry here to show up.
 */
#include "Info.h"

#include "Utf.h"

#include <QM_SlideDecoder/QM_DecMgr.h>
#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstring>
#include <string>

namespace render {

namespace {

// Yields an empty string for no parts; the callers leave out the "; " before the list in that
// case.
std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

// Any value without a case of its own reads as "progressive".
const char* FieldOrderName(std::int32_t order)
{
    switch (order) {
    case SD_FIELDS_TOP_FIRST:
        return "interlaced, top field first";
    case SD_FIELDS_BOTTOM_FIRST:
        return "interlaced, bottom field first";
    case SD_FIELDS_FLAGGED:
        return "interlaced frames";
    default:
        return "progressive";
    }
}

// The display turn as ffprobe's rotation states it, counter-clockwise in
// (-180, 180]; the decoder manager's record gives it clockwise.
int CounterClockwise(int clockwise)
{
    // C++'s % keeps the sign, so 360 is added before the second % to reach 0..359. Clockwise 90
    // gives -90, then 270, and above 180 becomes -90; clockwise 270 gives 90; 180 stays 180.
    const int turn = ((-clockwise % 360) + 360) % 360;
    return turn > 180 ? turn - 360 : turn;
}

// What the video source is, and what the decoder manager makes of it.
void PrintVideoFormat(std::FILE* out, const SourceReport& source)
{
    // The path goes through UTF-8 to the UTF-16 the library takes; the string is a named local so
    // that the pointer from c_str() stays valid for the call.
    const std::u16string wide = Utf8ToUtf16(source.resolved.u8string());
    SDVideoSourceFormat f{};
    // A format that cannot be read leaves out both detail lines; the source's own line is already
    // printed.
    if (GetVideoSourceFormat(wide.c_str(), &f, 0) != 0)
        return;
    const std::string colour = std::string(f.ColourSpace) + (f.FullRange ? " full range" : " limited range");
    std::fprintf(out,
                 "    format: %s %s, %d-bit, %dx%d, rotation %d degrees counter-clockwise%s, sample aspect %d:%d, "
                 "colour %s, %s%s%s\n",
                 f.Codec, f.PixelFormat, f.BitDepth, f.StoredWidth, f.StoredHeight, CounterClockwise(f.Rotation),
                 f.Mirrored ? " mirrored" : "", f.SampleAspectNum, f.SampleAspectDen, colour.c_str(),
                 FieldOrderName(f.FieldOrder), f.Alpha ? ", alpha" : "", f.Still ? ", still image" : "");
    std::vector<std::string> applied;
    if (f.Mirrored)
        applied.push_back("mirrored");
    // This entry gives the record's clockwise value, while the format line gives the same turn
    // counter-clockwise: 90 shows there as -90 and here as "turned 90 degrees clockwise".
    if (f.Rotation != 0)
        applied.push_back("turned " + std::to_string(f.Rotation) + " degrees clockwise");
    if (f.SampleAspectNum != f.SampleAspectDen)
        applied.push_back("scaled to square pixels");
    // Delivery is in BT.601, whose matrix goes by both smpte170m and bt470bg. A source that does
    // not state its colour space counts as BT.601 too, so no conversion is listed for it, while
    // bt709 gives "colour converted from bt709".
    const bool bt601 = std::strcmp(f.ColourSpace, "smpte170m") == 0 || std::strcmp(f.ColourSpace, "bt470bg") == 0
                       || std::strcmp(f.ColourSpace, "unknown") == 0 || std::strcmp(f.ColourSpace, "unspecified") == 0;
    if (!bt601)
        applied.push_back(std::string("colour converted from ") + f.ColourSpace);
    if (f.FullRange)
        applied.push_back("full range brought to limited range");
    if (f.BitDepth > 8)
        applied.push_back("reduced to 8 bits");
    if (f.Deinterlaced)
        applied.push_back("deinterlaced (bwdif)");
    if (f.Alpha)
        applied.push_back("laid over black");
    if (source.stillSeconds > 0.0) {
        char seconds[64];
        std::snprintf(seconds, sizeof seconds, "shown for %.3f s (the still length)", source.stillSeconds);
        applied.push_back(seconds);
    }
    std::fprintf(out, "    delivered: %dx%d YV12, BT.601 limited range%s%s\n", f.Width, f.Height,
                 applied.empty() ? "" : "; ", Joined(applied).c_str());
}

// What the audio source is, and what its decoder delivers.
void PrintAudioFormat(std::FILE* out, const SourceReport& source)
{
    const std::u16string wide = Utf8ToUtf16(source.resolved.u8string());
    SDAudioSourceFormat f{};
    AudioInfo delivered{};
    if (GetAudioSourceFormat(wide.c_str(), &f, 0) != 0 || GetAudioFileInfo(wide.c_str(), &delivered, 0) != 0)
        return;
    // A bit depth of 0 is worded as "lossy", and the text is used again below: a 24-bit source
    // delivered at 16 reads "converted from 24-bit".
    const std::string bits = f.BitsPerSample > 0 ? std::to_string(f.BitsPerSample) + "-bit" : "lossy";
    std::fprintf(out, "    format: %s %s, %s, %d channels (%s), %d Hz\n", f.Codec, f.SampleFormat, bits.c_str(),
                 f.Channels, f.ChannelLayout, f.SampleRate);
    std::vector<std::string> applied;
    if (f.Channels != delivered.Channels)
        applied.push_back("downmixed from " + std::to_string(f.Channels) + " channels");
    if (f.BitsPerSample != delivered.BitsPerSample)
        applied.push_back("converted from " + bits);
    std::fprintf(out, "    delivered: %d channels, %d-bit, %d Hz%s%s\n", delivered.Channels,
                 delivered.BitsPerSample, delivered.SampleRate, applied.empty() ? "" : "; ",
                 Joined(applied).c_str());
}

void PrintSources(std::FILE* out, const Slides& slides, const char* section)
{
    const bool video = std::strcmp(section, "video") == 0;
    for (const SourceReport& source : slides.sources) {
        // Compared by content, since section is a C string; the text must match the one stored in
        // the report exactly.
        if (std::strcmp(source.section, section) != 0)
            continue;
        // The index counts from 0 and is printed from 1, so index 0 is "source 1".
        if (source.accepted)
            std::fprintf(out, "  source %zu: %s  accepted\n", source.index + 1, source.path.c_str());
        else
            std::fprintf(out, "  source %zu: %s  REFUSED%s%s\n", source.index + 1, source.path.c_str(),
                         source.reason.empty() ? "" : ": ", source.reason.c_str());
        if (source.accepted) {
            if (video)
                PrintVideoFormat(out, source);
            else
                PrintAudioFormat(out, source);
        }
        // Notes are printed for refused sources as well.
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
        // A frame rate of 0 would divide by zero, so the length is then given as 0; 250 frames at
        // 25 give 10.000 s.
        const double seconds = v->FrameRate > 0.0 ? v->TotalFrames / v->FrameRate : 0.0;
        std::fprintf(out,
                     "video: Width %d, Height %d, FrameRate %.3f, TotalFrames %d (%.3f s), Extra1 %d, Extra2 %d, "
                     "CapsFlag %d\n",
                     v->Width, v->Height, v->FrameRate, v->TotalFrames, seconds, v->Extra1, v->Extra2, v->CapsFlag);
        PrintSources(out, slides, "video");
    }
    // Comes last and stops nothing: the halves that did open are still reported above it.
    if (!slides.problem.empty())
        std::fprintf(out, "cannot render: %s\n", slides.problem.c_str());
}

} // namespace render
