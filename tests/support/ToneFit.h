// How close a signal is to a few pure tones: a least-squares fit of sines
// at given frequencies plus a constant. The converter's quality test and
// its benchmark measure with it, so that their figures mean the same.
#ifndef QM_TESTS_SUPPORT_TONEFIT_H
#define QM_TESTS_SUPPORT_TONEFIT_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonefit {

constexpr double kPi = 3.14159265358979323846;

// For each frequency its amplitude and its phase at sample 0, and the RMS
// of what the fit leaves. Fitting every tone present at once keeps a strong
// one from leaking into the estimate of a weak one.
struct Fit {
    std::vector<double> amplitude, phase;
    double residual = 0.0;
};

// The fit of sines at frequencies f (Hz) plus a constant to one channel of
// the interleaved samples s, over sample frames [first, last) at rate.
inline Fit FitTones(const std::vector<std::int16_t>& s, int channels, int channel, double rate,
                    const std::vector<double>& f, std::size_t first, std::size_t last)
{
    const std::size_t k = 2 * f.size() + 1;
    std::vector<std::vector<double>> m(k, std::vector<double>(k + 1, 0.0));
    std::vector<double> basis(k);
    const auto fill = [&](std::size_t n) {
        for (std::size_t i = 0; i < f.size(); ++i) {
            const double w = 2.0 * kPi * f[i] * static_cast<double>(n) / rate;
            basis[2 * i] = std::sin(w);
            basis[2 * i + 1] = std::cos(w);
        }
        basis[k - 1] = 1.0;
    };
    const auto sample = [&](std::size_t n) { return static_cast<double>(s[n * channels + channel]); };
    // The normal equations, solved by Gaussian elimination.
    for (std::size_t n = first; n < last; ++n) {
        fill(n);
        for (std::size_t i = 0; i < k; ++i) {
            for (std::size_t j = 0; j < k; ++j)
                m[i][j] += basis[i] * basis[j];
            m[i][k] += basis[i] * sample(n);
        }
    }
    for (std::size_t i = 0; i < k; ++i) {
        for (std::size_t r = i + 1; r < k; ++r) {
            const double q = m[r][i] / m[i][i];
            for (std::size_t j = i; j <= k; ++j)
                m[r][j] -= q * m[i][j];
        }
    }
    std::vector<double> c(k);
    for (std::size_t i = k; i-- > 0;) {
        double r = m[i][k];
        for (std::size_t j = i + 1; j < k; ++j)
            r -= m[i][j] * c[j];
        c[i] = r / m[i][i];
    }
    Fit fit;
    for (std::size_t i = 0; i < f.size(); ++i) {
        fit.amplitude.push_back(std::hypot(c[2 * i], c[2 * i + 1]));
        fit.phase.push_back(std::atan2(c[2 * i + 1], c[2 * i]));
    }
    double sum = 0.0;
    for (std::size_t n = first; n < last; ++n) {
        fill(n);
        double d = sample(n);
        for (std::size_t i = 0; i < k; ++i)
            d -= c[i] * basis[i];
        sum += d * d;
    }
    fit.residual = std::sqrt(sum / static_cast<double>(last - first));
    return fit;
}

} // namespace tonefit

#endif // QM_TESTS_SUPPORT_TONEFIT_H
