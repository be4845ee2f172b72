// Each of the converter's vector kernels this machine runs against the plain
// reference, on random taps and samples, with exact and interpolated phases,
// one or two planes, frame counts that do and do not fill the kernels'
// groups of four, steps that keep four frames within one vector of samples
// and steps that do not, and sums beyond 16 bits that must clamp.
#include "audio/ResampleKernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using qm::FilterRun;

void ExpectMatchesTheReference(qm::FilterFramesFn frames, const char* name)
{
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    constexpr std::int64_t kOutRate = 147;
    for (std::int64_t count : {std::int64_t {700}, std::int64_t {3}}) {
        for (std::int64_t wholeStep : {1, 7}) {
            for (std::int32_t rowLength : {16, 32, 144, 272}) {
                for (bool exact : {true, false}) {
                    for (float spread : {0.002f, 0.05f}) { // sums within range, and far beyond it
                        const std::int32_t phases = exact ? static_cast<std::int32_t>(kOutRate) : 64;
                        std::uniform_real_distribution<float> tap(-spread, spread);
                        std::vector<float> rows(static_cast<std::size_t>((phases + 1) * rowLength));
                        for (float& t : rows)
                            t = tap(rng);
                        std::vector<float> left(static_cast<std::size_t>((wholeStep + 1) * count + rowLength + 3));
                        std::vector<float> right(left.size());
                        for (std::size_t i = 0; i < left.size(); ++i) {
                            left[i] = static_cast<float>(sample(rng));
                            right[i] = static_cast<float>(sample(rng));
                        }
                        for (std::int32_t planes : {1, 2}) {
                            const FilterRun run {{left.data(), right.data()},
                                                 planes,
                                                 2,
                                                 rows.data(),
                                                 rowLength,
                                                 exact,
                                                 phases,
                                                 kOutRate,
                                                 wholeStep,
                                                 13};
                            std::vector<std::int16_t> fast(2 * count), ref(2 * count);
                            std::int64_t fastOffset = 3, fastFrac = 100, refOffset = 3, refFrac = 100;
                            frames(run, fastOffset, fastFrac, fast.data(), count);
                            qm::FilterFramesReference(run, refOffset, refFrac, ref.data(), count);
                            const auto what = std::string(name) + ", " + std::to_string(count) + " frames, step " +
                                std::to_string(wholeStep) + ", " + std::to_string(rowLength) + " taps, " +
                                (exact ? "exact" : "interpolated") + ", " + std::to_string(planes) + " planes";
                            EXPECT_EQ(fastOffset, refOffset) << what;
                            EXPECT_EQ(fastFrac, refFrac) << what;
                            // Sums in another order may round the other way, by
                            // one step at most.
                            int differ = 0;
                            for (std::size_t i = 0; i < fast.size(); ++i) {
                                ASSERT_LE(std::abs(fast[i] - ref[i]), 1) << what << ", sample " << i;
                                differ += fast[i] != ref[i];
                            }
                            if (count > 100) {
                                EXPECT_LT(differ, static_cast<int>(fast.size()) / 20) << what;
                            }
                            if (planes == 1) {
                                for (std::int64_t k = 0; k < count; ++k)
                                    ASSERT_EQ(fast[2 * k], fast[2 * k + 1]) << what;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(ResampleKernel, VectorFormMatchesTheReference)
{
    ExpectMatchesTheReference(&qm::FilterFrames, qm::FilterKernelName());
}

TEST(ResampleKernel, EveryFormThisMachineRunsMatchesTheReference)
{
    qm::FilterKernel kernels[qm::kMaxFilterKernels];
    const std::int32_t n = qm::FilterKernels(kernels);
    ASSERT_GE(n, 1);
    EXPECT_STREQ(kernels[0].name, qm::FilterKernelName());
    EXPECT_STREQ(kernels[n - 1].name, "reference");
    for (std::int32_t i = 0; i + 1 < n; ++i)
        ExpectMatchesTheReference(kernels[i].frames, kernels[i].name);
}

TEST(ResampleKernel, NamesTheFormInUse)
{
    const std::string name = qm::FilterKernelName();
    EXPECT_TRUE(name == "avx512" || name == "avx2" || name == "sse2" || name == "neon" || name == "reference") << name;
}

} // namespace
