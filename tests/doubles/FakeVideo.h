// The decoder-manager double's video side: scripted files for
// GetVideoFileInfo, and decoders from CreateVideoDecoder whose frames name
// the file and the source frame index they show.
//
// Checks, failing the running test: a decoder handed back twice, one never
// handed back, one handed back without Close just before, a call on a
// decoder after its hand-back, a flag other than 1, and the calls the
// library never makes on a decoder (slot 0, Control other than
// SD_CONTROL_ANY_THREAD, which they answer 0, GetVideoInfo,
// CurrentFrame, GetFrameIndex). After each test the double resets: files,
// counters and the journal are cleared and every decoder is freed.
#ifndef QM_TEST_FAKEVIDEO_H
#define QM_TEST_FAKEVIDEO_H

#include "FakeVideoC.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace fake {

struct VideoFile {
    // What GetVideoFileInfo reports (all other fields 0).
    std::int32_t Width = 720;
    std::int32_t Height = 576;
    double FrameRate = 25.0;
    std::int32_t TotalFrames = 250;
    std::int32_t CapsFlag = 0;
    // Non-zero: GetVideoFileInfo fails with this result.
    std::int32_t InfoResult = 0;
    // CreateVideoDecoder answers null.
    bool CreateFails = false;
    // Frames a decoder can reach; 0 means TotalFrames (unbounded when that
    // is 0 or less).
    std::int32_t DecoderFrames = 0;
};

// Scripts a file; returns its id (1, 2, ...). A path scripted twice keeps
// the later script.
std::int32_t AddVideoFile(const std::u16string& path, const VideoFile& file);

// A short label of a frame: "null", "A#12" for source frame 12 of the file
// named A, "P(A#12)" for that frame as a processing object of the
// processing double delivers it, and "other" for any other frame.
std::string FrameLabel(const SDBitmapInfoHeader* frame);

struct VideoInfoQuery {
    std::string path;  // UTF-8
    std::int32_t mode;
};
struct VideoDecoderCreate {
    std::string path;  // UTF-8
    const std::int32_t* type;
    std::int32_t typeValue, track, subTitle;  // *type and the two fields after it
    std::int32_t threads;  // the decoding threads asked for
    std::int32_t mode;
};

const std::vector<VideoInfoQuery>& VideoInfoQueries();
const std::vector<VideoDecoderCreate>& VideoDecoderCreates();

struct VideoDecoderCounts {
    int created = 0;
    int closed = 0;
    int handedBack = 0;
    int live = 0;  // created and not handed back
};
VideoDecoderCounts VideoDecoderTally();

// The journal of decoder and processing-object calls, in order, shared
// with the processing double (FakeDataProcess.h). Entries:
//   "CreateVideoDecoder(A)=d1" (or "=null"), "d1.SeekTime(2.000,1)",
//   "d1.SeekFrame(50,1)", "d1.NextFrame", "d1.Close", "DestroyVideoDecoder(d1)".
// GetFrame calls are not journaled.
const std::vector<std::string>& VideoJournal();
void ClearVideoJournal();
void JournalVideoCall(std::string entry);

// The label of a decoder of the double ("d1", "d2", ... in creation order),
// or "?" for anything else.
std::string VideoDecoderLabel(const VideoDecoder* decoder);
// Whether decoder is a decoder of the double that was handed back.
bool VideoDecoderHandedBack(const VideoDecoder* decoder);

// Reports a broken rule of a double as a failure of the running test.
void DoubleFailure(const std::string& message);

// Frame payload shared by the two doubles (after the 40-byte header).
struct FakeFramePayload {
    std::uint32_t magic;
    std::int32_t file;
    std::int32_t index;
    std::int32_t processedBy;  // 0, or the processing object's number
};
constexpr std::uint32_t FakeFrameMagic = 0x46414b45u;      // "FAKE"
constexpr std::uint32_t FakeFrameCompression = 0x454b4146u;
const FakeFramePayload* FakeFrameOf(const SDBitmapInfoHeader* frame);

} // namespace fake

#endif
