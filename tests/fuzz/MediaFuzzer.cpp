// Media fuzzer: the input's header chooses an audio or a video timeline, its
// output format and, for video, every processing setting (output size, fit
// mode, scaling quality, crop, colour settings, filter, flip and an overlay
// image carried in the input); the rest is written to a file that the real
// decoder manager opens (FFmpeg probes it by content) and the slide reads,
// through the real processing library for video. Besides the sanitizers it
// checks that reads stay within the count asked, NextFrame answers -1 or an
// index, and frames are sound.
//
// Input: byte 0 the mode (bit 0: video; for audio, bits 1-3 the format and
// trim; for video, bits 1-2 the read-ahead plan, see ReadAheadPlan), bytes 1-17 the video settings (see
// VideoSettings), bytes 18-19 the overlay image's length n (little-endian),
// n bytes of overlay image, then the media file. The image is written under
// the name the settings choose; without one, that name is a missing file.
#include "FuzzSupport.h"

#include <QM_SlideDecoder/QM_DecMgr.h>
#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#  include <process.h>
#  define QM_GETPID _getpid
#else
#  include <unistd.h>
#  define QM_GETPID getpid
#endif

namespace {

constexpr std::size_t kSettingsBytes = 17;
constexpr std::size_t kHeaderBytes = 1 + kSettingsBytes + 2;

// The files every input is written to, one set per fuzzing process.
std::string FuzzPath(const char* suffix)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/qm-media-fuzz-" +
           std::to_string(QM_GETPID()) + suffix;
}

bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void PlayAudio(std::uint8_t mode, const std::u16string& path)
{
    const AudioOutputFormat format{(mode & 2) ? 44100 : 0, (mode & 4) ? 2 : 0, 16, 0};
    SDAudioDecoder* slide = SDAudioCreate(&format);
    fuzz::Require(slide != nullptr, "an audio slide can be created");
    AudioSourceParams params{};
    params.Volum = 100;
    params.dTrimFrom = (mode & 8) ? 0.1 : 0.0;
    SDAddAudioSource(slide, path.c_str(), &params);
    for (int i = 0; i < 6; ++i)
        fuzz::CheckedRead(slide, 4096);
    SDSeek(slide, 0.5);
    fuzz::CheckedRead(slide, 4096);
    SDSeek(slide, 0.0);
    fuzz::CheckedRead(slide, 4096);
    SDAudioDestroy(slide);
}

// Each byte becomes one setting, over its valid values and a few beyond
// them on either side (the processing library must refuse those).
struct VideoSettings {
    explicit VideoSettings(const std::uint8_t* b)
    {
        // Sides from 1 to 96 (0 keeps the source's); seeds are 32x24.
        width = b[0] == 0 ? 0 : 1 + (b[0] - 1) % 96;
        height = b[1] == 0 ? 0 : 1 + (b[1] - 1) % 96;
        frameRate = b[2] % 61;                  // 0: the source's
        fit = b[3] % 5 - 1;                     // -1, SD_FIT_*, 3
        quality = b[4] % 6 - 1;                 // -1, SD_SCALE_*, 5
        for (int i = 0; i < 4; ++i)
            crop[i] = static_cast<std::int8_t>(b[5 + i]);
        brightness = static_cast<std::int8_t>(b[9]);   // -128..127, clamped to -100..100
        contrast = static_cast<std::int8_t>(b[10]);
        saturation = static_cast<std::int8_t>(b[11]);
        filter = b[12] % 8 - 1;                 // -1, SD_FILTER_*, 6
        flip = b[13] % 6 - 1;                   // -1, SD_FLIP_*, 4
        overlayMode = b[14] % 3;                // none, image, an unknown mode
        // The image's name ends in .jpg, .bmp (a format the library
        // refuses) or .png.
        overlayName = (b[14] & 0x80) != 0 ? "-overlay.jpg" : (b[14] & 0x40) != 0 ? "-overlay.bmp" : "-overlay.png";
        opacity = static_cast<std::int8_t>(b[15]);
        rectKind = b[16] % 4;
        overlayUnnamed = (b[16] & 0x80) != 0;   // no path at all, else a missing file when the input has no image
    }

    // The overlay rectangle: the whole frame, inside, partly outside, or
    // larger than the processing library takes.
    void OverlayRect(std::int32_t rect[4]) const
    {
        static const std::int32_t kRects[4][4] = {
            {0, 0, 0, 0}, {2, 2, 16, 12}, {-8, -4, 40, 30}, {0, 0, 100000, 100000}};
        std::memcpy(rect, kRects[rectKind], sizeof(kRects[rectKind]));
    }

    std::int32_t width, height, fit, quality, crop[4], brightness, contrast, saturation, filter, flip, overlayMode,
        opacity, rectKind;
    double frameRate;
    const char* overlayName;
    bool overlayUnnamed;
};

void CheckFrameOf(VideoDecoder* slide)
{
    const SDBitmapInfoHeader* frame = slide->GetFrame();
    fuzz::Require(slide->CurrentFrame() == frame, "CurrentFrame is GetFrame");
    fuzz::CheckFrame(frame);
}

void StoreOverlayPath(VideoOutputFormat& format, const std::string& path)
{
    const std::u16string wide = Widen(path);
    const std::size_t bytes = (wide.size() + 1) * sizeof(char16_t);
    fuzz::Require(bytes <= sizeof(format.OverlayData), "the overlay path fits its record");
    std::memcpy(format.OverlayData, wide.c_str(), bytes);
}

template <std::size_t N>
bool Terminated(const char (&name)[N])
{
    return std::memchr(name, 0, N) != nullptr;
}

// What the decoder manager says the file really is; the names it fills
// must be terminated.
void QuerySourceFormats(const std::u16string& path)
{
    SDVideoSourceFormat video{};
    if (GetVideoSourceFormat(path.c_str(), &video, 0) == SD_FILE_INFO_OK)
        fuzz::Require(Terminated(video.Codec) && Terminated(video.PixelFormat) && Terminated(video.ColourSpace),
                      "the video source format's names are terminated");
    SDAudioSourceFormat audio{};
    if (GetAudioSourceFormat(path.c_str(), &audio, 0) == SD_FILE_INFO_OK)
        fuzz::Require(Terminated(audio.Codec) && Terminated(audio.SampleFormat) && Terminated(audio.ChannelLayout),
                      "the audio source format's names are terminated");
}

// The read-ahead depths a video input plays at: the default throughout,
// the default then off, 1 then raised to the most, or the most then
// lowered to 1. The second depth is set after the first frames, while the
// clip is read ahead.
struct ReadAheadPlan {
    explicit ReadAheadPlan(std::uint8_t mode)
    {
        static const std::int32_t kPlans[4][2] = {
            {-1, -1}, {-1, 0}, {1, SD_READ_AHEAD_MAX_FRAMES}, {SD_READ_AHEAD_MAX_FRAMES, 1}};
        first = kPlans[(mode >> 1) & 3][0];
        then = kPlans[(mode >> 1) & 3][1];
    }
    static void Set(VideoDecoder* slide, std::int32_t depth)
    {
        if (depth >= 0)
            fuzz::Require(slide->Control(SD_CONTROL_READ_AHEAD, depth, 0) == depth,
                          "the read-ahead request answers the depth set");
    }
    std::int32_t first, then;  // -1: the default, unchanged
};

void PlayVideo(const VideoSettings& s, const ReadAheadPlan& plan, const std::string& overlayPath,
               const std::u16string& path)
{
    VideoOutputFormat format{};
    format.Width = s.width;
    format.Height = s.height;
    format.FrameRate = s.frameRate;
    format.ConvertParam = s.fit;
    format.ConvertMode = s.quality;
    format.OverlayMode = s.overlayMode;
    format.OverlayParam = s.opacity;
    s.OverlayRect(format.OverlayRect);
    if (!overlayPath.empty())
        StoreOverlayPath(format, overlayPath);
    SDVideoDecoder* handle = SDVideoCreate(&format);
    fuzz::Require(handle != nullptr, "a video slide can be created");
    VideoSourceParams params{};
    params.CropRect = SDRect{s.crop[0], s.crop[1], s.crop[2], s.crop[3]};
    params.Brightness = s.brightness;
    params.nContrast = s.contrast;
    params.nSaturation = s.saturation;
    params.uExFilterID = s.filter;
    params.FlipFlag = s.flip;
    SDAddVideoSource(handle, path.c_str(), &params);
    // The same file again from the fifth frame at 25 fps, trimmed: the
    // read-ahead opens it while the first plays, and stepping crosses
    // into it.
    params.dStart = 0.16;
    params.dTrimFrom = 0.04;
    SDAddVideoSource(handle, path.c_str(), &params);
    VideoDecoder* slide = AsVideoDecoder(handle);
    ReadAheadPlan::Set(slide, plan.first);
    for (int i = 0; i < 6; ++i) {
        if (i == 3)
            ReadAheadPlan::Set(slide, plan.then);
        fuzz::Require(slide->NextFrame() >= -1, "NextFrame answers -1 or an index");
        CheckFrameOf(slide);
    }
    slide->SeekTime(0.2, 1);
    CheckFrameOf(slide);
    slide->SeekFrame(1, 1);
    CheckFrameOf(slide);
    fuzz::Require(slide->NextFrame() >= -1, "NextFrame answers -1 or an index");
    CheckFrameOf(slide);
    SDVideoDestroy(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    const std::uint8_t mode = data[0];
    const std::size_t overlayBytes = data[1 + kSettingsBytes] | (data[2 + kSettingsBytes] << 8);
    if (size - kHeaderBytes < overlayBytes)
        return 0;
    const std::uint8_t* overlay = data + kHeaderBytes;
    const std::uint8_t* media = overlay + overlayBytes;
    static const std::string mediaPath = FuzzPath("");
    if (!WriteFile(mediaPath, media, size - kHeaderBytes - overlayBytes))
        return 0;
    const std::u16string path = Widen(mediaPath);
    QuerySourceFormats(path);
    if ((mode & 1) == 0) {
        PlayAudio(mode, path);
        return 0;
    }
    const VideoSettings settings(data + 1);
    const std::string overlayPath = settings.overlayUnnamed ? std::string() : FuzzPath(settings.overlayName);
    if (!overlayPath.empty()) {
        std::remove(overlayPath.c_str());
        if (overlayBytes > 0 && !WriteFile(overlayPath, overlay, overlayBytes))
            return 0;
    }
    PlayVideo(settings, ReadAheadPlan(mode), overlayPath, path);
    return 0;
}
