/*
 * Unpacks the same interleaved 16-bit samples with the fast and the reference kernel and compares
 * the float planes they write. The reference is pinned to values worked out by hand, and the fast
 * form is then held to the reference on random data and on edge values. Both comparing tests go
 * through one helper, called once for each channel layout.
 */
#include "audio/UnpackKernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;
using Plane = std::vector<float>;

struct Layout {
    std::int32_t inChannels;
    std::int32_t planes;
};
const Layout kLayouts[] = {{1, 1}, {2, 2}, {2, 1}};

// Both forms write the same planes, and nothing past `frames`.
void ExpectFastEqualsReference(const Samples& in, const Layout& l)
{
    const std::size_t frames = in.size() / static_cast<std::size_t>(l.inChannels);
    // One extra element per plane, prefilled with 7, serves as a guard behind the last frame. With
    // a single output plane the second buffer is still passed and compared, so a stray write by
    // one form shows up.
    Plane fast[2] = {Plane(frames + 1, 7.0f), Plane(frames + 1, 7.0f)};
    Plane reference[2] = {fast[0], fast[1]};
    qm::UnpackToPlanes(in.data(), static_cast<std::int64_t>(frames), l.inChannels, l.planes, fast[0].data(),
                       fast[1].data());
    qm::UnpackToPlanesReference(in.data(), static_cast<std::int64_t>(frames), l.inChannels, l.planes,
                                reference[0].data(), reference[1].data());
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(fast[p], reference[p]) << l.inChannels << " channels into " << l.planes << ", " << frames
                                         << " frames, plane " << p;
        // Equality alone would not notice both forms overrunning with the same value.
        EXPECT_EQ(fast[p].back(), 7.0f);
    }
}

TEST(UnpackKernel, ReferenceSplitsOrHalvesTheChannels)
{
    const Samples in{-3, -3, 32767, 32767, -32768, -32768, 5, -4};
    Plane first(4), second(4);
    qm::UnpackToPlanesReference(in.data(), 4, 2, 2, first.data(), second.data());
    EXPECT_EQ(first, (Plane{-3, 32767, -32768, 5}));
    EXPECT_EQ(second, (Plane{-3, 32767, -32768, -4}));
    qm::UnpackToPlanesReference(in.data(), 4, 2, 1, first.data(), nullptr);
    // Each channel is halved toward zero before the two are added: -3 and -3 give -1 + -1 = -2,
    // not -3, and 32767 twice gives 16383 + 16383 = 32766.
    EXPECT_EQ(first, (Plane{-2, 32766, -32768, 0}));
    Plane mono(8);
    qm::UnpackToPlanesReference(in.data(), 8, 1, 1, mono.data(), nullptr);
    EXPECT_EQ(mono, (Plane{-3, -3, 32767, 32767, -32768, -32768, 5, -4}));
}

TEST(UnpackKernel, FastEqualsReferenceOnRandomData)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> any(std::numeric_limits<std::int16_t>::min(),
                                           std::numeric_limits<std::int16_t>::max());
    // No frames at all, counts on both sides of 4 and 8, and two long runs that are multiples of
    // neither and so leave a remainder.
    for (std::size_t frames : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 2229u, 4103u})
        for (const Layout& l : kLayouts) {
            Samples in(frames * static_cast<std::size_t>(l.inChannels));
            for (auto& s : in)
                s = static_cast<std::int16_t>(any(rng));
            ExpectFastEqualsReference(in, l);
        }
}

TEST(UnpackKernel, FastEqualsReferenceOnTheEdges)
{
    // Every pair of edge values as a stereo frame: odd negatives, where
    // halving rounds toward zero, and the extremes.
    const std::int16_t edges[] = {-32768, -32767, -16385, -3, -1, 0, 1, 3, 16383, 32766, 32767};
    // 11 x 11 pairs make 242 samples: 121 stereo frames, or 242 frames when the same data is read
    // as mono.
    Samples in;
    for (std::int16_t a : edges)
        for (std::int16_t b : edges) {
            in.push_back(a);
            in.push_back(b);
        }
    for (const Layout& l : kLayouts)
        ExpectFastEqualsReference(in, l);
}

} // namespace
