// Every form of one audio kernel that this machine runs, best first: the
// form each level of common/CpuFeatures.h this machine runs gives the kernel,
// each form once. The reference is always the last.
#ifndef QM_TESTS_KERNELFORMS_H
#define QM_TESTS_KERNELFORMS_H

#include "audio/AudioKernels.h"
#include <common/CpuFeatures.h>

#include <algorithm>
#include <vector>

template <class Fn>
std::vector<qm::KernelForm<Fn>> FormsThisMachineRuns(qm::KernelForm<Fn> qm::AudioKernelTable::*kernel)
{
    std::vector<qm::KernelForm<Fn>> forms;
    for (const qm::CpuLevel& level : qm::kCpuLevels) {
        if (!qm::CpuRuns(level))
            continue;
        const qm::KernelForm<Fn> form = qm::AudioKernelsFor(level.flags).*kernel;
        if (std::none_of(forms.begin(), forms.end(), [&](const qm::KernelForm<Fn>& f) { return f.run == form.run; }))
            forms.push_back(form);
    }
    return forms;
}

#endif // QM_TESTS_KERNELFORMS_H
