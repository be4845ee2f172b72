// The filter's tables as a whole: every phase of a table interleaved is the
// kernel sampled finely, whose spectrum must be flat within 0.1 dB to 0.9
// of the lower Nyquist frequency and at least 90 dB down from that
// frequency on, for the short design (48000 to 44100, and a stretch whose
// phases are interpolated) and the flat one (44100 to 48000); and the two
// kernels read from tables against what they tabulate.
#include "audio/ResampleFilter.h"
#include "audio/ResampleKaiser.h"
#include "audio/ResampleLowpass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Response {
    double passbandDb;  // largest deviation from 0 dB
    double stopbandDb;  // highest level
};

// The table's rows interleaved by their offsets, its spectrum at f cycles
// per source frame measured against its value at 0, over the passband and
// the stopband up to `top`. Of many rows every few are enough: still the
// kernel sampled far more finely than the spectrum measured needs.
Response Measure(const qm::ResampleFilter& filter, double ratio, double top)
{
    const std::int32_t rows = filter.Phases();
    // A stride that divides the phases keeps the samples evenly spaced.
    std::int32_t stride = std::max(1, rows * filter.RowLength() / 12000);
    while (rows % stride != 0)
        --stride;
    std::vector<double> time, tap;
    for (std::int32_t p = 0; p < rows; p += stride) {
        for (std::int32_t m = 0; m < filter.RowLength(); ++m) {
            time.push_back(m - filter.HalfLength() + 1 - static_cast<double>(p) / rows);
            tap.push_back(filter.Row(p)[m]);
        }
    }
    const auto spectrum = [&](double f) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < tap.size(); ++i) {
            re += tap[i] * std::cos(2.0 * kPi * f * time[i]);
            im += tap[i] * std::sin(2.0 * kPi * f * time[i]);
        }
        return std::hypot(re, im);
    };
    const double dc = spectrum(0.0);
    Response r{0.0, -400.0};
    const double passEdge = 0.45 * ratio, stopEdge = 0.5 * ratio;
    for (double f = 0.0; f <= passEdge; f += passEdge / 200)
        r.passbandDb = std::max(r.passbandDb, std::abs(20.0 * std::log10(spectrum(f) / dc)));
    for (double f = stopEdge; f <= top; f += 0.0011)
        r.stopbandDb = std::max(r.stopbandDb, 20.0 * std::log10(spectrum(f) / dc));
    return r;
}

TEST(ResampleFilter, TablesMeetTheMasks)
{
    struct Case {
        std::int32_t in, out;  // in lowest terms
        std::int32_t taps;
        bool exact;
    };
    const Case cases[] = {
        {160, 147, 80, true},        // 48000 -> 44100: the short design
        {147, 160, 128, true},       // 44100 -> 48000: the flat one
        {44101, 44100, 80, false},   // a stretch: the short design, interpolated phases
    };
    for (const Case& c : cases) {
        const auto filter = qm::ResampleFilter::Create(c.in, c.out);
        ASSERT_NE(filter, nullptr);
        const std::string what = std::to_string(c.in) + " -> " + std::to_string(c.out);
        EXPECT_EQ(filter->RowLength(), c.taps) << what;
        EXPECT_EQ(filter->ExactPhases(), c.exact) << what;
        const double ratio = std::min(1.0, static_cast<double>(c.out) / c.in);
        const Response r = Measure(*filter, ratio, 1.6);
        EXPECT_LE(r.passbandDb, 0.1) << what;
        EXPECT_LE(r.stopbandDb, -90.0) << what;
        std::printf("%s: %d taps, passband within %.4f dB, stopband %.1f dB\n", what.c_str(), filter->RowLength(),
                    r.passbandDb, r.stopbandDb);
    }
}

// The kernel alone: a row that falls on a source frame sums to 1 before
// any scaling, whatever the offset, since the design holds the spectrum at
// whole cycles per period at 0.
TEST(ResampleLowpass, RowsSumToOneWhateverTheOffset)
{
    const qm::ResampleLowpass& h = qm::ResampleLowpass::Get();
    for (double offset : {0.0, 0.1, 0.25, 0.5, 0.77}) {
        double sum = 0.0;
        for (int m = -40; m <= 40; ++m)
            sum += h(m - offset);
        EXPECT_NEAR(sum, 1.0, 1e-6) << offset;
    }
    EXPECT_EQ(h(qm::ResampleLowpass::kSpan / 2 + 0.01), 0.0);
    EXPECT_EQ(h(-qm::ResampleLowpass::kSpan / 2 - 0.01), 0.0);
}

// The flat kernel of upsampling, read from its table, against the same
// kernel computed directly, across its whole reach and past its ends.
TEST(KaiserUpsamplingLowpass, TableMatchesTheDirectKernel)
{
    const qm::KaiserLowpass direct(1.0);
    const qm::KaiserUpsamplingLowpass& table = qm::KaiserUpsamplingLowpass::Get();
    ASSERT_EQ(table.HalfLength(), direct.HalfLength());
    double worst = 0.0;
    for (double t = -table.HalfLength(); t <= table.HalfLength(); t += 0.0137)
        worst = std::max(worst, std::abs(table(t) - direct(t)));
    EXPECT_LT(worst, 1e-6 * direct(0.0));
    EXPECT_EQ(table(table.HalfLength()), 0.0);
}

} // namespace
