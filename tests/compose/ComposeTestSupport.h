// What the composition tests share: the generated media, FFmpeg's tool run
// on them, and a composition held as a host holds it.
#ifndef COMPOSE_TEST_SUPPORT_H
#define COMPOSE_TEST_SUPPORT_H

#include <QM_SlideDecoder/QM_Compose.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace ct {

constexpr int kWidth = 160;
constexpr int kHeight = 96;
constexpr double kRate = 25.0;
constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;

inline std::string Media(const char* file)
{
    return std::string(QM_TEST_MEDIA_DIR) + "/" + file;
}

inline std::u16string Path16(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}

// The bytes of a file, empty when it cannot be read.
inline std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs FFmpeg's tool quietly on the media folder's files with args; true
// on success.
inline bool Ffmpeg(const std::string& args)
{
    const std::string command = std::string(QM_TEST_FFMPEG) +
                                " -nostdin -hide_banner -loglevel error -y " + args;
    return std::system(command.c_str()) == 0;
}

// The file FFmpeg writes for a test: in the build tree, named after it.
inline std::string Output(const std::string& name)
{
    return std::string(QM_TEST_OUTPUT_DIR) + "/" + name;
}

// YV12 frames put together from FFmpeg's three gray outputs (Y, U, V)
// written as <name>.y, .u and .v.
inline std::vector<std::vector<std::uint8_t>> FromPlanes(const std::string& name)
{
    const std::size_t luma = std::size_t(kWidth) * kHeight;
    const std::size_t chroma = luma / 4;
    const auto y = ReadBytes(Output(name + ".y"));
    const auto u = ReadBytes(Output(name + ".u"));
    const auto v = ReadBytes(Output(name + ".v"));
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t n = 0; (n + 1) * luma <= y.size() && (n + 1) * chroma <= u.size() && (n + 1) * chroma <= v.size();
         ++n) {
        std::vector<std::uint8_t> frame(y.begin() + n * luma, y.begin() + (n + 1) * luma);
        frame.insert(frame.end(), v.begin() + n * chroma, v.begin() + (n + 1) * chroma);
        frame.insert(frame.end(), u.begin() + n * chroma, u.begin() + (n + 1) * chroma);
        frames.push_back(std::move(frame));
    }
    return frames;
}

// FFmpeg's xfade of a.mp4 into b.mp4 with the given options, plane by plane
// (extractplanes), so that each YV12 plane meets the filter at its own
// size.
inline std::vector<std::vector<std::uint8_t>> Xfade(const std::string& name, const std::string& options)
{
    std::string graph = "[0:v]extractplanes=y+u+v[ay][au][av];[1:v]extractplanes=y+u+v[by][bu][bv]";
    for (const char* plane : {"y", "u", "v"})
        graph += std::string(";[a") + plane + "][b" + plane + "]xfade=" + options + "[" + plane + "]";
    std::string outputs;
    for (const char* plane : {"y", "u", "v"})
        outputs += std::string(" -map [") + plane + "] -f rawvideo " + Output(name + "." + plane);
    if (!Ffmpeg("-i " + Media("a.mp4") + " -i " + Media("b.mp4") + " -filter_complex \"" + graph + "\"" + outputs))
        return {};
    return FromPlanes(name);
}

struct Destroy {
    void operator()(CMComposition* composition) const noexcept { CMDestroy(composition); }
};
using CompositionPtr = std::unique_ptr<CMComposition, Destroy>;

inline CMOutputFormat Format()
{
    CMOutputFormat format{};
    format.Width = kWidth;
    format.Height = kHeight;
    format.FrameRate = kRate;
    format.SampleRate = kSampleRate;
    format.Channels = kChannels;
    return format;
}

inline CompositionPtr Create()
{
    const CMOutputFormat format = Format();
    CMComposition* composition = nullptr;
    CMCreate(&format, &composition);
    return CompositionPtr(composition);
}

inline CMClipParams Placed(double start, double end = 0.0)
{
    CMClipParams params{};
    params.dStart = start;
    params.dEnd = end;
    params.Volum = 100;
    return params;
}

inline int AddClip(CMComposition* composition, int track, const char* file, const CMClipParams& params)
{
    const std::u16string path = Path16(Media(file));
    return CMAddClip(composition, track, path.c_str(), &params);
}

inline CMTransitionParams Through(int kind, double seconds, std::uint32_t colour = 0)
{
    CMTransitionParams params{};
    params.Kind = kind;
    params.Colour = colour;
    params.dDuration = seconds;
    return params;
}

// Every frame's pixels (header left out), read from frame 0 on.
inline std::vector<std::vector<std::uint8_t>> ReadAllFrames(CMComposition* composition)
{
    CMInfo info{};
    CMGetInfo(composition, &info);
    std::vector<std::vector<std::uint8_t>> frames;
    for (int n = 0; n < info.TotalFrames; ++n) {
        const SDBitmapInfoHeader* picture = nullptr;
        if (CMReadVideoFrame(composition, n, &picture) != n)
            return {};
        const std::uint8_t* pixels = SDFramePixels(picture);
        frames.emplace_back(pixels, pixels + picture->biSizeImage);
    }
    return frames;
}

// The frames of one file alone on a video track at `start`.
inline std::vector<std::vector<std::uint8_t>> Alone(const char* file, double start)
{
    const CompositionPtr composition = Create();
    const int track = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    AddClip(composition.get(), track, file, Placed(start));
    return ReadAllFrames(composition.get());
}

// The whole audio, read in blocks of `block` sample frames.
inline std::vector<std::int16_t> ReadAllAudio(CMComposition* composition, int block = 4096)
{
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(block) * kChannels);
    for (;;) {
        const int got = CMReadAudio(composition, buffer.data(), block);
        if (got <= 0)
            break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + got * kChannels);
    }
    return all;
}

inline CMKeyframe Key(int property, double time, double v0, double v1 = 0.0, double v2 = 0.0, double v3 = 0.0,
                      int easing = CM_EASE_LINEAR, int units = CM_UNITS_PIXELS)
{
    CMKeyframe key{};
    key.dTime = time;
    key.Value[0] = v0;
    key.Value[1] = v1;
    key.Value[2] = v2;
    key.Value[3] = v3;
    key.Property = property;
    key.Easing = easing;
    key.Units = units;
    return key;
}

// The largest difference of one sample between two runs of frames.
inline int LargestDifference(const std::vector<std::vector<std::uint8_t>>& ours,
                             const std::vector<std::vector<std::uint8_t>>& theirs)
{
    int largest = 0;
    for (std::size_t n = 0; n < ours.size() && n < theirs.size(); ++n)
        for (std::size_t i = 0; i < ours[n].size() && i < theirs[n].size(); ++i)
            largest = std::max(largest, std::abs(int(ours[n][i]) - int(theirs[n][i])));
    return largest;
}

// The frames of a raw yuv420p file of the test size, reordered into YV12
// (FFmpeg's yuv420p holds U before V; YV12 the other way round).
inline std::vector<std::vector<std::uint8_t>> ReadYuv420(const std::string& path)
{
    const std::size_t luma = std::size_t(kWidth) * kHeight;
    const std::size_t chroma = luma / 4;
    const auto raw = ReadBytes(path);
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t n = 0; (n + 1) * (luma + 2 * chroma) <= raw.size(); ++n) {
        const auto at = raw.begin() + static_cast<std::ptrdiff_t>(n * (luma + 2 * chroma));
        std::vector<std::uint8_t> frame(at, at + static_cast<std::ptrdiff_t>(luma));
        frame.insert(frame.end(), at + static_cast<std::ptrdiff_t>(luma + chroma),
                     at + static_cast<std::ptrdiff_t>(luma + 2 * chroma));
        frame.insert(frame.end(), at + static_cast<std::ptrdiff_t>(luma), at + static_cast<std::ptrdiff_t>(luma + chroma));
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace ct

#endif // COMPOSE_TEST_SUPPORT_H
