#include "video/ThreadPolicy.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <bitset>
#endif

namespace qm {
namespace {

// Measured on the video timeline benchmark's 720p clip, which is scaled:
// on six cores one processing object keeps up as well as more do (FFmpeg's
// threads leave no core for them), on eight two gain a little, and on
// fifteen three take the clip from 2.2 to 1.3 times its decoding's time.
int LanesFor(unsigned cores) noexcept
{
    if (cores >= 12)
        return 3;
    return cores >= 8 ? 2 : 1;
}

} // namespace

unsigned ThreadPolicy::UsableCores() noexcept
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#elif defined(_WIN32)
    // The cores of the process's processor group that its affinity allows,
    // as start /affinity or a job object sets them.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0)
        return static_cast<unsigned>(std::bitset<sizeof process * 8>(process).count());
#endif
    return std::thread::hardware_concurrency();
}

bool ThreadPolicy::SetRequestedDepth(std::int32_t depth) noexcept
{
    if (depth < 0 || depth > SD_READ_AHEAD_MAX_FRAMES)
        return false;
    requested_ = depth;
    return true;
}

int ThreadPolicy::LanesOn(unsigned cores) noexcept
{
    return std::min(LanesFor(cores), kMaxLanes);
}

std::int32_t ThreadPolicy::Depth() const noexcept
{
    return Cores() > 1 ? requested_ : 0;
}

int ThreadPolicy::Lanes() const noexcept
{
    return LanesOn(Cores());
}

// Measured on the video timeline benchmark, where one clip decodes at a
// time beside the read-ahead's worker: on six cores four frame threads
// decode as fast as FFmpeg's own seven within the machine's noise, and each
// frame thread holds pictures of its own (the peak memory with the
// read-ahead on falls from about 88 to 67 MiB); on two cores two threads
// are as fast as three. Where lanes scale a large source, they wait for the
// decoder unless FFmpeg runs as many threads as it would.
int ThreadPolicy::DecoderThreadsOn(unsigned cores) noexcept
{
    if (LanesOn(cores) >= 2)
        return 0;
    return static_cast<int>(std::clamp(cores, 1u, static_cast<unsigned>(kMaxDecoderThreads)));
}

int ThreadPolicy::DecoderThreads() const noexcept
{
    return DecoderThreadsOn(Cores());
}

ClipThreads ThreadPolicy::ForClip() const noexcept
{
    const unsigned cores = Cores();
    ClipThreads threads;
    threads.depth = cores > 1 ? requested_ : 0;
    threads.lanes = threads.depth > 0 ? LanesOn(cores) : 0;
    threads.decoderThreads = DecoderThreadsOn(cores);
    return threads;
}

// Switching the read-ahead off pauses the threads started and keeps them
// until their clip is let go, so the bound holds whatever depths the host
// set along the way: the clip shown and the one opened next, each with its
// worker and its lanes, and the opening thread of the second.
int ThreadPolicy::MaxThreads() const noexcept
{
    const unsigned cores = Cores();
    if (cores <= 1)
        return 0;
    const int lanes = LanesOn(cores);
    return 2 * (1 + (lanes >= 2 ? lanes : 0)) + 1;
}

} // namespace qm
