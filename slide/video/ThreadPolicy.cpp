#include "video/ThreadPolicy.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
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
#endif
    return std::thread::hardware_concurrency();
}

ThreadPolicy::ThreadPolicy(unsigned cores) noexcept
    : cores_(cores), lanes_(std::min(LanesFor(cores), kMaxLanes))
{
}

bool ThreadPolicy::SetRequestedDepth(std::int32_t depth) noexcept
{
    if (depth < 0 || depth > SD_READ_AHEAD_MAX_FRAMES)
        return false;
    requested_ = depth;
    return true;
}

std::int32_t ThreadPolicy::Depth() const noexcept
{
    return cores_ > 1 ? requested_ : 0;
}

ClipThreads ThreadPolicy::ForClip() const noexcept
{
    ClipThreads threads;
    threads.depth = Depth();
    threads.lanes = threads.depth > 0 ? lanes_ : 0;
    return threads;
}

// Switching the read-ahead off pauses the threads started and keeps them
// until their clip is let go, so the bound holds whatever depths the host
// set along the way: the clip shown and the one opened next, each with its
// worker and its lanes, and the opening thread of the second.
int ThreadPolicy::MaxThreads() const noexcept
{
    if (cores_ <= 1)
        return 0;
    const int lanes = lanes_ >= 2 ? lanes_ : 0;
    return 2 * (1 + lanes) + 1;
}

} // namespace qm
