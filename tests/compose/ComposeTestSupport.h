// What the composition tests share: the generated media, FFmpeg's tool run
// on them, and a composition held as a host holds it.
#ifndef COMPOSE_TEST_SUPPORT_H
#define COMPOSE_TEST_SUPPORT_H

#include <QM_SlideDecoder/QM_Compose.h>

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

} // namespace ct

#endif // COMPOSE_TEST_SUPPORT_H
