// The processor features the library's vector kernels may use: probed once
// for the whole library, and narrowed by a mask that a test or a benchmark
// sets to run a form this processor would not be given.
#ifndef QM_CPU_CPUFEATURES_H
#define QM_CPU_CPUFEATURES_H

#include <cstdint>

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

// What this processor and system offer, probed on the first call.
std::uint32_t ProbedCpuFlags() noexcept;

// The probed flags within the mask: what the kernels are chosen from.
std::uint32_t CpuFlags() noexcept;

// Keeps CpuFlags() within mask from now on (all flags at first). Kernels
// already chosen keep their choice until they are chosen again (see
// audio/AudioKernels.h). Not for hosts; call it while nothing converts.
void SetCpuFlagsMask(std::uint32_t mask) noexcept;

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

// Whether this processor has every flag of the level.
bool CpuRuns(const CpuLevel& level) noexcept;

// The level of that name, or null.
const CpuLevel* FindCpuLevel(const char* name) noexcept;

} // namespace qm

#endif // QM_CPU_CPUFEATURES_H
