#include "audio/ResampleGroups.h"

#include "audio/ResampleKernel.h"

#include <algorithm>

namespace qm {
namespace {

constexpr std::int64_t kGroup = 4;

// How many source frames the frame of phase frac lies past the first of its
// group.
std::int64_t DistanceFromFirst(std::int64_t frac, std::int64_t outRate, std::int64_t wholeStep, std::int64_t fracStep,
                               std::int64_t groupOrder) noexcept
{
    const std::int64_t place = frac * groupOrder % outRate % kGroup;
    const std::int64_t first = ((frac - place * fracStep) % outRate + outRate) % outRate;
    return place * wholeStep + (first + place * fracStep - frac) / outRate;
}

} // namespace

std::int64_t GroupOrder(std::int64_t outRate, std::int64_t wholeStep, std::int64_t fracStep) noexcept
{
    if (outRate % kGroup != 0)
        return 0;
    std::int64_t order = 0;
    for (std::int64_t k = 1; k < outRate && order == 0; ++k) {
        if (k * fracStep % outRate == 1)
            order = k;
    }
    for (std::int64_t frac = 0; frac < outRate && order != 0; ++frac) {
        if (DistanceFromFirst(frac, outRate, wholeStep, fracStep, order) >= kGroupPad)
            order = 0;
    }
    return order;
}

void FillGroupRows(const float* rows, std::int32_t rowLength, std::int64_t outRate, std::int64_t wholeStep,
                   std::int64_t fracStep, std::int64_t groupOrder, float* grouped) noexcept
{
    const std::int64_t length = rowLength + kGroupPad;
    for (std::int64_t frac = 0; frac < outRate; ++frac) {
        const std::int64_t shift = DistanceFromFirst(frac, outRate, wholeStep, fracStep, groupOrder);
        float* row = grouped + frac * length;
        std::fill(row, row + length, 0.0f);
        std::copy(rows + frac * rowLength, rows + (frac + 1) * rowLength, row + shift);
    }
}

} // namespace qm
