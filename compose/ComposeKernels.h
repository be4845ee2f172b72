// The composition's kernels' forms in use. Each kernel (the dissolve, the
// fade, the luma wipe's blend, the scaling's row mix) has a plain C++
// reference beside its header (BlendKernel.h, ScaleKernel.h) and vector
// forms in x86/, each in its own file built for its instruction set. One
// table holds the form of each kernel that the processor's flags
// (common/CpuFeatures.h, within its mask) allow, the fastest there; the
// kernels' entry points call through it. Every form gives the reference's
// bytes, so that no picture depends on the processor; tests/kernels checks
// every form this machine runs against the reference.
#ifndef QM_COMPOSE_COMPOSEKERNELS_H
#define QM_COMPOSE_COMPOSEKERNELS_H

#include <common/CpuFeatures.h>

#include <cstddef>
#include <cstdint>

namespace qm::compose {

using DissolveFn = void (*)(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
                            float weight) noexcept;
using FadeFn = void (*)(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::int32_t factor,
                        std::int32_t level, std::int32_t add) noexcept;
using LumaBlendFn = void (*)(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                             const std::uint16_t* order, std::size_t count, float edge, float scale) noexcept;
using MixRowsFn = void (*)(std::uint16_t* mixed, const std::uint8_t* top, const std::uint8_t* bottom,
                           std::int32_t count, std::int32_t down) noexcept;

struct ComposeKernelTable {
    KernelForm<DissolveFn> dissolve;
    KernelForm<FadeFn> fade;
    KernelForm<LumaBlendFn> lumaBlend;
    KernelForm<MixRowsFn> mixRows;
};

// The best form of each kernel that the flags allow and this build has.
ComposeKernelTable ComposeKernelsFor(std::uint32_t flags) noexcept;

// The table in use: filled from CpuFlags() on the first call, and again by
// InitComposeKernels.
const ComposeKernelTable& ComposeKernels() noexcept;

// Fills the table in use again from CpuFlags(), after SetCpuFlagsMask. Not
// for hosts; call it while nothing composes.
void InitComposeKernels() noexcept;

// Masks the flags to the named level of common/CpuFeatures.h and fills the
// table again, so that a benchmark can run a form this processor would
// not be given. False, and no change, for a level this machine does not
// run.
bool UseComposeCpuLevel(const char* name) noexcept;

} // namespace qm::compose

#endif // QM_COMPOSE_COMPOSEKERNELS_H
