// The title's blend: its SSE2 form against the plain reference byte for
// byte on random planes at opacities from none to full, on lengths that
// leave tails; and the reference's rounding against t / 255 rounded to
// nearest on every sample, alpha and background.
#include "TitleKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using qm::compose::BlendOver;
using qm::compose::BlendOverReference;

TEST(TitleBlendKernel, EqualsTheReferenceByteForByte)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> sample(0, 255);
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(15), std::size_t(16),
                                    std::size_t(17), std::size_t(4099)}) {
        std::vector<std::uint8_t> src(count), alpha(count), under(count + 1, 0xA5);
        for (std::size_t i = 0; i < count; ++i) {
            src[i] = static_cast<std::uint8_t>(sample(random));
            alpha[i] = static_cast<std::uint8_t>(sample(random));
            under[i] = static_cast<std::uint8_t>(sample(random));
        }
        // The extremes at the start: opaque white over black, black over white.
        if (count >= 2) {
            src[0] = 255, alpha[0] = 255, under[0] = 0;
            src[1] = 0, alpha[1] = 255, under[1] = 255;
        }
        for (const int opacity : {0, 1, 77, 128, 255, 256}) {
            std::vector<std::uint8_t> fast = under, reference = under;
            BlendOver(fast.data(), src.data(), alpha.data(), count, opacity);
            BlendOverReference(reference.data(), src.data(), alpha.data(), count, opacity);
            ASSERT_EQ(fast, reference) << "count " << count << " opacity " << opacity;
            EXPECT_EQ(fast[count], 0xA5) << "wrote past the end, count " << count;
        }
    }
}

TEST(TitleBlendKernel, RoundsToTheNearestShareOf255)
{
    for (int e = 0; e <= 255; ++e)
        for (int s = 0; s <= 255; ++s)
            for (int d = 0; d <= 255; d += 3) {
                std::uint8_t out = static_cast<std::uint8_t>(d);
                const std::uint8_t src = static_cast<std::uint8_t>(s);
                const std::uint8_t alpha = static_cast<std::uint8_t>(e);
                BlendOverReference(&out, &src, &alpha, 1, 256);
                const int expected = static_cast<int>(std::lround((s * e + d * (255 - e)) / 255.0));
                ASSERT_EQ(out, expected) << "src " << s << " alpha " << e << " under " << d;
            }
}

TEST(TitleBlendKernel, OpacityScalesAlphaAndNoneLeavesThePicture)
{
    const std::uint8_t src = 235, alpha = 255;
    for (const auto& [opacity, expected] : {std::pair{0, 16}, std::pair{128, 125}, std::pair{256, 235}}) {
        std::uint8_t out = 16;
        BlendOver(&out, &src, &alpha, 1, opacity);
        EXPECT_EQ(out, expected) << "opacity " << opacity;
    }
}

} // namespace
