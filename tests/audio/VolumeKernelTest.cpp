#include "audio/VolumeKernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

void ExpectFastEqualsReference(const Samples& in, std::int32_t percent)
{
    for (std::size_t offset : {0u, 1u, 5u}) {
        if (offset > in.size())
            continue;
        Samples fast = in;
        Samples reference = in;
        qm::ApplyVolume(fast.data() + offset, fast.size() - offset, percent);
        qm::ApplyVolumeReference(reference.data() + offset, reference.size() - offset, percent);
        ASSERT_EQ(fast, reference) << percent << "%, offset " << offset << ", count " << in.size() - offset;
    }
}

// Volumes a host sets (attenuation, gain, phase inversion), the edges of the
// packed path's range, and volumes beyond it that the reference takes.
const std::int32_t kVolumes[] = {0,     1,      7,      33,      50,     99,     101,   150,
                                 200,   1000,   32766,  32767,   32768,  100000, -1,    -50,
                                 -100,  -101,   -32767, -32768,  -32769, std::numeric_limits<std::int32_t>::max(),
                                 std::numeric_limits<std::int32_t>::min()};

TEST(VolumeKernel, FastEqualsReferenceOnRandomData)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(std::numeric_limits<std::int16_t>::min(),
                                           std::numeric_limits<std::int16_t>::max());
    for (std::size_t size : {0u, 1u, 7u, 8u, 9u, 4096u, 4103u}) {
        Samples in(size);
        for (auto& s : in)
            s = static_cast<std::int16_t>(any(rng));
        for (std::int32_t percent : kVolumes)
            ExpectFastEqualsReference(in, percent);
    }
}

TEST(VolumeKernel, FastEqualsReferenceOnEverySampleValue)
{
    // Every value, so products just below, at and above each multiple of
    // 100 of both signs, and the samples that saturate, are all seen.
    Samples in;
    for (int s = std::numeric_limits<std::int16_t>::min(); s <= std::numeric_limits<std::int16_t>::max(); ++s)
        in.push_back(static_cast<std::int16_t>(s));
    for (std::int32_t percent : kVolumes)
        ExpectFastEqualsReference(in, percent);
}

TEST(VolumeKernel, ReferenceTruncatesTowardZeroAndClampsSymmetrically)
{
    struct Case {
        std::int32_t percent;
        std::int16_t in, out;
    };
    const Case cases[] = {{50, 1001, 500},  {50, -1001, -500},    {33, 301, 99},        {33, -301, -99},
                          {200, 20000, 32767}, {200, -20000, -32767}, {-100, -32768, 32767}, {100, -32768, -32768}};
    for (const Case& c : cases) {
        // Eight copies so that the packed path sees the case too.
        Samples fast(9, c.in), reference(9, c.in);
        qm::ApplyVolume(fast.data(), fast.size(), c.percent);
        qm::ApplyVolumeReference(reference.data(), reference.size(), c.percent);
        EXPECT_EQ(fast, Samples(9, c.out)) << c.in << " at " << c.percent << "%";
        EXPECT_EQ(reference, Samples(9, c.out)) << c.in << " at " << c.percent << "%";
    }
}

} // namespace
