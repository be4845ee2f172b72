// The converter's vector kernel against the plain reference, on random taps
// and samples, with exact and interpolated phases, one or two planes, and
// sums beyond 16 bits that must clamp.
#include "audio/ResampleKernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using qm::FilterRun;

TEST(ResampleKernel, VectorFormMatchesTheReference)
{
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    constexpr std::int64_t kFrames = 700;
    constexpr std::int64_t kOutRate = 147;
    for (std::int32_t rowLength : {16, 32, 144, 272}) {
        for (bool exact : {true, false}) {
            for (float spread : {0.002f, 0.05f}) {  // sums within range, and far beyond it
                const std::int32_t phases = exact ? static_cast<std::int32_t>(kOutRate) : 64;
                std::uniform_real_distribution<float> tap(-spread, spread);
                std::vector<float> rows(static_cast<std::size_t>((phases + 1) * rowLength));
                for (float& t : rows)
                    t = tap(rng);
                std::vector<float> left(static_cast<std::size_t>(2 * kFrames + rowLength));
                std::vector<float> right(left.size());
                for (std::size_t i = 0; i < left.size(); ++i) {
                    left[i] = static_cast<float>(sample(rng));
                    right[i] = static_cast<float>(sample(rng));
                }
                for (std::int32_t planes : {1, 2}) {
                    const FilterRun run{{left.data(), right.data()}, planes, 2, rows.data(), rowLength, exact,
                                        phases, kOutRate, 1, 13};
                    std::vector<std::int16_t> fast(2 * kFrames), ref(2 * kFrames);
                    std::int64_t fastOffset = 3, fastFrac = 100, refOffset = 3, refFrac = 100;
                    qm::FilterFrames(run, fastOffset, fastFrac, fast.data(), kFrames);
                    qm::FilterFramesReference(run, refOffset, refFrac, ref.data(), kFrames);
                    EXPECT_EQ(fastOffset, refOffset);
                    EXPECT_EQ(fastFrac, refFrac);
                    // Sums in another order may round the other way, by one
                    // step at most.
                    int differ = 0;
                    for (std::size_t i = 0; i < fast.size(); ++i) {
                        ASSERT_LE(std::abs(fast[i] - ref[i]), 1) << i;
                        differ += fast[i] != ref[i];
                    }
                    EXPECT_LT(differ, static_cast<int>(fast.size()) / 20)
                        << rowLength << " taps, " << (exact ? "exact" : "interpolated") << ", " << planes << " planes";
                    if (planes == 1) {
                        for (std::int64_t k = 0; k < kFrames; ++k)
                            ASSERT_EQ(fast[2 * k], fast[2 * k + 1]);
                    }
                }
            }
        }
    }
}

TEST(ResampleKernel, NamesTheFormInUse)
{
    const std::string name = qm::FilterKernelName();
    EXPECT_TRUE(name == "avx2" || name == "sse2" || name == "neon" || name == "reference") << name;
}

} // namespace
