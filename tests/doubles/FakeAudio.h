// The decoder-manager double's audio side: scripted files for
// GetAudioFileInfo, and decoders from CreateAudioDecoder whose samples are a
// function of the file and the source sample index, so a test can predict
// every sample the library produces.
//
// Checks, failing the running test: a decoder handed back twice, one never
// handed back, one handed back without Close just before, a call on a
// decoder after its hand-back, a negative read count, and the calls the
// library never makes on a decoder (slot 0, Control other than
// SD_AUDIO_CONTROL_MONO, GetOffset). After each
// test the double resets: files and records are cleared and every decoder
// is freed.
#ifndef QM_TEST_FAKEAUDIO_H
#define QM_TEST_FAKEAUDIO_H

#include "FakeAudioC.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace fake {

// Source sample `index` (interleaved, from the start of the file) of the
// file with the given id.
using SampleFunction = std::int16_t (*)(std::int32_t file, std::int64_t index);

// The default: values in [-10000, 10000] that change from sample to
// sample and differ between files.
std::int16_t DefaultAudioSample(std::int32_t file, std::int64_t index);

struct AudioFile {
    // What GetAudioFileInfo reports (BytesPerSecond is derived, the last
    // four bytes are 0).
    std::int32_t SampleRate = 44100;
    std::int32_t Channels = 2;
    std::int32_t BitsPerSample = 16;
    double Duration = 10.0;
    std::int32_t CapsFlag = 0;
    // Non-zero: GetAudioFileInfo fails with this result (the record stays
    // as the caller cleared it).
    std::int32_t InfoResult = 0;
    // What a decoder's own GetAudioInfo reports; 0 means the value above.
    std::int32_t DecoderRate = 0;
    std::int32_t DecoderChannels = 0;
    // CreateAudioDecoder answers null.
    bool CreateFails = false;
    // Samples a decoder holds from the start of the file; it runs dry
    // there. -1 means the described length.
    std::int64_t DecoderSamples = -1;
    // GetNextSamples answers this negative value and writes nothing.
    bool NegativeReads = false;
    SampleFunction Sample = &DefaultAudioSample;
};

// Scripts a file; returns its id (1, 2, ...). A path scripted twice keeps
// the later script.
std::int32_t AddAudioFile(const std::u16string& path, const AudioFile& file);

struct AudioInfoQuery {
    std::string path;  // UTF-8
    std::int32_t mode;
};
const std::vector<AudioInfoQuery>& AudioInfoQueries();

// One decoder the double created, in creation order, with what was done
// with it.
struct AudioDecoderRecord {
    std::string path;               // UTF-8
    const std::int32_t* type;       // the second argument of the create call
    std::int32_t typeValue, track;  // *type and the field after it
    std::int32_t reserved, mode;
    std::vector<double> seeks;      // Seek times, in order
    std::vector<std::int32_t> reads;  // GetNextSamples counts, in order
    int closes = 0;
    int handBacks = 0;
};
const std::vector<AudioDecoderRecord>& AudioDecoders();
// Create calls for a file that could not be opened (CreateFails or an
// unknown path), with their paths.
const std::vector<std::string>& FailedAudioCreates();

struct AudioDecoderCounts {
    int created = 0;
    int closed = 0;
    int handedBack = 0;
    int live = 0;  // created and not handed back
};
AudioDecoderCounts AudioDecoderTally();

} // namespace fake

#endif
