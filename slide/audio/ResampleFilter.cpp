#include "audio/ResampleFilter.h"

#include "audio/ResampleGroups.h"
#include "audio/ResampleKaiser.h"
#include "audio/ResampleKernel.h"
#include "audio/ResampleLowpass.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace qm {
namespace {

// Taps per row: the kernel's span in source frames, rounded up to whole
// blocks. The span is kSpan periods of the lower rate, stretched by the
// ratio when downsampling. The tolerance keeps a span that is a whole
// number of blocks, 80 taps for 48000 to 44100, from rounding up a block
// for the last bit of a double.
std::int32_t RowLengthFor(double ratio) noexcept
{
    const double span = ResampleLowpass::kSpan / ratio;
    return kTapBlock * static_cast<std::int32_t>(std::ceil(span / kTapBlock - 1e-9));
}

// One row: the taps for an output frame that falls `offset` (0 to 1) past a
// whole source frame, kernel(stretch * t) at t source frames from it,
// scaled so that they sum to 1.
template <class Kernel>
void FillRow(const Kernel& kernel, double stretch, double offset, float* row, std::int32_t rowLength) noexcept
{
    const std::int32_t halfLength = rowLength / 2;
    double total = 0.0;
    for (std::int32_t m = 0; m < rowLength; ++m) {
        const double t = static_cast<double>(m - halfLength + 1) - offset;
        const double tap = kernel(stretch * t);
        row[m] = static_cast<float>(tap);
        total += tap;
    }
    const auto scale = static_cast<float>(1.0 / total);
    for (std::int32_t m = 0; m < rowLength; ++m)
        row[m] *= scale;
}

} // namespace

std::unique_ptr<ResampleFilter> ResampleFilter::Create(std::int32_t inRate, std::int32_t outRate) noexcept
{
    if (inRate <= 0 || outRate <= 0)
        return nullptr;
    std::unique_ptr<ResampleFilter> filter(new (std::nothrow) ResampleFilter());
    if (filter == nullptr)
        return nullptr;
    const double ratio = std::min(1.0, static_cast<double>(outRate) / inRate);
    const bool upsampling = inRate < outRate;
    const bool flat = (outRate <= kMaxFlatPhases && outRate > 1) || upsampling;
    const KaiserLowpass kaiser(ratio);
    const std::int32_t rowLength = flat ? 2 * kaiser.HalfLength() : RowLengthFor(ratio);
    const bool exact = std::int64_t{outRate} * rowLength <= kMaxTableTaps;
    std::int32_t phases = outRate;
    if (!exact) {
        phases = kMaxInterpolatedPhases;
        while (phases > 1 && std::int64_t{phases + 1} * rowLength > kMaxTableTaps)
            phases /= 2;
    }
    const std::int32_t rows = exact ? phases : phases + 1;
    // The rows for groups take at most as much memory as the table may.
    std::int32_t perPhase = exact ? qm::GroupRowsPerPhase(outRate, inRate / outRate, inRate % outRate) : 0;
    const std::int64_t groupTaps = std::int64_t{outRate} * perPhase * (rowLength + kGroupPad);
    if (groupTaps > kMaxTableTaps)
        perPhase = 0;
    constexpr std::size_t kAlign = 64 / sizeof(float);
    filter->storage_.reset(new (std::nothrow)
                               float[static_cast<std::size_t>(std::int64_t{rows} * rowLength + (perPhase != 0 ? groupTaps : 0)) + kAlign]);
    if (filter->storage_ == nullptr)
        return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(filter->storage_.get());
    filter->taps_ = filter->storage_.get() + (64 - address % 64) % 64 / sizeof(float);
    filter->halfLength_ = rowLength / 2;
    filter->rowLength_ = rowLength;
    filter->phases_ = phases;
    filter->exact_ = exact;
    for (std::int32_t p = 0; p < rows; ++p) {
        float* row = filter->taps_ + std::int64_t{p} * rowLength;
        const double offset = static_cast<double>(p) / phases;
        if (upsampling)
            FillRow(KaiserUpsamplingLowpass::Get(), 1.0, offset, row, rowLength);
        else if (flat)
            FillRow(kaiser, 1.0, offset, row, rowLength);
        else
            FillRow(ResampleLowpass::Get(), ratio, offset, row, rowLength);
    }
    if (perPhase != 0) {
        filter->groupRows_ = filter->taps_ + std::int64_t{rows} * rowLength;
        filter->groupRowsPerPhase_ = perPhase;
        FillGroupRows(filter->taps_, rowLength, outRate, inRate / outRate, inRate % outRate, perPhase,
                      filter->groupRows_);
    }
    return filter;
}

} // namespace qm
