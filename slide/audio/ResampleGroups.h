// The rows of taps of the AVX2 form's groups of four frames, laid out so
// that every load of taps starts on a 32-byte boundary. A group whose four
// frames start within eight source frames loads its samples once from the
// first frame's start, and each frame reads its row shifted back by its
// distance from the first; rows shifted at run time sit at any alignment,
// half of those loads then cross a cache line, and the loads bound the
// loop. When the groups start on frames whose index in the ratio's cycle
// of phases is a multiple of four, which the cycle allows when the output
// rate (in lowest terms) is, a phase has one place in its group and one
// distance from the group's first frame: its row is stored shifted by
// that distance once, between zeros.
#ifndef QM_AUDIO_RESAMPLEGROUPS_H
#define QM_AUDIO_RESAMPLEGROUPS_H

#include <cstdint>

namespace qm {

// The number k of steps of fracStep, mod outRate, that lead from phase 0 to
// phase 1, so that phase frac is the one k * frac steps on; 0 where the
// ratio has no shifted rows: its output rate is not a multiple of four, or
// some frame lies eight source frames or more past the first of its group
// (wholeStep and fracStep as in FilterRun, in lowest terms).
std::int64_t GroupOrder(std::int64_t outRate, std::int64_t wholeStep, std::int64_t fracStep) noexcept;

// Fills `grouped` (outRate rows of rowLength + kGroupPad taps) from the
// rows of exact phases, each shifted by its frame's distance from the first
// of its group; groupOrder from GroupOrder, not 0.
void FillGroupRows(const float* rows, std::int32_t rowLength, std::int64_t outRate, std::int64_t wholeStep,
                   std::int64_t fracStep, std::int64_t groupOrder, float* grouped) noexcept;

} // namespace qm

#endif // QM_AUDIO_RESAMPLEGROUPS_H
