// Shared helpers of the decoder manager's tests: the generated media, owning
// handles for decoders, and reading decoded output back.
#ifndef QM_TEST_DECMGR_DECODERSUPPORT_H
#define QM_TEST_DECMGR_DECODERSUPPORT_H

#include <QM_SlideDecoder/QM_DecMgr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dmtest {

// The UTF-16 path of a file that make_media.sh wrote.
std::u16string Media(const std::string& name);
std::string MediaUtf8(const std::string& name);

struct AudioCloser {
    void operator()(AudioDecoder* d) const;
};
struct VideoCloser {
    void operator()(VideoDecoder* d) const;
};
using AudioPtr = std::unique_ptr<AudioDecoder, AudioCloser>;
using VideoPtr = std::unique_ptr<VideoDecoder, VideoCloser>;

// Opens a decoder of Track track with mode.
AudioPtr OpenAudio(const std::u16string& path, std::int32_t track = 0, std::int32_t mode = 0);
VideoPtr OpenVideo(const std::u16string& path, std::int32_t track = 0, std::int32_t mode = 0);

// Reads to the end in blocks of chunk samples.
std::vector<std::int16_t> ReadAll(AudioDecoder& decoder, std::int32_t chunk = 4096);

// The index a test frame carries (make_media.sh), or -1 when the frame is
// not one of them (null, or not flat).
int FrameIdentity(const SDBitmapInfoHeader* frame);

// make_media.sh's seek_* files: 6 s of self-naming frames at 25 fps in the
// codecs and containers where seeking has gone wrong, and beside them ones
// where it has not (on Windows, those its FFmpeg build decodes).
std::vector<const char*> SeekMedia();
// A test name for a file: its name with '_' for '.'.
std::string FileTestName(const char* file);

// The samples of a 16-bit PCM WAV file.
std::vector<std::int16_t> WavSamples(const std::string& path);
// The samples of a raw s16 file (FFmpeg's own decode, -f s16le).
std::vector<std::int16_t> RawSamples(const std::string& path);

// The first sample frame whose left channel reaches the level (by
// magnitude), or -1.
long FirstLoud(const std::vector<std::int16_t>& interleaved, int channels, int level);

} // namespace dmtest

#endif
