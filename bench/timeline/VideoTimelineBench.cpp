// The video timeline against its decode floor: five clips (3000 frames of
// 640x360 at 25 fps, one clip 1280x720 that the timeline scales) read
// through the library frame by frame, as a host reads them, against FFmpeg
// decoding the same source spans alone (libavformat and libavcodec, threads
// as FFmpeg chooses them, which is what the library's decoders ask for):
// one file after another, and all five at once, each on a thread of its
// own, as one ffmpeg process given all five inputs does. The library is
// read with the read-ahead on (the default) and off. Each round runs the
// four in turn; on the cores the program was started on, then pinned to
// the first six, four, two and one of them (on an idle machine, as
// taskset -c 0-5 ... -c 0 do). The medians of the rounds' wall times, of
// their ratios to the floor at once in the same round (with their range),
// and of the processor time (user and system, all threads) each took are
// printed: when the floor's processor time fills the cores, only less
// work, not more parallel work, brings the library nearer. Arguments pick the settings ("all", "six", "four", "two",
// "one"); "memory" first prints the peak resident memory of the library
// read with the read-ahead on and off and of the floor one file after
// another, each alone, in a child process of its own.
#include <QM_SlideDecoder/QM_LogSink.h>
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kClips[] = {"clip1.mp4", "clip2.mp4", "clip720.mp4", "clip3.mp4", "clip4.mp4"};
constexpr double kClipSeconds = 24.0;
constexpr int kRounds = 7;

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

long DecodeFloorAtOnce()
{
    std::vector<long> frames(std::size(kClips), -1);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < std::size(kClips); ++i)
        threads.emplace_back([&frames, i] { frames[i] = DecodeFile(MediaPath(kClips[i])); });
    long all = 0;
    for (std::size_t i = 0; i < threads.size(); ++i) {
        threads[i].join();
        all = all < 0 || frames[i] < 0 ? -1 : all + frames[i];
    }
    return all;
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

// Processor time of the whole process so far, all threads, user and
// system.
double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void DiscardLog(int, const char*, void*) {}

// One of the four over the rounds: the medians of its wall and processor
// times, and of its wall time over the floor at once's in the same round, with the
// range of that ratio. A ratio taken within a round compares runs made
// under the same load from the machine's other users.
struct Figure {
    double wall = 0.0;
    double processor = 0.0;
    double ratio = 1.0;
    double lowest = 1.0;
    double highest = 1.0;
};

struct Figures {
    Figure floor;
    Figure atOnce;
    Figure on;
    Figure off;
};

// Runs one of the four and adds its wall and processor time to the lists.
template <class Run>
bool Time(Run run, std::vector<double>& wall, std::vector<double>& processor)
{
    const double cpu0 = ProcessorSeconds();
    const Clock::time_point t0 = Clock::now();
    const bool ok = run() >= 0;
    wall.push_back(Seconds(t0, Clock::now()));
    processor.push_back(ProcessorSeconds() - cpu0);
    return ok;
}

// Each round runs the four in turn, starting one further on each time, so
// that none always runs first after the previous round.
bool Measure(Figures& out)
{
    constexpr int kRuns = 4;
    std::vector<double> wall[kRuns], processor[kRuns];
    for (int round = 0; round < kRounds; ++round) {
        for (int turn = 0; turn < kRuns; ++turn) {
            const int which = (round + turn) % kRuns;
            const bool ok = which == 0   ? Time(DecodeFloor, wall[0], processor[0])
                            : which == 1 ? Time(DecodeFloorAtOnce, wall[1], processor[1])
                            : which == 2 ? Time([] { return ReadTimeline(SD_READ_AHEAD_DEFAULT_FRAMES); },
                                                wall[2], processor[2])
                                         : Time([] { return ReadTimeline(0); }, wall[3], processor[3]);
            if (!ok)
                return false;
        }
    }
    Figure* figures[kRuns] = {&out.floor, &out.atOnce, &out.on, &out.off};
    for (int i = 0; i < kRuns; ++i) {
        std::vector<double> ratios;
        for (int round = 0; round < kRounds; ++round)
            ratios.push_back(wall[i][round] / wall[1][round]);
        *figures[i] = Figure{Median(wall[i]), Median(processor[i]), Median(ratios),
                             *std::min_element(ratios.begin(), ratios.end()),
                             *std::max_element(ratios.begin(), ratios.end())};
    }
    return true;
}

void Print(const char* label, const Figures& f)
{
    std::printf("%-11s floor at once %7.3f s   one file after another %7.3f s (%.3f x)\n", label, f.atOnce.wall,
                f.floor.wall, f.floor.ratio);
    std::printf("%-11s read-ahead on %7.3f s (%.3f x, %.2f-%.2f)   off %7.3f s (%.3f x, %.2f-%.2f)\n", "", f.on.wall,
                f.on.ratio, f.on.lowest, f.on.highest, f.off.wall, f.off.ratio, f.off.lowest, f.off.highest);
    std::printf("%-11s processor time: floor at once %7.3f s   on %7.3f s (%.3f x)   off %7.3f s (%.3f x)\n", "",
                f.atOnce.processor, f.on.processor, f.on.processor / f.atOnce.processor, f.off.processor,
                f.off.processor / f.atOnce.processor);
}

// Peak resident memory, in MiB, of a child process that runs `run` once;
// -1 when it fails.
template <class Run>
double PeakMemory(Run run)
{
    const pid_t child = fork();
    if (child < 0)
        return -1.0;
    if (child == 0)
        _exit(run() >= 0 ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Forked before any thread is started, so each child starts from the same
// single-threaded process.
bool PrintPeakMemory()
{
    const double floor = PeakMemory(DecodeFloor);
    const double on = PeakMemory([] { return ReadTimeline(SD_READ_AHEAD_DEFAULT_FRAMES); });
    const double off = PeakMemory([] { return ReadTimeline(0); });
    if (floor < 0 || on < 0 || off < 0)
        return false;
    std::printf("peak memory floor %6.1f MiB   read-ahead on %6.1f MiB   off %6.1f MiB\n", floor, on, off);
    return true;
}

// Limits this thread, and the threads started after, to the first n of the
// cores it started on (taskset -c 6-11 and "two" give cores 6 and 7), as
// taskset does; 0 gives back the cores it started on.
bool Pin(int cores, const cpu_set_t& started)
{
    if (cores == 0)
        return sched_setaffinity(0, sizeof started, &started) == 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    int taken = 0;
    for (int i = 0; i < CPU_SETSIZE && taken < cores; ++i) {
        if (CPU_ISSET(i, &started)) {
            CPU_SET(i, &set);
            ++taken;
        }
    }
    return taken == cores && sched_setaffinity(0, sizeof set, &set) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QM_LogSetCallback(DiscardLog, nullptr);
    av_log_set_level(AV_LOG_ERROR);
    struct Setting {
        const char* label;
        const char* name;
        int cores; // 0: as started
    };
    const Setting all[] = {{"as started", "all", 0}, {"six cores", "six", 6}, {"four cores", "four", 4},
                           {"two cores", "two", 2},  {"one core", "one", 1}};
    std::vector<Setting> settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "memory") {
            if (!PrintPeakMemory()) {
                std::fprintf(stderr, "cannot read the benchmark media in %s\n", QM_BENCH_MEDIA_DIR);
                return 1;
            }
            continue;
        }
        const auto named = std::find_if(std::begin(all), std::end(all), [&arg](const Setting& s) { return arg == s.name; });
        if (named == std::end(all)) {
            std::fprintf(stderr, "usage: %s [memory] [all] [six] [four] [two] [one]\n", argv[0]);
            return 2;
        }
        settings.push_back(*named);
    }
    if (argc == 1)
        settings.assign(std::begin(all), std::end(all));
    cpu_set_t started;
    if (sched_getaffinity(0, sizeof started, &started) != 0) {
        std::fprintf(stderr, "cannot read the cores this process may run on\n");
        return 1;
    }
    for (const Setting& setting : settings) {
        if (!Pin(setting.cores, started)) {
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
