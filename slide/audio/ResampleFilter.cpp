#include "audio/ResampleFilter.h"

#include "audio/ResampleKernel.h"
#include "audio/ResampleLowpass.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace qm {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The flat design: a Kaiser-windowed sinc, the passband ripple as small as
// the stopband's, 92 dB.
constexpr double kKaiserPassbandEdge = 0.9;
constexpr double kKaiserStopbandDb = 92.0;
// Beyond this the float taps and sums would not hold it anyway.
constexpr double kMaxAttenuationDb = 120.0;

// The modified Bessel function of the first kind, order 0, by its series.
double BesselI0(double x) noexcept
{
    const double q = x * x / 4.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; term > sum * 1e-17; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

struct KaiserDesign {
    double cutoff;  // cycles per source frame, at the middle of the transition band
    double beta;    // Kaiser window shape
    std::int32_t halfLength;
};

// Kaiser's estimates relate the attenuation, the window shape and the
// length that keep the ripple below it over the transition band, which
// runs from kPassbandEdge of the lower Nyquist frequency to that frequency.
// The length is the one kStopbandDb needs, rounded up to whole blocks of
// taps; the shape is the one that length affords. ratio is the lower rate
// over the source rate.
KaiserDesign KaiserDesignFor(double ratio) noexcept
{
    const double nyquist = 0.5 * ratio;
    const double width = nyquist * (1.0 - kKaiserPassbandEdge);
    const double length = (kKaiserStopbandDb - 7.95) / (14.36 * width);
    const auto blocks = static_cast<std::int32_t>(std::ceil(length / kTapBlock));
    const double attenuation = std::min(kMaxAttenuationDb, 7.95 + 14.36 * width * blocks * kTapBlock);
    KaiserDesign d{};
    d.cutoff = nyquist - width / 2.0;
    d.beta = 0.1102 * (attenuation - 8.7);
    d.halfLength = blocks * kTapBlock / 2;
    return d;
}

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

// One row of the short design: the taps for an output frame that falls `offset` (0 to 1) past
// a whole source frame, scaled so that they sum to 1. ratio is the lower
// rate over the source rate.
void FillRow(double ratio, double offset, float* row, std::int32_t rowLength) noexcept
{
    const ResampleLowpass& lowpass = ResampleLowpass::Get();
    const std::int32_t halfLength = rowLength / 2;
    double total = 0.0;
    for (std::int32_t m = 0; m < rowLength; ++m) {
        const double t = static_cast<double>(m - halfLength + 1) - offset;
        const double tap = lowpass(ratio * t);
        row[m] = static_cast<float>(tap);
        total += tap;
    }
    const auto scale = static_cast<float>(1.0 / total);
    for (std::int32_t m = 0; m < rowLength; ++m)
        row[m] *= scale;
}

// One row of the flat design: the taps for an output frame that falls `offset` (0 to 1) past
// a whole source frame, scaled so that they sum to 1.
void FillKaiserRow(const KaiserDesign& d, double offset, float* row, std::int32_t rowLength) noexcept
{
    const double i0Beta = BesselI0(d.beta);
    double total = 0.0;
    for (std::int32_t m = 0; m < rowLength; ++m) {
        const double t = static_cast<double>(m - d.halfLength + 1) - offset;
        const double u = t / d.halfLength;
        const double window = u * u < 1.0 ? BesselI0(d.beta * std::sqrt(1.0 - u * u)) / i0Beta : 0.0;
        const double x = 2.0 * d.cutoff * t;
        const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        row[m] = static_cast<float>(sinc * window);
        total += sinc * window;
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
    const bool flat = outRate <= kMaxFlatPhases || inRate < outRate;
    const KaiserDesign kaiser = KaiserDesignFor(ratio);
    const std::int32_t rowLength = flat ? 2 * kaiser.halfLength : RowLengthFor(ratio);
    const bool exact = std::int64_t{outRate} * rowLength <= kMaxTableTaps;
    std::int32_t phases = outRate;
    if (!exact) {
        phases = kMaxInterpolatedPhases;
        while (phases > 1 && std::int64_t{phases + 1} * rowLength > kMaxTableTaps)
            phases /= 2;
    }
    const std::int32_t rows = exact ? phases : phases + 1;
    constexpr std::size_t kAlign = 64 / sizeof(float);
    filter->storage_.reset(new (std::nothrow) float[static_cast<std::size_t>(rows) * rowLength + kAlign]);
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
        if (flat)
            FillKaiserRow(kaiser, static_cast<double>(p) / phases, row, rowLength);
        else
            FillRow(ratio, static_cast<double>(p) / phases, row, rowLength);
    }
    return filter;
}

} // namespace qm
