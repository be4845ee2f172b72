// Pictures in the decoder manager's tests: frames read back as planes,
// and FFmpeg's own decode of a file for reference.
#ifndef QM_TEST_DECMGR_PICTURESUPPORT_H
#define QM_TEST_DECMGR_PICTURESUPPORT_H

#include "MediaPatch.h"
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dmtest {

// A 4:2:0 picture, each plane tightly packed.
struct Planes {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> y, u, v;

    int ChromaWidth() const { return (width + 1) / 2; }
    int ChromaHeight() const { return (height + 1) / 2; }
    int Y(int x, int row) const { return y[static_cast<std::size_t>(row) * width + x]; }
    int U(int x, int row) const { return u[static_cast<std::size_t>(row) * ChromaWidth() + x]; }
    int V(int x, int row) const { return v[static_cast<std::size_t>(row) * ChromaWidth() + x]; }
};

// The planes of a YV12 frame (Y, then V, then U); empty for null.
Planes PlanesOf(const SDBitmapInfoHeader* frame);

// The index a frame of make_media.sh carries (FrameIdentity), read from the
// centre of its planes.
int PlanesIdentity(const Planes& p);

// The RGB of a delivered pixel, by the BT.601 limited-range equations.
std::array<int, 3> Bt601Rgb(const Planes& p, int x, int row);

// Runs the ffmpeg tool quietly with args; true on success.
bool Ffmpeg(const std::string& args);

// Whether a test can run the ffmpeg tool: not in the Windows build, whose
// tests run under Wine while the tool is a program of the build machine.
#ifdef _WIN32
constexpr bool kFfmpegToolRuns = false;
#else
constexpr bool kFfmpegToolRuns = true;
#endif

// FFmpeg's own decode of frame 0 of file (display matrix and EXIF
// orientation applied, as the tool does), at its size, into 4:2:0 or RGB.
Planes FfmpegPlanes(const std::string& file);
std::vector<std::uint8_t> FfmpegRgb(const std::string& file, int width, int height);

// FFmpeg's own decode of every frame of file in 4:2:0 at its size, each
// with the time the tool gives it, in seconds from the file's start.
struct TimedPlanes {
    double seconds = 0.0;
    Planes planes;
};
std::vector<TimedPlanes> FfmpegFrames(const std::string& file);

// A path for a file a test writes, in the media folder's work/ subfolder,
// in a folder of the test process's own.
std::string WorkFile(const std::string& name);

// Width and height of the bright (Y > 125) area's bounding box.
struct Extent {
    int width = 0;
    int height = 0;
};
Extent BrightExtent(const Planes& p);

// Bytes of a file.
std::vector<std::uint8_t> FileBytes(const std::string& path);

} // namespace dmtest

#endif
