// The ratio of two positive counts as two int32 rates for the sample
// converter, whose positions are int64 products of them.
#ifndef QM_AUDIO_RATERATIO_H
#define QM_AUDIO_RATERATIO_H

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

namespace qm {

struct RateRatio {
    std::int64_t in;
    std::int64_t out;
};

// num / den in lowest terms when both terms then fit an int32; otherwise
// the nearest fraction whose terms do (the last convergent of its continued
// fraction that fits, or the semiconvergent past it when that is nearer).
// Both counts positive; the result's in is 0 when num / den is below
// 1 / 2^32, its out 0 when num / den is above 2^32.
inline RateRatio NearestInt32Ratio(std::int64_t num, std::int64_t den) noexcept
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::int64_t d = std::gcd(num, den);
    num /= d;
    den /= d;
    if (num <= kMax && den <= kMax)
        return {num, den};
    // Convergents h/k: (before, last), starting from 0/1 and 1/0.
    std::int64_t h0 = 0, k0 = 1, h1 = 1, k1 = 0;
    while (den != 0) {
        const std::int64_t a = num / den;
        const std::int64_t fitsH = h1 == 0 ? a : (kMax - h0) / h1;
        const std::int64_t fitsK = k1 == 0 ? a : (kMax - k0) / k1;
        const std::int64_t t = std::min({a, fitsH, fitsK});
        if (t < a) {
            // A semiconvergent with t > a / 2 lies nearer than the last
            // convergent.
            if (2 * t > a)
                return {h0 + t * h1, k0 + t * k1};
            return {h1, k1};
        }
        const std::int64_t h2 = h0 + a * h1;
        const std::int64_t k2 = k0 + a * k1;
        h0 = h1;
        k0 = k1;
        h1 = h2;
        k1 = k2;
        const std::int64_t rest = num % den;
        num = den;
        den = rest;
    }
    return {h1, k1};
}

} // namespace qm

#endif // QM_AUDIO_RATERATIO_H
