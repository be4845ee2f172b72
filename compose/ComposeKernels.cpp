/*
 * Picks a form of each kernel for the processor's flags and keeps the choice in one table shared
 * by the whole process. The table is made on first use and later replaced in place, so a reference
 * got from ComposeKernels shows the new forms too.
 */
#include "ComposeKernels.h"

#include "BlendKernel.h"
#include "ScaleKernel.h"

#include <common/CpuFeatures.h>

#if defined(QM_COMPOSE_KERNELS_X86)
#include "x86/ComposeX86Kernels.h"
#endif

namespace qm::compose {
namespace {

ComposeKernelTable& InUse() noexcept
{
    // A local static is filled once, even if several threads arrive here first together.
    static ComposeKernelTable table = ComposeKernelsFor(CpuFlags());
    return table;
}

} // namespace

// Which files a build has is the build's choice (compose/CMakeLists.txt):
// the AVX2 forms are left out where the system would not keep their stack
// spills safe.
ComposeKernelTable ComposeKernelsFor([[maybe_unused]] std::uint32_t flags) noexcept
{
    ComposeKernelTable t{{&DissolveReference, "reference"},
                         {&FadeReference, "reference"},
                         {&LumaBlendReference, "reference"},
                         {&MixRowsReference, "reference"}};
#if defined(QM_COMPOSE_KERNELS_X86)
    // The tests go from the older set to the newer, so a later match overwrites an earlier one and
    // a missing flag leaves the form chosen before.
    if ((flags & kCpuSse2) != 0) {
        t.dissolve = {&DissolveSse2, "sse2"};
        t.fade = {&FadeSse2, "sse2"};
        t.lumaBlend = {&LumaBlendSse2, "sse2"};
        t.mixRows = {&MixRowsSse2, "sse2"};
    }
#if defined(QM_COMPOSE_KERNELS_AVX2)
    if ((flags & kCpuAvx2) != 0) {
        t.dissolve = {&DissolveAvx2, "avx2"};
        t.fade = {&FadeAvx2, "avx2"};
        t.lumaBlend = {&LumaBlendAvx2, "avx2"};
        t.mixRows = {&MixRowsAvx2, "avx2"};
    }
#endif
#endif
    return t;
}

const ComposeKernelTable& ComposeKernels() noexcept
{
    return InUse();
}

void InitComposeKernels() noexcept
{
    InUse() = ComposeKernelsFor(CpuFlags());
}

bool UseComposeCpuLevel(const char* name) noexcept
{
    const CpuLevel* level = FindCpuLevel(name);
    // Tested before the mask is set, so that an unknown name or a level that cannot run leaves the
    // flags and the table alone.
    if (level == nullptr || !CpuRuns(*level))
        return false;
    SetCpuFlagsMask(level->flags);
    InitComposeKernels();
    return true;
}

} // namespace qm::compose
