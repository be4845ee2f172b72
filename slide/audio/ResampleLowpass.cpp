#include "audio/ResampleLowpass.h"

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The kernel is the sum over j = 1 .. kTerms of c_j * (cos(2 pi j t / kSpan)
// - (-1)^j) for |t| <= kSpan / 2: each term is 0 at the ends, so the
// kernel is continuous there. 48 terms reach a little past the stopband
// edge (48 / 73.5 = 0.65 cycles per period), which is as much freedom as
// the design can use.
constexpr int kTerms = 48;

// The masks, as weights: the design spreads its error evenly over both
// bands in proportion to them. With the zeros below it ends a little above
// them: 0.0097 (0.084 dB) in the passband and 91.2 dB down in the stopband,
// against 0.1 dB and 90 dB required.
constexpr double kPassbandError = 0.0092;
constexpr double kStopbandError = 2.5e-5;  // -92 dB

// Frequencies the error is measured at: the passband, and the stopband up
// to kGridTop (the kernel's spectrum falls steadily beyond), denser near
// its edge where the error is largest.
constexpr int kPassbandPoints = 200;
constexpr int kStopbandPoints = 800;
constexpr int kGridPoints = kPassbandPoints + kStopbandPoints;
// And at whole cycles per period the spectrum is held at 0. A row of taps
// of a ratio near 1 (a clip slowed or sped up slightly) samples the kernel
// at whole periods, or nearly, from some offset, and then sums to the
// spectrum at 0, which is 1, whatever the offset. Otherwise rows scaled to
// sum to 1 differ in gain by the spectrum there, which folds a tone into
// images up to twice the stopband's level (-89.9 dB for 44101 to 44100,
// against -91.2 dB with the zeros, at the cost of 0.8 dB of the stopband
// and 0.006 dB of the passband).
constexpr int kZeros = 3;
constexpr int kAllPoints = kGridPoints + kZeros;
constexpr double kZeroWeight = 1e6;
constexpr double kGridTop = 3.0;
constexpr int kIterations = 8;

inline double Sign(int j) noexcept
{
    return j % 2 == 0 ? 1.0 : -1.0;
}

// The spectrum of term j at f cycles per period, for f >= 0, given
// sine = sin(pi f kSpan) / pi, which all terms share.
double TermSpectrum(int j, double f, double sine) noexcept
{
    constexpr double span = ResampleLowpass::kSpan;
    const double nu = j / span;
    if (f == 0.0)
        return -Sign(j) * span;
    const double d = f * f - nu * nu;
    if (std::abs(d) < 1e-12)
        return span / 2.0;
    return Sign(j) * sine * nu * nu / (f * d);
}

// Solves a * x = b for a symmetric positive definite a (n by n, its lower
// triangle used and overwritten), x in b. False when a is not positive
// definite.
bool SolveCholesky(double* a, double* b, int n) noexcept
{
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            double s = a[i * n + j];
            for (int k = 0; k < j; ++k)
                s -= a[i * n + k] * a[j * n + k];
            if (i == j) {
                if (s <= 0.0)
                    return false;
                a[i * n + i] = std::sqrt(s);
            } else {
                a[i * n + j] = s / a[j * n + j];
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k)
            b[i] -= a[i * n + k] * b[k];
        b[i] /= a[i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int k = i + 1; k < n; ++k)
            b[i] -= a[k * n + i] * b[k];
        b[i] /= a[i * n + i];
    }
    return true;
}

// Lawson's iteration: a weighted least-squares fit whose weights grow
// where the error is largest, which drives it towards the minimax fit.
// Each weight is multiplied by the envelope of the error (a line between
// its neighbouring peaks) rather than by the error itself, which converges
// in a few iterations instead of dozens. The spectrum at 0 is held at
// exactly 1 by solving for c_1 from the others.
class Designer {
public:
    // The coefficients c_1 .. c_kTerms.
    void Run(double* c) noexcept
    {
        SetUpGrid();
        double best = 1e300;
        for (int iteration = 0; iteration < kIterations; ++iteration) {
            double trial[kTerms];
            if (!Fit(trial))
                break;
            const double worst = Reweight(trial);
            if (worst < best) {
                best = worst;
                std::copy_n(trial, kTerms, c);
            }
        }
    }

private:
    void SetUpGrid() noexcept
    {
        for (int g = 0; g < kAllPoints; ++g) {
            if (g >= kGridPoints) {
                frequency_[g] = g - kGridPoints + 1;
                target_[g] = 0.0;
                scale_[g] = 1.0 / kStopbandError;
            } else if (g < kPassbandPoints) {
                frequency_[g] = ResampleLowpass::kPassbandEdge * g / (kPassbandPoints - 1);
                target_[g] = 1.0;
                scale_[g] = 1.0 / kPassbandError;
            } else {
                const double u = static_cast<double>(g - kPassbandPoints) / (kStopbandPoints - 1);
                frequency_[g] = ResampleLowpass::kStopbandEdge + (kGridTop - ResampleLowpass::kStopbandEdge) * u * u;
                target_[g] = 0.0;
                scale_[g] = 1.0 / kStopbandError;
            }
            sine_[g] = std::sin(kPi * frequency_[g] * ResampleLowpass::kSpan) / kPi;
            weight_[g] = g < kGridPoints ? 1.0 : kZeroWeight;
        }
    }

    // The spectra at grid point g of the terms c_2 .. c_kTerms once c_1
    // follows from them (c_1 = 1 / kSpan plus the sum of (-1)^j c_j,
    // j >= 2), and what the 1 / kSpan of c_1 contributes by itself.
    void Row(int g, double* row, double& fixed) const noexcept
    {
        const double first = TermSpectrum(1, frequency_[g], sine_[g]);
        fixed = first / ResampleLowpass::kSpan;
        for (int j = 2; j <= kTerms; ++j)
            row[j - 2] = TermSpectrum(j, frequency_[g], sine_[g]) + Sign(j) * first;
    }

    bool Fit(double* c) noexcept
    {
        constexpr int n = kTerms - 1;
        std::fill_n(normal_, n * n, 0.0);
        double rhs[n] = {};
        for (int g = 0; g < kAllPoints; ++g) {
            double row[n];
            double fixed = 0.0;
            Row(g, row, fixed);
            const double w = weight_[g] * scale_[g] * scale_[g];
            for (int i = 0; i < n; ++i) {
                const double wi = w * row[i];
                rhs[i] += wi * (target_[g] - fixed);
                for (int j = 0; j <= i; ++j)
                    normal_[i * n + j] += wi * row[j];
            }
        }
        if (!SolveCholesky(normal_, rhs, n))
            return false;
        double first = 1.0 / ResampleLowpass::kSpan;
        for (int j = 2; j <= kTerms; ++j)
            first += Sign(j) * rhs[j - 2];
        c[0] = first;
        std::copy_n(rhs, n, c + 1);
        return true;
    }

    // Updates the weights from the error of c; returns the largest
    // weighted error.
    double Reweight(const double* c) noexcept
    {
        double worst = 0.0;
        for (int g = 0; g < kGridPoints; ++g) {
            double h = 0.0;
            for (int j = 1; j <= kTerms; ++j)
                h += c[j - 1] * TermSpectrum(j, frequency_[g], sine_[g]);
            error_[g] = std::abs(h - target_[g]) * scale_[g];
            worst = std::max(worst, error_[g]);
        }
        Envelope(0, kPassbandPoints);
        Envelope(kPassbandPoints, kGridPoints);
        double total = 0.0;
        for (int g = 0; g < kGridPoints; ++g) {
            weight_[g] *= envelope_[g];
            total += weight_[g];
        }
        for (int g = 0; g < kGridPoints; ++g)
            weight_[g] *= kGridPoints / total;
        return worst;
    }

    // envelope_ over [from, to): the error's local peaks joined by lines.
    void Envelope(int from, int to) noexcept
    {
        int previous = -1;
        for (int g = from; g < to; ++g) {
            const bool peak = (g == from || error_[g] >= error_[g - 1]) && (g + 1 == to || error_[g] >= error_[g + 1]);
            if (!peak)
                continue;
            envelope_[g] = error_[g];
            const int start = previous < 0 ? from : previous + 1;
            for (int k = start; k < g; ++k)
                envelope_[k] = previous < 0 ? error_[g]
                                            : error_[previous] + (error_[g] - error_[previous]) * (k - previous) /
                                                                     static_cast<double>(g - previous);
            previous = g;
        }
        for (int k = previous + 1; k < to; ++k)
            envelope_[k] = error_[previous];
    }

    double frequency_[kAllPoints];
    double sine_[kAllPoints];
    double target_[kAllPoints];
    double scale_[kAllPoints];
    double weight_[kAllPoints];
    double error_[kGridPoints];
    double envelope_[kGridPoints];
    double normal_[(kTerms - 1) * (kTerms - 1)];
};

} // namespace

ResampleLowpass::ResampleLowpass() noexcept
{
    // About 70 KB: static, not on the stack of whichever thread opens the
    // first clip. Only this constructor uses it, and it runs once.
    static Designer designer;
    double c[kTerms] = {};
    designer.Run(c);
    // The terms at each step by the angle-addition recurrence, which stays
    // accurate to rounding over 48 terms.
    for (int i = 0; i <= kSteps; ++i) {
        const double theta = 2.0 * kPi * i / kStepsPerPeriod / kSpan;
        const double cosStep = std::cos(theta);
        const double sinStep = std::sin(theta);
        double cosJ = 1.0, sinJ = 0.0;
        double value = 0.0, slope = 0.0;
        for (int j = 1; j <= kTerms; ++j) {
            const double nextCos = cosJ * cosStep - sinJ * sinStep;
            sinJ = sinJ * cosStep + cosJ * sinStep;
            cosJ = nextCos;
            value += c[j - 1] * (cosJ - Sign(j));
            slope -= c[j - 1] * (2.0 * kPi * j / kSpan) * sinJ;
        }
        value_[i] = value;
        slope_[i] = slope;
    }
}

const ResampleLowpass& ResampleLowpass::Get() noexcept
{
    static const ResampleLowpass lowpass;
    return lowpass;
}

double ResampleLowpass::operator()(double t) const noexcept
{
    const double x = std::abs(t) * kStepsPerPeriod;
    const auto i = static_cast<int>(x);
    if (i >= kSteps)
        return 0.0;
    const double r = x - i;
    const double s = 1.0 - r;
    constexpr double step = 1.0 / kStepsPerPeriod;
    return value_[i] * (1.0 + 2.0 * r) * s * s + slope_[i] * step * r * s * s + value_[i + 1] * r * r * (3.0 - 2.0 * r) -
           slope_[i + 1] * step * r * r * s;
}

} // namespace qm
