// Two timelines of six clips of 640x360 at 25 fps, 6 s each, read through
// the composition frame by frame as a host reads it:
// - a dissolve every 5 s: each clip dissolving for 1 s into the next (775
//   frames);
// - picture in picture: the six one after another on the lower track, and
//   the six in the other order on the upper track, scaled to 320x180 in
//   the lower right corner (900 frames);
// - titles: the six one after another with a title over each on a title
//   track (40 pixels, an outline and a shadow, fading in and out over half
//   a second; 900 frames);
// each against two measures run in the same round: FFmpeg decoding the
// same files in this process (the floor: every frame the composition
// decodes, nothing else; with libavcodec's threads as FFmpeg chooses them,
// which is what the slides' decoders ask for), and FFmpeg's tool running
// the equivalent graph (xfade; concat, scale and overlay; concat and
// drawtext) into the null muxer (what a user would run instead). Each round runs the three in turn, on the cores the
// program was started on, then pinned to six, two and one (as taskset -c
// 0-5, 0-1 and 0 do; FFmpeg's tool inherits the pinning). The medians of
// the rounds' wall times and of their ratios are printed.
#include <QM_SlideDecoder/QM_Compose.h>
#include <QM_SlideDecoder/QM_LogSink.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sched.h>

namespace {

constexpr int kClips = 6;
constexpr double kShown = 5.0;    // seconds between two clips' starts
constexpr double kDissolve = 1.0; // seconds of each dissolve
constexpr int kRounds = 5;

std::string MediaPath(int clip)
{
    return std::string(QM_BENCH_MEDIA_DIR) + "/clip" + std::to_string(clip) + ".mp4";
}

using Clock = std::chrono::steady_clock;

// A sample of every frame read, kept so that the reads are not optimised
// away.
volatile unsigned g_pixelSum = 0;

CMComposition* NewComposition()
{
    CMOutputFormat format{};
    format.Width = 640;
    format.Height = 360;
    format.FrameRate = 25.0;
    format.SampleRate = 48000;
    format.Channels = 2;
    CMComposition* composition = nullptr;
    CMCreate(&format, &composition);
    return composition;
}

// Reads every frame of the composition and destroys it; the frames read,
// -1 on failure (or when building it failed before).
long ReadAll(CMComposition* composition, bool built)
{
    CMInfo info{};
    CMGetInfo(composition, &info);
    long frames = built ? 0 : -1;
    unsigned sum = 0;
    for (int n = 0; n < info.TotalFrames && frames >= 0; ++n) {
        const SDBitmapInfoHeader* picture = nullptr;
        if (CMReadVideoFrame(composition, n, &picture) != n)
            frames = -1;
        else
            sum += SDFramePixels(picture)[n % 1000], ++frames;
    }
    CMDestroy(composition);
    g_pixelSum = g_pixelSum + sum;
    return frames;
}

int AddClip(CMComposition* composition, int track, int clip, double start)
{
    CMClipParams params{};
    params.dStart = start;
    params.Volum = 100;
    const std::string path = MediaPath(clip);
    const std::u16string path16(path.begin(), path.end());
    return CMAddClip(composition, track, path16.c_str(), &params);
}

long ReadDissolves()
{
    CMComposition* composition = NewComposition();
    if (composition == nullptr)
        return -1;
    const int track = CMAddTrack(composition, CM_TRACK_VIDEO);
    CMTransitionParams dissolve{};
    dissolve.Kind = CM_TRANSITION_DISSOLVE;
    dissolve.dDuration = kDissolve;
    bool built = true;
    for (int i = 0; i < kClips && built; ++i)
        built = AddClip(composition, track, i + 1, kShown * i) == i &&
                (i == 0 || CMAddTransition(composition, track, i - 1, i, &dissolve) == CM_OK);
    return ReadAll(composition, built);
}

constexpr double kClipSeconds = 6.0;
// The upper track's rectangle: a quarter of the frame, 16 pixels from the
// lower right corner.
constexpr int kCornerX = 304;
constexpr int kCornerY = 164;
constexpr int kCornerWidth = 320;
constexpr int kCornerHeight = 180;

long ReadPictureInPicture()
{
    CMComposition* composition = NewComposition();
    if (composition == nullptr)
        return -1;
    const int lower = CMAddTrack(composition, CM_TRACK_VIDEO);
    const int upper = CMAddTrack(composition, CM_TRACK_VIDEO);
    CMKeyframe corner{};
    corner.Property = CM_PROPERTY_RECT;
    corner.Value[0] = kCornerX;
    corner.Value[1] = kCornerY;
    corner.Value[2] = kCornerWidth;
    corner.Value[3] = kCornerHeight;
    bool built = CMAddKeyframe(composition, upper, -1, &corner) == CM_OK;
    for (int i = 0; i < kClips && built; ++i)
        built = AddClip(composition, lower, i + 1, kClipSeconds * i) == i &&
                AddClip(composition, upper, kClips - i, kClipSeconds * i) == i;
    return ReadAll(composition, built);
}

// The title over clip i: its text, and where it shows on the timeline.
std::string TitleText(int clip)
{
    return "A title over clip " + std::to_string(clip + 1);
}
constexpr double kTitleFade = 0.5;

long ReadTitles()
{
    CMComposition* composition = NewComposition();
    if (composition == nullptr)
        return -1;
    const int video = CMAddTrack(composition, CM_TRACK_VIDEO);
    const int titles = CMAddTrack(composition, CM_TRACK_TITLE);
    CMTitleParams title{};
    title.dFadeIn = title.dFadeOut = kTitleFade;
    title.dSize = 40.0;
    title.X = 0.5;
    title.Y = 0.8;
    title.dOutline = 2.0;
    title.dShadowX = title.dShadowY = 2.0;
    title.Colour = 0xFFFFFFFF;
    title.OutlineColour = 0xFF000000;
    title.ShadowColour = 0x80000000;
    title.Align = CM_ALIGN_CENTRE;
    bool built = true;
    for (int i = 0; i < kClips && built; ++i) {
        title.dStart = kClipSeconds * i;
        title.dEnd = kClipSeconds * (i + 1);
        const std::string text = TitleText(i);
        const std::u16string text16(text.begin(), text.end());
        built = AddClip(composition, video, i + 1, kClipSeconds * i) == i &&
                CMAddTitle(composition, titles, text16.c_str(), nullptr, &title) == i;
    }
    return ReadAll(composition, built);
}

bool RunFfmpeg(const std::string& args)
{
    const std::string command =
        std::string(QM_BENCH_FFMPEG) + " -nostdin -hide_banner -loglevel error " + args + " -f null -";
    return std::system(command.c_str()) == 0;
}

std::string Inputs()
{
    std::string inputs;
    for (int i = 1; i <= kClips; ++i)
        inputs += " -i " + MediaPath(i);
    return inputs;
}

struct FreeInput {
    void operator()(AVFormatContext* input) const noexcept { avformat_close_input(&input); }
};
struct FreeCodec {
    void operator()(AVCodecContext* codec) const noexcept { avcodec_free_context(&codec); }
};
struct FreePacket {
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};
struct FreeFrame {
    void operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
};

// The pictures of a file's video stream, all decoded; -1 on failure.
long DecodedPictures(const std::string& path)
{
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    const std::unique_ptr<AVFormatContext, FreeInput> input(opened);
    const AVCodec* decoder = nullptr;
    const int stream = avformat_find_stream_info(input.get(), nullptr) < 0
                           ? -1
                           : av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0)
        return -1;
    const std::unique_ptr<AVCodecContext, FreeCodec> codec(avcodec_alloc_context3(decoder));
    const std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FreeFrame> picture(av_frame_alloc());
    if (!codec || !packet || !picture ||
        avcodec_parameters_to_context(codec.get(), input->streams[stream]->codecpar) < 0)
        return -1;
    codec->thread_count = 0;
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return -1;
    long pictures = 0;
    bool draining = false;
    while (!draining) {
        draining = av_read_frame(input.get(), packet.get()) < 0;
        if (draining || packet->stream_index == stream)
            avcodec_send_packet(codec.get(), draining ? nullptr : packet.get());
        av_packet_unref(packet.get());
        while (avcodec_receive_frame(codec.get(), picture.get()) >= 0)
            ++pictures;
    }
    return pictures;
}

// Every picture of the six files decoded, one file after the other.
bool DecodeSix()
{
    long pictures = 0;
    for (int i = 1; i <= kClips; ++i)
        pictures += DecodedPictures(MediaPath(i));
    return pictures == kClips * 150;
}

// Both tracks' pictures: the six files twice.
bool DecodeTwelve()
{
    return DecodeSix() && DecodeSix();
}

// The same edit as FFmpeg's xfade chain: each next clip dissolving in at
// 5 s, 10 s, ... of the output so far.
bool XfadeGraph()
{
    std::string graph;
    std::string last = "[0:v]";
    for (int i = 1; i < kClips; ++i) {
        const std::string out = "[x" + std::to_string(i) + "]";
        char offset[32];
        std::snprintf(offset, sizeof offset, "%g", kShown * i);
        graph += (i > 1 ? ";" : "") + last + "[" + std::to_string(i) + ":v]xfade=transition=fade:duration=" +
                 std::to_string(kDissolve) + ":offset=" + offset + out;
        last = out;
    }
    return RunFfmpeg(Inputs() + " -filter_complex '" + graph + "' -map '" + last + "'");
}

// The same edit as a graph: the six inputs concatenated, the six again in
// the other order concatenated and scaled bilinearly to the corner, and
// the one laid over the other.
bool OverlayGraph()
{
    std::string graph;
    for (int i = 0; i < kClips; ++i)
        graph += "[" + std::to_string(i) + ":v]";
    graph += "concat=n=" + std::to_string(kClips) + "[lower];";
    for (int i = kClips - 1; i >= 0; --i)
        graph += "[" + std::to_string(kClips + i) + ":v]";
    graph += "concat=n=" + std::to_string(kClips) + ",scale=" + std::to_string(kCornerWidth) + ":" +
             std::to_string(kCornerHeight) + ":flags=bilinear[upper];[lower][upper]overlay=" +
             std::to_string(kCornerX) + ":" + std::to_string(kCornerY);
    return RunFfmpeg(Inputs() + Inputs() + " -filter_complex '" + graph + "'");
}

// The same edit as a graph: the six inputs concatenated and a drawtext
// per title, centred at 0.8 of the height, with the same outline, shadow
// and fades (an alpha rising and falling over half a second).
bool TitleGraph()
{
    std::string graph;
    for (int i = 0; i < kClips; ++i)
        graph += "[" + std::to_string(i) + ":v]";
    graph += "concat=n=" + std::to_string(kClips);
    for (int i = 0; i < kClips; ++i) {
        const std::string start = std::to_string(kClipSeconds * i);
        const std::string end = std::to_string(kClipSeconds * (i + 1));
        const std::string fade = std::to_string(kTitleFade);
        graph += ",drawtext=fontfile=" + std::string(QM_BENCH_TITLE_FONT) + ":text=" + TitleText(i) +
                 ":fontsize=40:fontcolor=white:borderw=2:bordercolor=black:shadowx=2:shadowy=2"
                 ":shadowcolor=black@0.5:x=(w-text_w)/2:y=0.8*h-text_h/2"
                 ":enable=between(t\\," + start + "\\," + end + ")"
                 ":alpha=min(1\\,min((t-" + start + ")/" + fade + "\\,(" + end + "-t)/" + fade + "))";
    }
    return RunFfmpeg(Inputs() + " -filter_complex '" + graph + "'");
}

void QM_SIBLING_CDECL DiscardLog(int, const char*, void*) {}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class Work>
double Timed(Work work, bool& ok)
{
    const auto start = Clock::now();
    ok = work() && ok;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool PinTo(int cores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < cores; ++i)
        CPU_SET(i, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

struct Timeline {
    const char* Name;
    long (*Compose)();
    long Frames;
    bool (*Floor)();
    bool (*Graph)();
};

const Timeline kTimelines[] = {
    {"dissolve every 5 s", ReadDissolves, 775, DecodeSix, XfadeGraph},
    {"picture in picture", ReadPictureInPicture, 900, DecodeTwelve, OverlayGraph},
    {"titles", ReadTitles, 900, DecodeSix, TitleGraph},
};

bool Measure(const char* setting)
{
    bool ok = true;
    for (const Timeline& timeline : kTimelines) {
        std::vector<double> ours, floor, graph, toFloor, toGraph;
        for (int round = 0; round < kRounds; ++round) {
            ours.push_back(Timed([&] { return timeline.Compose() == timeline.Frames; }, ok));
            floor.push_back(Timed(timeline.Floor, ok));
            graph.push_back(Timed(timeline.Graph, ok));
            toFloor.push_back(ours.back() / floor.back());
            toGraph.push_back(ours.back() / graph.back());
        }
        std::printf("%-10s %-19s composition %.3f s  floor %.3f s  graph %.3f s  "
                    "ratio to floor %.2f  ratio to graph %.2f\n",
                    setting, timeline.Name, Median(ours), Median(floor), Median(graph), Median(toFloor),
                    Median(toGraph));
    }
    return ok;
}

} // namespace

int main()
{
    // The slides' log lines (their sources' parameters) are not measured.
    QM_LogSetCallback(DiscardLog, nullptr);
    bool ok = Measure("all cores");
    for (const int cores : {6, 2, 1}) {
        const std::string setting = std::to_string(cores) + (cores == 1 ? " core" : " cores");
        ok = PinTo(cores) && Measure(setting.c_str()) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "a measure failed\n");
        return 1;
    }
    return 0;
}
