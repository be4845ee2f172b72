/*
 * Keeps scans in a fixed table shared by the process; a counter raised under the lock at each hit
 * or store orders the entries by use, and results are copied out before the lock is released.
 */
#include "AudioScanCache.h"

#include <mutex>

namespace decmgr {
namespace {

struct Entry {
    FileIdentity file;
    std::int32_t track = 0;
    std::uint64_t lastUse = 0; // 0: empty
    AudioScan scan;
};

struct Cache {
    std::mutex lock;
    std::uint64_t uses = 0;
    Entry entries[kAudioScanEntries];
};

Cache& TheCache() noexcept
{
    static Cache cache;
    return cache;
}

} // namespace

bool FindAudioScan(const FileIdentity& file, std::int32_t track, AudioScan& scan) noexcept
{
    Cache& cache = TheCache();
    const std::lock_guard<std::mutex> guard(cache.lock);
    for (Entry& e : cache.entries) {
        if (e.lastUse != 0 && e.track == track && e.file == file) {
            e.lastUse = ++cache.uses;
            scan = e.scan;
            return true;
        }
    }
    return false;
}

void RememberAudioScan(const FileIdentity& file, std::int32_t track, const AudioScan& scan) noexcept
{
    Cache& cache = TheCache();
    const std::lock_guard<std::mutex> guard(cache.lock);
    // A match is overwritten, so no key appears twice. Otherwise the smallest lastUse wins: with
    // 5, 0 and 3 the empty slot is taken, with 5, 2 and 3 the entry used at 2 gives way.
    Entry* slot = &cache.entries[0];
    for (Entry& e : cache.entries) {
        if (e.lastUse != 0 && e.track == track && e.file == file) {
            slot = &e;
            break;
        }
        if (e.lastUse < slot->lastUse)
            slot = &e;
    }
    slot->file = file;
    slot->track = track;
    slot->scan = scan;
    slot->lastUse = ++cache.uses;
}

} // namespace decmgr
