// Media fuzzer: the input's first byte chooses an audio or a video timeline
// and its output format; the rest is written to a file that the real
// decoder manager opens (FFmpeg probes it by content) and the slide reads,
// through the real processing library for video. Besides the sanitizers it
// checks that reads stay within the count asked, NextFrame answers -1 or an
// index, and frames are sound.
#include "FuzzSupport.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#  include <process.h>
#  define QM_GETPID _getpid
#else
#  include <unistd.h>
#  define QM_GETPID getpid
#endif

namespace {

// The file every input is written to, one per fuzzing process.
const std::string& MediaPath()
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/qm-media-fuzz-" +
               std::to_string(QM_GETPID());
    }();
    return path;
}

bool WriteMedia(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(MediaPath().c_str(), "wb");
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

void CheckFrameOf(VideoDecoder* slide)
{
    const SDBitmapInfoHeader* frame = slide->GetFrame();
    fuzz::Require(slide->CurrentFrame() == frame, "CurrentFrame is GetFrame");
    fuzz::CheckFrame(frame);
}

void PlayVideo(std::uint8_t mode, const std::u16string& path)
{
    VideoOutputFormat format{};
    format.Width = (mode & 2) ? 64 : 32;
    format.Height = (mode & 2) ? 48 : 24;
    format.FrameRate = (mode & 4) ? 25.0 : 0.0;
    format.ConvertMode = (mode & 8) ? 1 : 0;
    SDVideoDecoder* handle = SDVideoCreate(&format);
    fuzz::Require(handle != nullptr, "a video slide can be created");
    VideoSourceParams params{};
    params.Brightness = (mode & 16) ? 10 : 0;
    SDAddVideoSource(handle, path.c_str(), &params);
    VideoDecoder* slide = AsVideoDecoder(handle);
    for (int i = 0; i < 6; ++i) {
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
    if (size < 1 || !WriteMedia(data + 1, size - 1))
        return 0;
    const std::u16string path = Widen(MediaPath());
    if (data[0] & 1)
        PlayVideo(data[0], path);
    else
        PlayAudio(data[0], path);
    return 0;
}
