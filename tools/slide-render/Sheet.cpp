/*
 * Draws a timeline as one picture: video thumbnails, clip bars under a time axis, and the audio
 * waveform. RenderSheet takes the duration from the slides, turns the source reports into clip
 * spans, has LayOutSheet place the boxes, then paints into them and writes the PNG. LayOutSheet
 * works from plain numbers and touches no slide. Bars and waveform share the same left edge, width
 * and seconds, so a clip's edge stands above its own sound. Thumbnails and waveform both seek and
 * read the slides, so their positions have moved afterwards.
 */
#include "Sheet.h"

#include "Canvas.h"
#include "Picture.h"
#include "PngWriter.h"
#include "StreamSeconds.h"
#include "Text.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace render {

namespace {

// Sizes in pixels. LayOutSheet reserves room with the same constants the drawing functions step
// by, so a changed value moves both together.
constexpr int kWidth = 1280;
constexpr int kMargin = 16;
constexpr int kColumns = 4;
constexpr int kThumbnails = 8;
constexpr int kLabelHeight = 20;
constexpr int kAxisHeight = 22;
constexpr int kBarHeight = 18;
constexpr int kBarGap = 4;
constexpr int kWaveHeight = 120;
constexpr int kFontPixels = 13;

const Rgb kBackground{250, 250, 250};
const Rgb kInk{30, 30, 30};
const Rgb kFaint{200, 200, 200};
const Rgb kVideoBar{52, 101, 164};
const Rgb kAudioBar{78, 154, 6};
const Rgb kWave{32, 74, 135};

// A clip as the sheet shows it: its span on the timeline.
struct ClipSpan {
    bool video = false;
    std::string name;
    double start = 0.0;
    double end = 0.0;
};

// A number the library logged, e.g. "OutputLen[" in
// "AudioClip::OutputLen[0.5], OriginalLen[0.5].".
bool NoteNumber(const std::vector<std::string>& notes, const char* before, double& value)
{
    // A note that has the text but no number after it is passed over. When nothing matches, value
    // stays as it was, so the caller's default survives.
    for (const std::string& note : notes) {
        const std::size_t at = note.find(before);
        if (at != std::string::npos && std::sscanf(note.c_str() + at + std::strlen(before), "%lf", &value) == 1)
            return true;
    }
    return false;
}

// The clips' spans: audio by the clip length the library logged; video by
// the timeline's times and the source's length the library logged, with the
// same rule (an end on the timeline, else the trimmed span).
std::vector<ClipSpan> Spans(const Timeline& timeline, const Slides& slides, double seconds)
{
    std::vector<ClipSpan> spans;
    for (const SourceReport& report : slides.sources) {
        if (!report.accepted)
            continue;
        ClipSpan span;
        span.video = std::strcmp(report.section, "video") == 0;
        span.name = report.path;
        // The whole timeline is the fallback when neither the record nor the log gives a length.
        double length = seconds;
        if (span.video) {
            // report.index counts within the section's own list, so slides must have been built
            // from this same timeline.
            const VideoSourceParams& p = timeline.video->sources[report.index].params;
            span.start = p.dStart;
            double fps = 0.0, frames = 0.0;
            // The numbers are read after the first ") ": a note continuing "25.00fps, 250" gives
            // 250 / 25 = 10 s, or 8 s with dTrimFrom at 2.
            for (const std::string& note : report.notes) {
                const std::size_t at = note.find(") ");
                if (note.find("Source Video Info") != std::string::npos && at != std::string::npos)
                    std::sscanf(note.c_str() + at + 2, "%lffps, %lf", &fps, &frames);
            }
            if (p.dEnd > 1e-6)
                length = p.dEnd - p.dStart;
            else if (p.dTrimTo > 1e-6)
                length = p.dTrimTo - p.dTrimFrom;
            else if (fps > 0.0)
                length = frames / fps - p.dTrimFrom;
        } else {
            span.start = timeline.audio->sources[report.index].params.dStart;
            NoteNumber(report.notes, "OutputLen[", length);
        }
        // A trim beyond the source's length would make the length negative, so it counts as 0. No
        // end goes past the timeline's.
        span.end = std::min(span.start + std::max(length, 0.0), seconds);
        spans.push_back(span);
    }
    // Video rows come first. The sort must be stable, because ShownAt takes a later clip as one
    // added later.
    std::stable_sort(spans.begin(), spans.end(), [](const ClipSpan& a, const ClipSpan& b) { return a.video > b.video; });
    return spans;
}

// The source a video frame at t comes from: the last added clip that covers
// it, as the slide switches.
std::string ShownAt(const std::vector<ClipSpan>& spans, double t)
{
    // The loop runs on after a match so that the last one wins. Ends are exclusive: with clips 0
    // to 5 and 5 to 10, t = 5 shows the second. Where no clip covers t the answer stays "black".
    std::string shown = "black";
    for (const ClipSpan& span : spans)
        if (span.video && t >= span.start - 1e-9 && t < span.end)
            shown = span.name;
    return shown;
}

std::string TimeLabel(double seconds)
{
    char text[32];
    const int minutes = static_cast<int>(seconds / 60.0);
    std::snprintf(text, sizeof(text), "%d:%05.2f", minutes, seconds - minutes * 60.0);
    return text;
}

// A tick step of 1, 2 or 5 times a power of ten that leaves room for the
// labels.
double TickStep(double seconds, int pixels)
{
    // Each label gets at least 90 pixels: 60 s across 1248 pixels needs 4.33 s or more, and the
    // steps 0.01, 0.02, 0.05, 0.1 and so on stop at 5.
    const double least = seconds * 90.0 / std::max(pixels, 1);
    double step = 0.01;
    for (int i = 0; step < least && i < 30; ++i)
        step *= (i % 3 == 1) ? 2.5 : 2.0;
    return step;
}

// The picture of frame as RGB in box.
bool DrawThumbnail(Canvas& canvas, const SheetBox& box, const SDBitmapInfoHeader* frame)
{
    // The frame is first converted to the box's size, then from YUV to RGB at that same size.
    PictureConverter converter(box.width, box.height);
    const AVFrame* picture = converter.Ok() ? converter.Convert(frame) : nullptr;
    if (picture == nullptr)
        return false;
    SwsContext* rgb = sws_getContext(box.width, box.height, AV_PIX_FMT_YUV420P, box.width, box.height,
                                     AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (rgb == nullptr)
        return false;
    // The scaler writes straight into the canvas: the start is offset by 3 bytes per pixel, and
    // the canvas's own stride takes each row to the one below.
    std::uint8_t* destination[4] = {canvas.Row(box.y) + box.x * 3, nullptr, nullptr, nullptr};
    const int stride[4] = {canvas.Stride(), 0, 0, 0};
    const bool ok = sws_scale(rgb, picture->data, picture->linesize, 0, box.height, destination, stride) > 0;
    sws_freeContext(rgb);
    return ok;
}

// Times and boxes are paired by index, so both vectors must have the same length. The first frame
// that cannot be converted ends the work with error set.
bool DrawThumbnails(Canvas& canvas, TextPainter& text, const SheetLayout& layout, SDVideoDecoder* handle,
                    const std::vector<ClipSpan>& spans, std::string& error)
{
    VideoDecoder* video = AsVideoDecoder(handle);
    for (std::size_t i = 0; i < layout.thumbnails.size(); ++i) {
        const SheetBox& box = layout.thumbnails[i];
        const double t = layout.thumbnailTimes[i];
        video->SeekTime(t, 1);
        if (!DrawThumbnail(canvas, box, video->GetFrame())) {
            error = "cannot convert the frame at " + TimeLabel(t);
            return false;
        }
        text.Draw(canvas, box.x, box.y + box.height + 3, TimeLabel(t) + "  " + ShownAt(spans, t), kInk, box.width);
    }
    return true;
}

void DrawBars(Canvas& canvas, TextPainter& text, const SheetLayout& layout, const std::vector<ClipSpan>& spans)
{
    const SheetBox& b = layout.bars;
    // The division relies on LayOutSheet keeping layout.seconds above zero.
    auto xOf = [&](double t) { return b.x + static_cast<int>(std::lround(t / layout.seconds * b.width)); };
    // The axis above the bars, its ticks running down through them.
    const double step = TickStep(layout.seconds, b.width);
    // Ticks are multiplied out rather than summed, so rounding does not build up. The small
    // tolerance keeps a tick that falls exactly on the end.
    for (int k = 0; k * step <= layout.seconds + 1e-9; ++k) {
        const int x = xOf(k * step);
        canvas.Fill(x, b.y - 6, 1, b.height + 6, kFaint);
        const std::string label = TimeLabel(k * step);
        // A label that would run past the right edge is left out, while its tick stays.
        if (x + 2 + text.Width(label) <= b.x + b.width)
            text.Draw(canvas, x + 2, b.y - kAxisHeight, label, kInk);
    }
    canvas.Fill(b.x, b.y - 1, b.width, 1, kInk);
    for (std::size_t row = 0; row < spans.size(); ++row) {
        const ClipSpan& span = spans[row];
        // Rows start 4, 26, 48 pixels below the box's top, matching the height LayOutSheet gives
        // the box.
        const int y = b.y + kBarGap + static_cast<int>(row) * (kBarHeight + kBarGap);
        const int x0 = xOf(span.start);
        // A clip too short for a pixel still gets one.
        const int x1 = std::max(xOf(span.end), x0 + 1);
        canvas.Fill(x0, y, x1 - x0, kBarHeight, span.video ? kVideoBar : kAudioBar);
        text.Draw(canvas, x0 + 4, y + 2, span.name, Rgb{255, 255, 255}, x1 - x0 - 6);
    }
}

// Reads the whole audio slide and draws, in each column, a line from the
// lowest to the highest sample (all channels) of that column's time.
void DrawWaveform(Canvas& canvas, const SheetLayout& layout, SDAudioDecoder* audio)
{
    const SheetBox& w = layout.waveform;
    const int middle = w.y + w.height / 2;
    canvas.Fill(w.x, middle, w.width, 1, kFaint);
    // Without audio the box has width 0, so this return must come before the division by the width
    // below.
    if (audio == nullptr)
        return;
    const AudioInfo* info = SDGetAudioInfo(audio);
    const int channels = std::max(info->Channels, 1);
    // For example, 26 s at 48000 Hz over 1248 columns is 1000 sample frames each, so frame 2500
    // falls in column 2.
    const double framesPerColumn = layout.seconds * info->SampleRate / w.width;
    // Starting low at the maximum and high at the minimum marks a column as empty: low stays above
    // high until a sample arrives, and the drawing loop skips it.
    std::vector<int> low(static_cast<std::size_t>(w.width), std::numeric_limits<int>::max());
    std::vector<int> high(static_cast<std::size_t>(w.width), std::numeric_limits<int>::min());
    std::vector<std::int16_t> block(static_cast<std::size_t>(4096) * channels);
    std::int64_t frame = 0;
    SDSeek(audio, 0.0);
    for (;;) {
        const std::int32_t n = SDGetNextSamples(audio, block.data(), static_cast<std::int32_t>(block.size()));
        if (n <= 0)
            break;
        // n counts the samples of all channels together, so i / channels is the frame within the
        // block.
        for (std::int32_t i = 0; i < n; ++i) {
            const auto column = static_cast<std::size_t>((frame + i / channels) / framesPerColumn);
            if (column >= low.size())
                break;
            low[column] = std::min<int>(low[column], block[static_cast<std::size_t>(i)]);
            high[column] = std::max<int>(high[column], block[static_cast<std::size_t>(i)]);
        }
        frame += n / channels;
    }
    const double half = w.height / 2.0;
    for (int c = 0; c < w.width; ++c) {
        if (low[static_cast<std::size_t>(c)] > high[static_cast<std::size_t>(c)])
            continue;
        // Rows grow downwards, so a positive sample is subtracted: 16384 in a box 120 high lies 30
        // pixels above the middle.
        const int top = middle - static_cast<int>(std::lround(high[static_cast<std::size_t>(c)] / 32768.0 * half));
        const int bottom = middle - static_cast<int>(std::lround(low[static_cast<std::size_t>(c)] / 32768.0 * half));
        canvas.Fill(w.x + c, top, 1, bottom - top + 1, kWave);
    }
}

} // namespace

// Works downwards with y as the next free row, and the final y is the sheet's height. Blocks that
// are absent take no room, but the axis and bars are always placed.
SheetLayout LayOutSheet(int videoWidth, int videoHeight, int totalFrames, double frameRate, int clipRows,
                        double seconds, bool audio)
{
    SheetLayout layout;
    layout.width = kWidth;
    // An empty timeline gets a one second axis, since the drawing divides by this.
    layout.seconds = seconds > 0.0 ? seconds : 1.0;
    int y = kMargin;
    // A video of fewer than eight frames gets one thumbnail per frame.
    const int count = std::min(kThumbnails, totalFrames);
    if (count > 0 && videoWidth > 0 && videoHeight > 0) {
        const int thumbWidth = (kWidth - kMargin * (kColumns + 1)) / kColumns;
        // The height is made even, as 4:2:0 chroma has half the rows: 1920x1080 at width 300 gives
        // 168.75, rounded to 169, then 168.
        const int thumbHeight = std::max(2, static_cast<int>(std::lround(thumbWidth * static_cast<double>(videoHeight) /
                                                                           videoWidth)) & ~1);
        const double videoSeconds = totalFrames / frameRate;
        for (int i = 0; i < count; ++i) {
            const int row = i / kColumns;
            SheetBox box;
            box.x = kMargin + (i % kColumns) * (thumbWidth + kMargin);
            box.y = y + row * (thumbHeight + kLabelHeight + kMargin);
            box.width = thumbWidth;
            box.height = thumbHeight;
            layout.thumbnails.push_back(box);
            // Dividing by count keeps the last time short of the end: eight thumbnails of 40 s
            // stand at 0, 5, up to 35.
            layout.thumbnailTimes.push_back(videoSeconds * i / count);
        }
        const int rows = (count + kColumns - 1) / kColumns;
        y += rows * (thumbHeight + kLabelHeight + kMargin);
    }
    y += kAxisHeight;
    layout.bars = SheetBox{kMargin, y, kWidth - 2 * kMargin, kBarGap + clipRows * (kBarHeight + kBarGap)};
    y += layout.bars.height + kMargin;
    if (audio) {
        layout.waveform = SheetBox{kMargin, y, kWidth - 2 * kMargin, kWaveHeight};
        y += kWaveHeight + kMargin;
    }
    layout.height = y;
    return layout;
}

bool RenderSheet(const Timeline& timeline, const Slides& slides, const std::filesystem::path& path,
                 std::string& error)
{
    SDVideoDecoder* video = slides.video.get();
    SDAudioDecoder* audio = slides.audio.get();
    // The longer slide sets the time axis.
    const double seconds = std::max(AudioSeconds(audio), VideoSeconds(video));
    const VideoInfo* info = video != nullptr ? AsVideoDecoder(video)->GetVideoInfo() : nullptr;
    const std::vector<ClipSpan> spans = Spans(timeline, slides, seconds);
    const SheetLayout layout =
        LayOutSheet(info ? info->Width : 0, info ? info->Height : 0, info ? info->TotalFrames : 0,
                    info ? info->FrameRate : 1.0, static_cast<int>(spans.size()), seconds, audio != nullptr);

    Canvas canvas(layout.width, layout.height, kBackground);
    TextPainter text(kFontPixels);
    // A missing font only costs the labels, and the sheet is still drawn.
    if (!text.Ok())
        std::fprintf(stderr, "slide-render: no DejaVu Sans font (fonts-dejavu-core): the sheet has no labels\n");
    // Returning here leaves the PNG unwritten.
    if (video != nullptr && !DrawThumbnails(canvas, text, layout, video, spans, error))
        return false;
    DrawBars(canvas, text, layout, spans);
    DrawWaveform(canvas, layout, audio);
    return WritePng(path, canvas, error);
}

} // namespace render
