/*
 * Brings pictures from two sources into the same planar form so that tests can compare them:
 * frames handed out by the decoder, and decodes made by the ffmpeg command-line tool. The tool's
 * side goes through files: a command line with quoted paths writes raw output into the process's
 * work folder, and the bytes are read back and cut into planes by computed sizes. A failed run or
 * a byte count that doesn't fit yields an empty result instead of a partial picture. The other
 * helpers reduce planes to something a test can state as a number: a frame index, an RGB pixel,
 * the size of a bright area.
 */
#include "PictureSupport.h"

#include "DecoderSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace dmtest {
namespace {

// Single-quotes text for a POSIX shell. A quote inside can't be escaped there, so it closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int Clamp255(double v)
{
    return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
}

long ProcessId()
{
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<long>(getpid());
#endif
}

} // namespace

std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    // A file that can't be opened reads as an empty vector, so callers notice it through their
    // size checks.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

Planes PlanesOf(const SDBitmapInfoHeader* frame)
{
    Planes p;
    if (frame == nullptr)
        return p;
    p.width = frame->biWidth;
    p.height = frame->biHeight;
    const std::uint8_t* y = SDFramePixels(frame);
    const std::size_t luma = static_cast<std::size_t>(p.width) * p.height;
    // Odd sizes round up, so a 5x3 picture has 3x2 chroma samples. The frame is read as one packed
    // run of luma + 2 * chroma bytes without row padding, and both dimensions have to be positive.
    const std::size_t chroma = static_cast<std::size_t>(p.ChromaWidth()) * p.ChromaHeight();
    p.y.assign(y, y + luma);
    p.v.assign(y + luma, y + luma + chroma);
    p.u.assign(y + luma + chroma, y + luma + 2 * chroma);
    return p;
}

std::array<int, 3> Bt601Rgb(const Planes& p, int x, int row)
{
    // Limited range is stretched first: luma 16..235 to 0..255, chroma around 128 by 255/224. Y
    // 235 with U and V at 128 thus gives 255, 255, 255. One chroma sample serves a 2x2 block,
    // hence the halved coordinates.
    const double y = (p.Y(x, row) - 16) * 255.0 / 219.0;
    const double cb = (p.U(x / 2, row / 2) - 128) * 255.0 / 224.0;
    const double cr = (p.V(x / 2, row / 2) - 128) * 255.0 / 224.0;
    return {Clamp255(y + 1.402 * cr), Clamp255(y - 0.344136 * cb - 0.714136 * cr), Clamp255(y + 1.772 * cb)};
}

int PlanesIdentity(const Planes& p)
{
    const int luma = p.Y(p.width / 2, p.height / 2);
    const int cb = p.U(p.ChromaWidth() / 2, p.ChromaHeight() / 2);
    // U counts in steps of 25 frames and Y in single frames, both in levels of 8 from 16: U 32 and
    // Y 56 give 2 * 25 + 5 = 55. Rounding absorbs an error of up to 3 levels from lossy coding.
    return static_cast<int>(std::lround((cb - 16) / 8.0) * 25 + std::lround((luma - 16) / 8.0));
}

bool Ffmpeg(const std::string& args)
{
    // The args reach the shell as they are, so callers quote their own paths. They come after the
    // default options, which lets a caller override the log level.
    const std::string command = Quote(QM_TEST_FFMPEG) + " -nostdin -hide_banner -loglevel error -y " + args;
    return std::system(command.c_str()) == 0;
}

std::string WorkFile(const std::string& name)
{
    // Test cases run in parallel processes, several of them on the same
    // source: each process writes into a folder of its own.
    const std::string dir = MediaUtf8("work") + "/" + std::to_string(ProcessId());
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

Planes FfmpegPlanes(const std::string& file)
{
    Planes p;
    const std::string y4m = WorkFile(std::filesystem::path(file).filename().string() + ".y4m");
    if (!Ffmpeg("-i " + Quote(file) + " -frames:v 1 -pix_fmt yuv420p -strict -1 " + Quote(y4m)))
        return p;
    const std::vector<std::uint8_t> bytes = FileBytes(y4m);
    const auto newline = std::find(bytes.begin(), bytes.end(), '\n');
    // The header is one line of space-separated fields, such as "YUV4MPEG2 W48 H32 F25:1"; the
    // first letter tells which field it is.
    std::istringstream header(std::string(bytes.begin(), newline));
    std::string field;
    while (header >> field) {
        if (field[0] == 'W')
            p.width = std::atoi(field.c_str() + 1);
        else if (field[0] == 'H')
            p.height = std::atoi(field.c_str() + 1);
    }
    const std::size_t luma = static_cast<std::size_t>(p.width) * p.height;
    const std::size_t chroma = static_cast<std::size_t>(p.ChromaWidth()) * p.ChromaHeight();
    const std::size_t start = static_cast<std::size_t>(newline - bytes.begin()) + 1 + 6; // "FRAME\n"
    // A file with no newline ends up here too: start then lies 7 bytes past its end, so the check
    // fails before anything is copied.
    if (bytes.size() < start + luma + 2 * chroma)
        return Planes{};
    p.y.assign(bytes.begin() + start, bytes.begin() + start + luma);
    // Y4M stores U before V, the reverse of the YV12 order in PlanesOf.
    p.u.assign(bytes.begin() + start + luma, bytes.begin() + start + luma + chroma);
    p.v.assign(bytes.begin() + start + luma + chroma, bytes.begin() + start + luma + 2 * chroma);
    return p;
}

std::vector<std::uint8_t> FfmpegRgb(const std::string& file, int width, int height)
{
    const std::string raw = WorkFile(std::filesystem::path(file).filename().string() + ".rgb");
    if (!Ffmpeg("-i " + Quote(file) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + Quote(raw)))
        return {};
    std::vector<std::uint8_t> rgb = FileBytes(raw);
    // The size must match exactly, 256 * 64 * 3 = 49152 bytes for a 256x64 picture; otherwise a
    // caller's pixel index would land on the wrong pixel.
    if (rgb.size() != static_cast<std::size_t>(width) * height * 3)
        return {};
    return rgb;
}

// The tool writes the frames raw and, from the same decode, their
// timestamps (framemd5: "#tb" gives the time base, "#dimensions" the size,
// each frame line "stream, dts, pts, duration, size, hash").
std::vector<TimedPlanes> FfmpegFrames(const std::string& file)
{
    const std::string base = WorkFile(std::filesystem::path(file).filename().string());
    const std::string yuv = base + ".yuv";
    const std::string stamps = base + ".framemd5";
    // Passthrough keeps the tool from duplicating or dropping frames to even out the rate, so
    // picture i in the raw file belongs to frame line i of the stamps.
    if (!Ffmpeg("-i " + Quote(file) + " -map 0:v:0 -pix_fmt yuv420p -fps_mode passthrough -f rawvideo " + Quote(yuv) +
                " -map 0:v:0 -pix_fmt yuv420p -fps_mode passthrough -f framemd5 " + Quote(stamps)))
        return {};
    std::ifstream lines(stamps);
    std::vector<double> seconds;
    long num = 0, den = 0;
    int width = 0, height = 0;
    for (std::string line; std::getline(lines, line);) {
        if (std::sscanf(line.c_str(), "#tb 0: %ld/%ld", &num, &den) == 2 ||
            std::sscanf(line.c_str(), "#dimensions 0: %dx%d", &width, &height) == 2 || line[0] == '#')
            continue;
        long stream = 0, dts = 0, pts = 0;
        // Timestamps count in time base units: pts 5 at 1/25 is 0.2 s.
        if (std::sscanf(line.c_str(), "%ld, %ld, %ld", &stream, &dts, &pts) == 3 && den > 0)
            seconds.push_back(static_cast<double>(pts) * num / den);
    }
    Planes shape;
    shape.width = width;
    shape.height = height;
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    const std::size_t chroma = static_cast<std::size_t>(shape.ChromaWidth()) * shape.ChromaHeight();
    const std::vector<std::uint8_t> bytes = FileBytes(yuv);
    // Timestamps and pictures are paired by index alone, so their counts have to agree to the
    // byte. At 320x180 a frame takes 57600 + 2 * 14400 = 86400 bytes.
    if (luma == 0 || bytes.size() != seconds.size() * (luma + 2 * chroma))
        return {};
    std::vector<TimedPlanes> frames(seconds.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto y = bytes.begin() + static_cast<std::ptrdiff_t>(i * (luma + 2 * chroma));
        frames[i].seconds = seconds[i];
        frames[i].planes = shape;
        frames[i].planes.y.assign(y, y + luma);
        frames[i].planes.u.assign(y + luma, y + luma + chroma);
        frames[i].planes.v.assign(y + luma + chroma, y + luma + 2 * chroma);
    }
    return frames;
}

Extent BrightExtent(const Planes& p)
{
    // The limits start inside out, so the first bright pixel sets all four; right stays at -1 when
    // there is none.
    int left = p.width, right = -1, top = p.height, bottom = -1;
    for (int row = 0; row < p.height; ++row)
        for (int x = 0; x < p.width; ++x)
            if (p.Y(x, row) > 125) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
    if (right < 0)
        return {};
    // Both edges are inclusive: columns 10 to 19 make a width of 10.
    return {right - left + 1, bottom - top + 1};
}

} // namespace dmtest
