// The vector forms of the dissolve and the fade against their plain
// references, byte for byte: the dissolve on random pictures at every step
// of a 25-frame transition, the fade on every sample value at factors from
// black to unchanged, both on lengths that leave tails; and the scaling's
// row mix at every weight.
#include "BlendKernel.h"
#include "ScaleKernel.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using qm::compose::Dissolve;
using qm::compose::DissolveReference;
using qm::compose::Fade;
using qm::compose::FadeReference;

TEST(DissolveKernel, EqualsTheReferenceByteForByte)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> sample(0, 255);
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(15), std::size_t(16),
                                    std::size_t(17), std::size_t(4099)}) {
        std::vector<std::uint8_t> a(count), b(count);
        for (std::size_t i = 0; i < count; ++i) {
            a[i] = static_cast<std::uint8_t>(sample(random));
            b[i] = static_cast<std::uint8_t>(sample(random));
        }
        // The extremes at the start: 255 against 0 and 255 against 255.
        if (count >= 2) {
            a[0] = 255, b[0] = 0;
            a[1] = 255, b[1] = 255;
        }
        for (int step = 0; step <= 25; ++step) {
            const float weight = 1.f - float(step) / 25.f;
            std::vector<std::uint8_t> fast(count + 1, 0xA5), reference(count + 1, 0xA5);
            Dissolve(fast.data(), a.data(), b.data(), count, weight);
            DissolveReference(reference.data(), a.data(), b.data(), count, weight);
            ASSERT_EQ(fast, reference) << "count " << count << " step " << step;
        }
    }
}

TEST(DissolveKernel, EndsAreTheTwoPictures)
{
    std::vector<std::uint8_t> a(40), b(40), out(40);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<std::uint8_t>(i * 6);
        b[i] = static_cast<std::uint8_t>(255 - i);
    }
    Dissolve(out.data(), a.data(), b.data(), out.size(), 1.f);
    EXPECT_EQ(out, a);
    Dissolve(out.data(), a.data(), b.data(), out.size(), 0.f);
    EXPECT_EQ(out, b);
}

TEST(FadeKernel, EqualsTheReferenceOnEverySampleValue)
{
    // Every value 0 to 255 in 16-sample blocks, and a tail of 7.
    std::vector<std::uint8_t> source(256 + 7);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>((i * 7) % 256);
    const struct {
        std::int32_t Level, Add;
    } planes[] = {{qm::compose::kLumaBlack, qm::compose::kLumaFadeAdd},
                  {qm::compose::kChromaBlack, qm::compose::kChromaFadeAdd}};
    for (const auto& plane : planes)
        for (const std::int32_t factor : {0, 1, 2621, 32767, 32768, 40000, 65534, 65535}) {
            std::vector<std::uint8_t> fast(source.size()), reference(source.size());
            Fade(fast.data(), source.data(), source.size(), factor, plane.Level, plane.Add);
            FadeReference(reference.data(), source.data(), source.size(), factor, plane.Level, plane.Add);
            ASSERT_EQ(fast, reference) << "level " << plane.Level << " factor " << factor;
        }
}

TEST(FadeKernel, FadesInPlace)
{
    std::vector<std::uint8_t> samples(40, 200), reference(40);
    FadeReference(reference.data(), samples.data(), samples.size(), 30000, 16, qm::compose::kLumaFadeAdd);
    Fade(samples.data(), samples.data(), samples.size(), 30000, 16, qm::compose::kLumaFadeAdd);
    EXPECT_EQ(samples, reference);
}

// The scaling's row mix: every weight from 0 to 256, on extremes and
// random samples, on lengths that leave tails.
TEST(MixRowsKernel, EqualsTheReferenceForEveryWeight)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> sample(0, 255);
    for (const int count : {0, 1, 7, 8, 9, 645}) {
        const auto length = static_cast<std::size_t>(count);
        std::vector<std::uint8_t> top(length), bottom(length);
        for (int i = 0; i < count; ++i) {
            top[std::size_t(i)] = static_cast<std::uint8_t>(i % 3 == 0 ? 255 : sample(random));
            bottom[std::size_t(i)] = static_cast<std::uint8_t>(i % 5 == 0 ? 255 : sample(random));
        }
        for (int down = 0; down <= 256; ++down) {
            std::vector<std::uint16_t> fast(length), reference(length);
            qm::compose::MixRows(fast.data(), top.data(), bottom.data(), count, down);
            qm::compose::MixRowsReference(reference.data(), top.data(), bottom.data(), count, down);
            ASSERT_EQ(fast, reference) << "count " << count << " down " << down;
        }
    }
}

} // namespace
