// What scanning an audio file taught the decoder manager, kept for the
// next time the same, unchanged file is described or opened: an add
// describes a file and the clip then opens it to play, and both would
// otherwise open and probe it and decode its last frames again to find
// where the decoded audio ends.
//
// Keyed by the file's identity (device, inode, size, modification and
// change times) and the track: a file changed in any way is scanned
// afresh. Holds the last kAudioScanEntries files (13 KiB, allocated
// once); safe from any thread.
#ifndef QM_DECMGR_AUDIOSCANCACHE_H
#define QM_DECMGR_AUDIOSCANCACHE_H

#include "RegularFile.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <cstdint>

namespace decmgr {

constexpr int kAudioScanEntries = 128;

struct AudioScan {
    AudioInfo info{};
    // Where the stream's audio ends and, when the container gives no
    // timestamp to count from, where its packets start; in the stream's
    // time base.
    std::int64_t end = 0;
    std::int64_t measuredFirst = 0;
    // A chained stream (MediaSource::IsChained), whose timestamps place
    // nothing: the samples a decode delivers, counted from the file's
    // start; 0 for any other stream.
    std::int64_t chainedSamples = 0;
};

// The scan of that track of that file version, if it is kept.
bool FindAudioScan(const FileIdentity& file, std::int32_t track, AudioScan& scan) noexcept;
// Keeps the scan, in place of the least recently used one when full.
void RememberAudioScan(const FileIdentity& file, std::int32_t track, const AudioScan& scan) noexcept;

} // namespace decmgr

#endif
