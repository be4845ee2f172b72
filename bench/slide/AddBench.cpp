// What adding a source costs: 1000 one-second clips of each format (and of
// H.264 at 1920x1080 with AAC, as a camera records) added to one slide,
// each add timed, against FFmpeg's own opening of the same file
// (avformat_open_input and avformat_find_stream_info, then closed) timed in
// the same loop. Prints the medians, their ratio, and the memory the slide
// holds per added clip. The file is marked changed (its times set to now)
// before each add, so that every add describes it afresh, as a file met
// for the first time: the decoder manager keeps what it learned of a file
// that has not changed.
#include <QM_SlideDecoder/QM_LogSink.h>
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kClips = 1000;

struct Format {
    const char* file;
    bool video;
};

const Format kFormats[] = {
    {"add.wav", false}, {"add.flac", false}, {"add.mp3", false},
    {"add.m4a", false}, {"add.mp4", true},   {"add.mkv", true}, {"add_1080p.mp4", true},
};

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Percentile90(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() * 9 / 10];
}

long ResidentKilobytes()
{
    long pages = 0;
    long resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr)
        return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// FFmpeg's opening of the file with its default probing: the floor an add
// is measured against.
bool OpenWithFfmpeg(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    const bool ok = avformat_find_stream_info(format, nullptr) >= 0;
    avformat_close_input(&format);
    return ok;
}

void DiscardLog(int, const char*, void*) {}

struct Result {
    double add = 0.0;
    double add90 = 0.0;
    double floor = 0.0;
    double kilobytesPerClip = 0.0;
};

bool Run(const Format& f, Result& result)
{
    const std::string path = std::string(QM_BENCH_MEDIA_DIR) + "/" + f.file;
    const std::u16string wide(path.begin(), path.end());
    void* slide = nullptr;
    if (f.video) {
        VideoOutputFormat format{};
        format.Width = 640;
        format.Height = 360;
        format.FrameRate = 25.0;
        slide = SDVideoCreate(&format);
    } else {
        const AudioOutputFormat format{44100, 2, 16, 0};
        slide = SDAudioCreate(&format);
    }
    if (slide == nullptr)
        return false;
    std::vector<double> adds;
    std::vector<double> floors;
    const long before = ResidentKilobytes();
    bool ok = true;
    for (int i = 0; ok && i < kClips; ++i) {
        utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
        const Clock::time_point t0 = Clock::now();
        ok = OpenWithFfmpeg(path);
        const Clock::time_point t1 = Clock::now();
        if (f.video) {
            VideoSourceParams params{};
            params.dStart = i;
            ok = ok && SDAddVideoSource(static_cast<SDVideoDecoder*>(slide), wide.c_str(), &params) == 1;
        } else {
            AudioSourceParams params{};
            params.dStart = i;
            params.Volum = 100;
            ok = ok && SDAddAudioSource(static_cast<SDAudioDecoder*>(slide), wide.c_str(), &params) == 1;
        }
        const Clock::time_point t2 = Clock::now();
        floors.push_back(Milliseconds(t0, t1));
        adds.push_back(Milliseconds(t1, t2));
    }
    const long after = ResidentKilobytes();
    SDAudioDestroy(slide);
    if (!ok)
        return false;
    result.add = Median(adds);
    result.add90 = Percentile90(adds);
    result.floor = Median(floors);
    result.kilobytesPerClip = static_cast<double>(after - before) / kClips;
    return true;
}

} // namespace

int main()
{
    QM_LogSetCallback(DiscardLog, nullptr);
    std::printf("%-13s %12s %12s %14s %8s %10s\n", "format", "add median", "add p90", "ffmpeg open", "ratio",
                "KB/clip");
    int failures = 0;
    for (const Format& f : kFormats) {
        Result r;
        if (!Run(f, r)) {
            std::printf("%-13s cannot add the source\n", f.file);
            ++failures;
            continue;
        }
        std::printf("%-13s %9.3f ms %9.3f ms %11.3f ms %8.2f %10.2f\n", f.file, r.add, r.add90, r.floor,
                    r.add / r.floor, r.kilobytesPerClip);
    }
    return failures == 0 ? 0 : 1;
}
