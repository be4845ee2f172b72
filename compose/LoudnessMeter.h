// EBU R128 measures of the mix through libebur128: its integrated
// loudness, and the true peak of each block added. Where the library was
// not built with libebur128 (the Windows build), no meter can be made.
#ifndef QM_COMPOSE_LOUDNESSMETER_H
#define QM_COMPOSE_LOUDNESSMETER_H

#include <cstddef>
#include <memory>

namespace qm::compose {

struct MeterState;
struct MeterDelete {
    void operator()(MeterState* meter) const noexcept;
};
using Meter = std::unique_ptr<MeterState, MeterDelete>;

bool MeterAvailable() noexcept;
// A meter of interleaved samples of `channels` at `rate`; null when none
// can be made.
Meter CreateMeter(int channels, long rate) noexcept;
// Adds `frames` sample frames (full scale 1.0) and answers their true peak,
// the largest over the channels (linear), or -1 when the meter fails.
double AddToMeter(MeterState& meter, const double* samples, std::size_t frames) noexcept;
// The integrated loudness of all added, in LUFS; -infinity for silence,
// NaN when the meter fails.
double IntegratedLoudness(MeterState& meter) noexcept;

} // namespace qm::compose

#endif // QM_COMPOSE_LOUDNESSMETER_H
