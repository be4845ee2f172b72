// The audio kernels' forms in use. Each kernel (the converter's inner
// loop, the input step, the volume, the mix) has a plain C++ reference
// beside its header and vector forms in x86/ and arm/, each in its own file
// built for its instruction set. One table holds the form of each kernel
// that the processor's flags (common/CpuFeatures.h, within its mask) allow,
// the fastest there; the kernels' entry points call through it. Every form
// gives the reference's bytes, so that the bytes do not depend on the
// processor; tests/kernels checks every form this machine runs against
// the reference.
#ifndef QM_AUDIO_AUDIOKERNELS_H
#define QM_AUDIO_AUDIOKERNELS_H

#include "audio/MixKernel.h"
#include "audio/ResampleKernel.h"
#include "audio/UnpackKernel.h"
#include "audio/VolumeKernel.h"

#include <common/CpuFeatures.h>

#include <cstdint>

namespace qm {

struct AudioKernelTable {
    KernelForm<FilterFramesFn> filter;
    KernelForm<UnpackFn> unpack;
    KernelForm<VolumeFn> volume;
    KernelForm<MixFn> mix;
};

// The best form of each kernel that the flags allow and this build has.
AudioKernelTable AudioKernelsFor(std::uint32_t flags) noexcept;

// The table in use: filled from CpuFlags() on the first call, and again by
// InitAudioKernels.
const AudioKernelTable& AudioKernels() noexcept;

// Fills the table in use again from CpuFlags(), after SetCpuFlagsMask. Not
// for hosts; call it while nothing converts.
void InitAudioKernels() noexcept;

// Masks the flags to the named level of common/CpuFeatures.h and fills the
// table again, so that a benchmark can run a form this processor would not
// be given (AVX2 on a machine with AVX-512). False, and no change, for a
// level this machine does not run.
bool UseCpuLevel(const char* name) noexcept;

} // namespace qm

#endif // QM_AUDIO_AUDIOKERNELS_H
