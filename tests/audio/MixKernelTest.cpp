/*
 * Mixes 16-bit samples into a destination in place and requires the fast routine to give exactly
 * what the plain reference gives. Hand-computed sums pin the reference first, so agreement with it
 * means something. The edge pairs are also checked against the clamped sum itself.
 */
#include "audio/MixKernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

// Needs src at least as long as dst and offset no larger than dst.size(), or the unsigned count
// wraps. Whole vectors are compared, so a write before the offset shows too.
void ExpectFastEqualsReference(const Samples& dst, const Samples& src, std::size_t offset)
{
    Samples fast = dst;
    Samples reference = dst;
    const std::size_t count = dst.size() - offset;
    qm::MixSaturating(fast.data() + offset, src.data() + offset, count);
    qm::MixSaturatingReference(reference.data() + offset, src.data() + offset, count);
    EXPECT_EQ(fast, reference) << "offset " << offset << ", count " << count;
}

TEST(MixKernel, ReferenceAddsAndClampsEachSample)
{
    Samples dst{30000, -30000, 100, 32767, -32768, 2767};
    const Samples src{30000, -30000, -50, 1, -1, -30000};
    qm::MixSaturatingReference(dst.data(), src.data(), dst.size());
    EXPECT_EQ(dst, (Samples{32767, -32768, 50, 32767, -32768, -27233}));
}

TEST(MixKernel, FastEqualsReferenceOnRandomData)
{
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> any(std::numeric_limits<std::int16_t>::min(),
                                           std::numeric_limits<std::int16_t>::max());
    for (std::size_t size : {0u, 1u, 7u, 8u, 9u, 31u, 4096u, 4103u}) {
        Samples dst(size), src(size);
        for (std::size_t i = 0; i < size; ++i) {
            dst[i] = static_cast<std::int16_t>(any(rng));
            src[i] = static_cast<std::int16_t>(any(rng));
        }
        // Odd offsets move the data 2 or 6 bytes off the vector's start; offset 1 of size 1 mixes
        // nothing.
        for (std::size_t offset : {0u, 1u, 3u})
            if (offset <= size)
                ExpectFastEqualsReference(dst, src, offset);
    }
}

TEST(MixKernel, FastEqualsReferenceOnTheSaturationEdges)
{
    // 16384 + 16383 just fits at 32767, while 16384 + 16384 must clamp.
    const std::int16_t edges[] = {-32768, -32767, -16384, -1, 0, 1, 16383, 16384, 32766, 32767};
    Samples dst, src;
    for (std::int16_t a : edges)
        for (std::int16_t b : edges) {
            dst.push_back(a);
            src.push_back(b);
        }
    ExpectFastEqualsReference(dst, src, 0);
    Samples fast = dst;
    qm::MixSaturating(fast.data(), src.data(), fast.size());
    for (std::size_t i = 0; i < fast.size(); ++i) {
        // dst still holds the unmixed values, and the int sum cannot wrap.
        const int sum = dst[i] + src[i];
        EXPECT_EQ(fast[i], sum > 32767 ? 32767 : (sum < -32768 ? -32768 : sum)) << dst[i] << " + " << src[i];
    }
}

} // namespace
