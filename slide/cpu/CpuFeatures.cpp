#include "cpu/CpuFeatures.h"

#include <atomic>
#include <cstring>

namespace qm {
namespace {

std::uint32_t Probe() noexcept
{
    std::uint32_t flags = 0;
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    // The compiler runtime's checks read XGETBV as well as CPUID, so a flag
    // is set only where the system saves the registers it needs.
    // Initialised here in case a host converts before the runtime's own
    // constructor ran.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2"))
        flags |= kCpuSse2;
    if (__builtin_cpu_supports("avx2")) {
        flags |= kCpuAvx2;
        if (__builtin_cpu_supports("avx512f"))
            flags |= kCpuAvx512;
    }
#elif defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    flags |= kCpuSse2;
#elif defined(__ARM_NEON)
    flags |= kCpuNeon;
#endif
    return flags;
}

std::atomic<std::uint32_t> gMask {~0u};

} // namespace

std::uint32_t ProbedCpuFlags() noexcept
{
    static const std::uint32_t flags = Probe();
    return flags;
}

std::uint32_t CpuFlags() noexcept
{
    return ProbedCpuFlags() & gMask.load(std::memory_order_relaxed);
}

void SetCpuFlagsMask(std::uint32_t mask) noexcept
{
    gMask.store(mask, std::memory_order_relaxed);
}

bool CpuRuns(const CpuLevel& level) noexcept
{
    return (level.flags & ~ProbedCpuFlags()) == 0;
}

const CpuLevel* FindCpuLevel(const char* name) noexcept
{
    if (name == nullptr)
        return nullptr;
    for (const CpuLevel& level : kCpuLevels) {
        if (std::strcmp(level.name, name) == 0)
            return &level;
    }
    return nullptr;
}

} // namespace qm
