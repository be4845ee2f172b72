#include "audio/ResampleKaiser.h"

#include "audio/ResampleKernel.h"

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPassbandEdge = 0.9;
constexpr double kStopbandDb = 92.0;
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

} // namespace

// Kaiser's estimates relate the attenuation, the window shape and the
// length that keep the ripple below it over the transition band. The length
// is the one kStopbandDb needs, rounded up to whole blocks of taps; the
// shape is the one that length affords.
KaiserLowpass::KaiserLowpass(double ratio) noexcept
{
    const double nyquist = 0.5 * ratio;
    const double width = nyquist * (1.0 - kPassbandEdge);
    const double length = (kStopbandDb - 7.95) / (14.36 * width);
    const auto blocks = static_cast<std::int32_t>(std::ceil(length / kTapBlock));
    const double attenuation = std::min(kMaxAttenuationDb, 7.95 + 14.36 * width * blocks * kTapBlock);
    cutoff_ = nyquist - width / 2.0;
    beta_ = 0.1102 * (attenuation - 8.7);
    i0Beta_ = BesselI0(beta_);
    halfLength_ = blocks * kTapBlock / 2;
}

double KaiserLowpass::operator()(double t) const noexcept
{
    const double u = t / halfLength_;
    if (u * u >= 1.0)
        return 0.0;
    const double window = BesselI0(beta_ * std::sqrt(1.0 - u * u)) / i0Beta_;
    const double x = 2.0 * cutoff_ * t;
    const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    return sinc * window;
}

KaiserUpsamplingLowpass::KaiserUpsamplingLowpass() noexcept
{
    const KaiserLowpass kernel(1.0);
    halfLength_ = kernel.HalfLength();
    for (int i = 0; i < static_cast<int>(sizeof value_ / sizeof value_[0]); ++i)
        value_[i] = kernel(static_cast<double>(i - 1) / kStepsPerFrame);
}

const KaiserUpsamplingLowpass& KaiserUpsamplingLowpass::Get() noexcept
{
    static const KaiserUpsamplingLowpass lowpass;
    return lowpass;
}

// Lagrange's cubic through the four steps around t: its error, about
// (step)^4 / 24 times the fourth derivative, is some 130 dB under the
// kernel's peak at 64 steps per frame (next to the ends, where the kernel
// drops from about 1e-6 to 0, some 120 dB).
double KaiserUpsamplingLowpass::operator()(double t) const noexcept
{
    const double x = std::abs(t) * kStepsPerFrame;
    const auto i = std::min(static_cast<int>(x), kMaxHalfLength * kStepsPerFrame);
    const double r = x - i;
    const double* v = value_ + i;  // v[0] is step i - 1
    return -r * (r - 1.0) * (r - 2.0) / 6.0 * v[0] + (r + 1.0) * (r - 1.0) * (r - 2.0) / 2.0 * v[1] -
           (r + 1.0) * r * (r - 2.0) / 2.0 * v[2] + (r + 1.0) * r * (r - 1.0) / 6.0 * v[3];
}

} // namespace qm
