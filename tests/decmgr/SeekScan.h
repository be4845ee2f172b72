// A table of seeks as hosts make them, run on anything that plays one of
// the scan.* files (make_media.sh) and checked sample for sample against
// FFmpeg's decode of the whole file: from near the end, the middle, the
// start and the end itself, forward and back by one sample to 20000, each
// seek made twice.
#ifndef QM_TEST_DECMGR_SEEKSCAN_H
#define QM_TEST_DECMGR_SEEKSCAN_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace dmtest {

// What the table drives: a decoder, or a slide of one source, delivering
// interleaved stereo at the file's own rate.
class SeekablePlayer {
public:
    virtual ~SeekablePlayer() = default;
    virtual double Seek(double seconds) = 0;
    // Up to count samples (not frames); fewer only at the end.
    virtual std::int32_t Read(std::int16_t* buffer, std::int32_t count) = 0;
};

struct ScanFile {
    const char* file;
    // How far a sample may be from FFmpeg's decode: Opus decodes in
    // floating point, and the 32-bit Windows build's differs from Linux's
    // by one in a few samples.
    int tolerance;
};

// The scan files, 48 kHz stereo: Vorbis, FLAC in Ogg, FLAC, MP3, Opus in Ogg
// and WAV.
const std::vector<ScanFile>& ScanFiles();

// Runs the table, each starting position on a player of its own from
// open(), and reports every seek that misses as a test failure.
void RunSeekScan(const ScanFile& scan, const std::function<std::unique_ptr<SeekablePlayer>()>& open);

} // namespace dmtest

#endif
