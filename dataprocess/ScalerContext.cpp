#include "ScalerContext.h"

#include <mutex>

extern "C" {
#include <libavutil/cpu.h>
#include <libswscale/swscale.h>
}

namespace qm::dp {

namespace {

// The contexts of this library are made one at a time, so that none reads
// the flags while another puts them back.
std::mutex& FlagsLock() noexcept
{
    static std::mutex lock;
    return lock;
}

} // namespace

bool InitScalerContext(SwsContext* context) noexcept
{
#ifdef AV_CPU_FLAG_SLOW_GATHER
    // libswscale reads the process's CPU flags only while a context is made,
    // so the flag is added for that time. FFmpeg uses it only to choose
    // between forms that write the same values, so other threads that read
    // the flags meanwhile get the same results; a value someone else forces
    // meanwhile is left as they set it.
    std::lock_guard<std::mutex> lock(FlagsLock());
    const int flags = av_get_cpu_flags();
    const int withSlowGather = flags | AV_CPU_FLAG_SLOW_GATHER;
    const bool add = (flags & AV_CPU_FLAG_AVX2) != 0 && flags != withSlowGather;
    if (add)
        av_force_cpu_flags(withSlowGather);
    const bool made = sws_init_context(context, nullptr, nullptr) >= 0;
    if (add && av_get_cpu_flags() == withSlowGather)
        av_force_cpu_flags(flags);
    return made;
#else
    return sws_init_context(context, nullptr, nullptr) >= 0;
#endif
}

} // namespace qm::dp
