// The rows of taps of the AVX2 form's groups of four frames, laid out so
// that every load of taps starts on a 32-byte boundary. A group whose four
// frames start within eight source frames loads its samples once from the
// first frame's start, and each frame reads its row shifted back by its
// distance from the first; rows shifted at run time sit at any alignment,
// half of those loads then cross a cache line, and the loads bound the
// loop. When the groups start on output frames whose index is a multiple
// of four, a frame's place in its group and its phase give its distance
// from the first: its row is stored shifted by that distance once, between
// zeros, for each place the phase takes. Where the output rate (in lowest
// terms) is a multiple of four, a phase takes one place; otherwise all
// four.
#ifndef QM_AUDIO_RESAMPLEGROUPS_H
#define QM_AUDIO_RESAMPLEGROUPS_H

#include <cstdint>

namespace qm {

// Rows per phase (1 or 4) of the table for outRate phases (wholeStep and
// fracStep as in FilterRun, in lowest terms); 0 where some frame lies eight
// source frames or more past the first of its group, so that no group of
// four shares its loads.
std::int32_t GroupRowsPerPhase(std::int64_t outRate, std::int64_t wholeStep, std::int64_t fracStep) noexcept;

// Fills `grouped` (outRate * perPhase rows of rowLength + kGroupPad taps,
// row frac * perPhase + place, or row frac where perPhase is 1) from the
// rows of exact phases; perPhase from GroupRowsPerPhase, not 0.
void FillGroupRows(const float* rows, std::int32_t rowLength, std::int64_t outRate, std::int64_t wholeStep,
                   std::int64_t fracStep, std::int32_t perPhase, float* grouped) noexcept;

} // namespace qm

#endif // QM_AUDIO_RESAMPLEGROUPS_H
