// Every form of one kernel that this machine runs, best first: the form
// each level of common/CpuFeatures.h this machine runs gives the kernel,
// each form once. The reference is always the last.
#ifndef QM_TESTS_KERNELFORMS_H
#define QM_TESTS_KERNELFORMS_H

#include "audio/AudioKernels.h"

#include <common/CpuFeatures.h>

#include <algorithm>
#include <vector>

// The same of a kernel of any table, tableFor giving the table of a level's
// flags.
template <class Table, class Fn>
std::vector<qm::KernelForm<Fn>> FormsThisMachineRuns(qm::KernelForm<Fn> Table::*kernel,
                                                     Table (*tableFor)(std::uint32_t) noexcept)
{
    std::vector<qm::KernelForm<Fn>> forms;
    for (const qm::CpuLevel& level : qm::kCpuLevels) {
        if (!qm::CpuRuns(level))
            continue;
        const qm::KernelForm<Fn> form = tableFor(level.flags).*kernel;
        if (std::none_of(forms.begin(), forms.end(), [&](const qm::KernelForm<Fn>& f) { return f.run == form.run; }))
            forms.push_back(form);
    }
    return forms;
}

template <class Fn>
std::vector<qm::KernelForm<Fn>> FormsThisMachineRuns(qm::KernelForm<Fn> qm::AudioKernelTable::*kernel)
{
    return FormsThisMachineRuns(kernel, &qm::AudioKernelsFor);
}

#endif // QM_TESTS_KERNELFORMS_H
