#include "audio/ResampleGroups.h"

#include "audio/ResampleKernel.h"

#include <algorithm>

namespace qm {
namespace {

constexpr std::int64_t kGroup = 4;

// How many source frames the frame of phase frac at `place` in its group
// lies past the first of the group.
std::int64_t DistanceFromFirst(std::int64_t frac, std::int64_t place, std::int64_t outRate, std::int64_t wholeStep,
                               std::int64_t fracStep) noexcept
{
    const std::int64_t first = ((frac - place * fracStep) % outRate + outRate) % outRate;
    return place * wholeStep + (first + place * fracStep - frac) / outRate;
}

// The place of phase frac where a phase takes one: output frame K has
// phase K * fracStep mod outRate, so K mod outRate is frac times the
// inverse of fracStep, and K mod 4 follows from it.
std::int64_t PlaceOf(std::int64_t frac, std::int64_t outRate, std::int64_t inverse) noexcept
{
    return frac * inverse % outRate % kGroup;
}

std::int64_t InverseOf(std::int64_t fracStep, std::int64_t outRate) noexcept
{
    for (std::int64_t k = 1; k < outRate; ++k) {
        if (k * fracStep % outRate == 1)
            return k;
    }
    return 1;  // outRate 1: every phase is 0
}

} // namespace

std::int32_t GroupRowsPerPhase(std::int64_t outRate, std::int64_t wholeStep, std::int64_t fracStep) noexcept
{
    for (std::int64_t frac = 0; frac < outRate; ++frac) {
        for (std::int64_t place = 0; place < kGroup; ++place) {
            if (DistanceFromFirst(frac, place, outRate, wholeStep, fracStep) >= kGroupPad)
                return 0;
        }
    }
    return outRate % kGroup == 0 ? 1 : static_cast<std::int32_t>(kGroup);
}

void FillGroupRows(const float* rows, std::int32_t rowLength, std::int64_t outRate, std::int64_t wholeStep,
                   std::int64_t fracStep, std::int32_t perPhase, float* grouped) noexcept
{
    const std::int64_t length = rowLength + kGroupPad;
    const std::int64_t inverse = InverseOf(fracStep, outRate);
    for (std::int64_t frac = 0; frac < outRate; ++frac) {
        for (std::int64_t k = 0; k < perPhase; ++k) {
            const std::int64_t place = perPhase == 1 ? PlaceOf(frac, outRate, inverse) : k;
            float* row = grouped + (frac * perPhase + k) * length;
            std::fill(row, row + length, 0.0f);
            std::copy(rows + frac * rowLength, rows + (frac + 1) * rowLength,
                      row + DistanceFromFirst(frac, place, outRate, wholeStep, fracStep));
        }
    }
}

} // namespace qm
