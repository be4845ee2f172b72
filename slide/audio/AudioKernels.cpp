#include "audio/AudioKernels.h"

#include <common/CpuFeatures.h>

#if defined(QM_KERNELS_X86)
#include "audio/x86/X86Kernels.h"
#endif
#if defined(QM_KERNELS_NEON)
#include "audio/arm/NeonKernels.h"
#endif

namespace qm {
namespace {

AudioKernelTable& InUse() noexcept
{
    static AudioKernelTable table = AudioKernelsFor(CpuFlags());
    return table;
}

} // namespace

// Which files a build has is the build's choice (slide/audio/CMakeLists.txt):
// the wide forms are left out where the system would not keep their stack
// spills safe, or where 32-bit x86's eight vector registers would not hold
// their sums.
AudioKernelTable AudioKernelsFor([[maybe_unused]] std::uint32_t flags) noexcept
{
    AudioKernelTable t {{&FilterFramesReference, "reference"},
                        {&UnpackToPlanesReference, "reference"},
                        {&ApplyVolumeReference, "reference"},
                        {&MixSaturatingReference, "reference"}};
#if defined(QM_KERNELS_X86)
    if ((flags & kCpuSse2) != 0) {
        t.filter = {&FilterFramesSse2, "sse2"};
        t.unpack = {&UnpackToPlanesSse2, "sse2"};
        t.volume = {&ApplyVolumeSse2, "sse2"};
        t.mix = {&MixSaturatingSse2, "sse2"};
    }
#if defined(QM_KERNELS_X86_WIDE)
    if ((flags & kCpuAvx2) != 0)
        t.filter = {&FilterFramesAvx2, "avx2"};
    if ((flags & kCpuAvx2) != 0 && (flags & kCpuAvx512) != 0)
        t.filter = {&FilterFramesAvx512, "avx512"};
#endif
#endif
#if defined(QM_KERNELS_NEON)
    if ((flags & kCpuNeon) != 0) {
        t.filter = {&FilterFramesNeon, "neon"};
        t.volume = {&ApplyVolumeNeon, "neon"};
        t.mix = {&MixSaturatingNeon, "neon"};
    }
#endif
    return t;
}

const AudioKernelTable& AudioKernels() noexcept
{
    return InUse();
}

void InitAudioKernels() noexcept
{
    InUse() = AudioKernelsFor(CpuFlags());
}

bool UseCpuLevel(const char* name) noexcept
{
    const CpuLevel* level = FindCpuLevel(name);
    if (level == nullptr || !CpuRuns(*level))
        return false;
    SetCpuFlagsMask(level->flags);
    InitAudioKernels();
    return true;
}

} // namespace qm
