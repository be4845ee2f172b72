// The processor features the vector kernels may use: probed once, and
// narrowed by a mask that a test or a benchmark sets to run a form this
// processor would not be given. Header-only, so that the slide library and
// the composition library each hold their own probe and mask without a
// target one of them would have to link from the other's folder (each
// shared library keeps its inline functions to itself); a program that
// links the kernels of both has one of each, and one mask narrows both.
#ifndef QM_COMMON_CPUFEATURES_H
#define QM_COMMON_CPUFEATURES_H

#include <atomic>
#include <cstdint>
#include <cstring>

namespace qm {

enum CpuFlag : std::uint32_t {
    kCpuSse2 = 1u << 0,
    // AVX2, where the system saves the YMM state on a switch.
    kCpuAvx2 = 1u << 1,
    // AVX-512 F, where the system saves the ZMM and opmask state too; only
    // probed beside kCpuAvx2.
    kCpuAvx512 = 1u << 2,
    kCpuNeon = 1u << 3,
};

namespace cpu_detail {

inline std::uint32_t Probe() noexcept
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

inline std::atomic<std::uint32_t> gMask{~0u};

} // namespace cpu_detail

// What this processor and system offer, probed on the first call.
inline std::uint32_t ProbedCpuFlags() noexcept
{
    static const std::uint32_t flags = cpu_detail::Probe();
    return flags;
}

// The probed flags within the mask: what the kernels are chosen from.
inline std::uint32_t CpuFlags() noexcept
{
    return ProbedCpuFlags() & cpu_detail::gMask.load(std::memory_order_relaxed);
}

// Keeps CpuFlags() within mask from now on (all flags at first). Kernels
// already chosen keep their choice until they are chosen again (see
// slide/audio/AudioKernels.h, compose/ComposeKernels.h). Not for hosts;
// call it while nothing converts or composes.
inline void SetCpuFlagsMask(std::uint32_t mask) noexcept
{
    cpu_detail::gMask.store(mask, std::memory_order_relaxed);
}

// The levels a kernel's forms are built for, by name, each with every flag
// its forms may use: masking the flags to a level gives each kernel its
// best form of that level or below.
struct CpuLevel {
    const char* name;
    std::uint32_t flags;
};
constexpr CpuLevel kCpuLevels[] = {
    {"avx512", kCpuSse2 | kCpuAvx2 | kCpuAvx512},
    {"avx2", kCpuSse2 | kCpuAvx2},
    {"sse2", kCpuSse2},
    {"neon", kCpuNeon},
    {"reference", 0},
};

// One form of a kernel, as a kernel table holds it.
template <class Fn>
struct KernelForm {
    Fn run;
    const char* name; // a level's name: "avx512", "avx2", "sse2", "neon" or "reference"
};

// Whether this processor has every flag of the level.
inline bool CpuRuns(const CpuLevel& level) noexcept
{
    return (level.flags & ~ProbedCpuFlags()) == 0;
}

// The level of that name, or null.
inline const CpuLevel* FindCpuLevel(const char* name) noexcept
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

#endif // QM_COMMON_CPUFEATURES_H
