// Runs every form of every audio and composition kernel that this machine
// runs against the kernel's plain reference, on random and edge inputs,
// and says for each whether it gave the reference's bytes. With --bench it also times each
// form against the reference. Exits 1 when a form failed.
//   check_kernels [--bench] [--seed N]
#include "CheckHarness.h"

#include <common/CpuFeatures.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    bool bench = false;
    std::uint32_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bench") == 0) {
            bench = true;
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: check_kernels [--bench] [--seed N]\n");
            return 2;
        }
    }
    std::printf("processor levels:");
    for (const qm::CpuLevel& level : qm::kCpuLevels) {
        if (qm::CpuRuns(level))
            std::printf(" %s", level.name);
    }
    std::printf("; seed %u\n", seed);
    Checks checks(bench, seed);
    CheckResample(checks);
    CheckUnpack(checks);
    CheckVolume(checks);
    CheckMix(checks);
    CheckCompose(checks);
    if (checks.Failures() != 0) {
        std::printf("%d forms FAILED\n", checks.Failures());
        return 1;
    }
    std::printf("all forms OK\n");
    return 0;
}
