// The video timeline against its decode floor: five clips (3000 frames of
// 640x360 at 25 fps, one clip 1280x720 that the timeline scales) read
// through the library frame by frame, as a host reads them, against FFmpeg
// decoding the same source spans alone (libavformat and libavcodec, threads
// as FFmpeg chooses them, which is what the library's decoders ask for).
// The library is read with the read-ahead on (the default) and off. Each
// round runs the three in turn; on the cores the program was started on,
// then pinned to six cores and to one (as taskset -c 0-5 and -c 0 do); the medians of the rounds' wall times and their
// ratios to the floor are printed.
#include <QM_SlideDecoder/QM_LogSink.h>
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sched.h>

namespace {

const char* const kClips[] = {"clip1.mp4", "clip2.mp4", "clip720.mp4", "clip3.mp4", "clip4.mp4"};
constexpr double kClipSeconds = 24.0;
constexpr int kRounds = 5;

std::string MediaPath(const char* file)
{
    return std::string(QM_BENCH_MEDIA_DIR) + "/" + file;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Decodes the whole file; returns the frames decoded, -1 on failure.
long DecodeFile(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    long frames = -1;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                           : -1;
    if (stream >= 0 && packet != nullptr && frame != nullptr) {
        const AVCodecParameters* par = format->streams[stream]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        codec = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
        if (codec != nullptr && avcodec_parameters_to_context(codec, par) >= 0) {
            codec->thread_count = 0;
            codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
            if (avcodec_open2(codec, decoder, nullptr) >= 0)
                frames = 0;
        }
    }
    while (frames >= 0) {
        const bool more = av_read_frame(format, packet) >= 0;
        if (more && packet->stream_index != stream) {
            av_packet_unref(packet);
            continue;
        }
        avcodec_send_packet(codec, more ? packet : nullptr);
        av_packet_unref(packet);
        while (avcodec_receive_frame(codec, frame) >= 0)
            ++frames;
        if (!more)
            break;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return frames;
}

long DecodeFloor()
{
    long frames = 0;
    for (const char* clip : kClips) {
        const long n = DecodeFile(MediaPath(clip));
        if (n < 0)
            return -1;
        frames += n;
    }
    return frames;
}

// Reads the timeline to its end as a host does, touching every frame's
// pixels; returns the frames read, -1 on failure.
long ReadTimeline(std::int32_t readAhead)
{
    VideoOutputFormat format{};
    format.Width = 640;
    format.Height = 360;
    format.FrameRate = 25.0;
    SDVideoDecoder* handle = SDVideoCreate(&format);
    if (handle == nullptr)
        return -1;
    const SDVideoDecoderVtbl* slide = handle->lpVtbl;
    slide->Control(handle, SD_CONTROL_READ_AHEAD, readAhead, 0);
    double start = 0.0;
    for (const char* clip : kClips) {
        const std::string path = MediaPath(clip);
        const std::u16string wide(path.begin(), path.end());
        VideoSourceParams params{};
        params.dStart = start;
        start += kClipSeconds;
        if (SDAddVideoSource(handle, wide.c_str(), &params) != SD_SOURCE_ADDED) {
            SDVideoDestroy(handle);
            return -1;
        }
    }
    long frames = 0;
    unsigned checksum = 0;
    slide->SeekFrame(handle, 0, 1);
    do {
        const SDBitmapInfoHeader* frame = slide->GetFrame(handle);
        if (frame != nullptr)
            checksum += SDFramePixels(frame)[frame->biSizeImage / 2];
        ++frames;
    } while (slide->NextFrame(handle) >= 0);
    SDVideoDestroy(handle);
    // The sum keeps the reads from being optimised away.
    return checksum == 1u ? frames + 1 : frames;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void DiscardLog(int, const char*, void*) {}

struct Figures {
    double floor = 0.0;
    double on = 0.0;
    double off = 0.0;
};

bool Measure(Figures& out)
{
    std::vector<double> floor, on, off;
    for (int round = 0; round < kRounds; ++round) {
        Clock::time_point t0 = Clock::now();
        const long decoded = DecodeFloor();
        Clock::time_point t1 = Clock::now();
        const long readOn = ReadTimeline(SD_READ_AHEAD_DEFAULT_FRAMES);
        Clock::time_point t2 = Clock::now();
        const long readOff = ReadTimeline(0);
        Clock::time_point t3 = Clock::now();
        if (decoded < 0 || readOn < 0 || readOff < 0)
            return false;
        floor.push_back(Seconds(t0, t1));
        on.push_back(Seconds(t1, t2));
        off.push_back(Seconds(t2, t3));
    }
    out = Figures{Median(floor), Median(on), Median(off)};
    return true;
}

void Print(const char* label, const Figures& f)
{
    std::printf("%-11s floor %7.3f s   read-ahead on %7.3f s (%.3f x)   off %7.3f s (%.3f x)\n", label, f.floor,
                f.on, f.on / f.floor, f.off, f.off / f.floor);
}

// Limits this thread, and the threads started after, to cores 0 to n - 1,
// as taskset -c 0-(n-1) does.
bool Pin(int cores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < cores; ++i)
        CPU_SET(i, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

} // namespace

int main()
{
    QM_LogSetCallback(DiscardLog, nullptr);
    av_log_set_level(AV_LOG_ERROR);
    struct Setting {
        const char* label;
        int cores; // 0: as started
    };
    const Setting settings[] = {{"as started", 0}, {"six cores", 6}, {"one core", 1}};
    for (const Setting& setting : settings) {
        if (setting.cores > 0 && !Pin(setting.cores)) {
            std::fprintf(stderr, "cannot pin to %d cores\n", setting.cores);
            return 1;
        }
        Figures figures;
        if (!Measure(figures)) {
            std::fprintf(stderr, "cannot read the benchmark media in %s\n", QM_BENCH_MEDIA_DIR);
            return 1;
        }
        Print(setting.label, figures);
    }
    return 0;
}
