#include "audio/SampleConverter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;
using qm::SampleConverter;

std::unique_ptr<SampleConverter> Make(int inChannels, int outChannels, int inRate, int outRate)
{
    auto c = SampleConverter::Create(inChannels, outChannels, inRate, outRate);
    EXPECT_NE(c, nullptr);
    return c;
}

Samples PullAll(SampleConverter& c)
{
    Samples out(static_cast<std::size_t>(c.Fill()));
    EXPECT_EQ(c.Pull(out.data(), c.Fill()), static_cast<std::int32_t>(out.size()));
    return out;
}

Samples Push(SampleConverter& c, const Samples& in)
{
    c.Push(in.data(), static_cast<std::int32_t>(in.size()));
    return PullAll(c);
}

Samples Frames(int from, int to, int step)
{
    Samples s;
    for (int v = from; v <= to; v += step) {
        s.push_back(static_cast<std::int16_t>(v));
        s.push_back(static_cast<std::int16_t>(-v));
    }
    return s;
}

TEST(SampleConverter, StartsWithTheInitialCapacity)
{
    auto c = Make(1, 2, 44100, 48000);
    EXPECT_EQ(c->Capacity(), 262144);
    EXPECT_EQ(c->Fill(), 0);
    EXPECT_EQ(c->Carry(), 0.0);
}

TEST(SampleConverter, RefusesChannelsOtherThanMonoOrStereoAndRatesBelowOne)
{
    EXPECT_EQ(SampleConverter::Create(3, 2, 44100, 48000), nullptr);
    EXPECT_EQ(SampleConverter::Create(2, 0, 44100, 48000), nullptr);
    EXPECT_EQ(SampleConverter::Create(2, 2, 0, 48000), nullptr);
    EXPECT_EQ(SampleConverter::Create(2, 2, 44100, -1), nullptr);
}

TEST(SampleConverter, MonoUpsamplingInterpolatesFromTheCarriedSample)
{
    auto c = Make(1, 1, 8000, 16000);
    EXPECT_EQ(Push(*c, {100, 200, 300, 400}), (Samples{50, 100, 150, 200, 250, 300, 350, 400}));
    EXPECT_EQ(c->Carry(), 0.0);
    EXPECT_EQ(Push(*c, {500, 600, 700, 800}), (Samples{450, 500, 550, 600, 650, 700, 750, 800}));
}

TEST(SampleConverter, CarryKeepsTheOutputCountInLineWithTheRatio)
{
    auto c = Make(1, 1, 48000, 16000);
    const Samples block(10, 7);
    const std::int32_t fills[] = {3, 7, 10, 13};
    const double carries[] = {1.0, -1.0, 0.0, 1.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c->Push(block.data(), 10), fills[i]) << "block " << i;
        EXPECT_DOUBLE_EQ(c->Carry(), carries[i]) << "block " << i;
    }
}

TEST(SampleConverter, StereoDownsamplingByTwoTakesEverySecondFrame)
{
    auto c = Make(2, 2, 16000, 8000);
    EXPECT_EQ(Push(*c, Frames(100, 600, 100)), Frames(200, 600, 200));
}

TEST(SampleConverter, StereoThreeToTwoInterpolatesAndEndsOnTheLastFrame)
{
    auto c = Make(2, 2, 3, 2);
    EXPECT_EQ(Push(*c, Frames(10, 60, 10)), Frames(15, 60, 15));
}

TEST(SampleConverter, ChannelConversionAtEqualRates)
{
    auto down = Make(2, 1, 44100, 44100);
    EXPECT_EQ(Push(*down, {3, 4, -3, -4, 1, 1, 32767, 32767}), (Samples{3, -3, 0, 32766}));
    auto up = Make(1, 2, 44100, 44100);
    EXPECT_EQ(Push(*up, {1, 2, 3}), (Samples{1, 1, 2, 2, 3, 3}));
}

TEST(SampleConverter, StereoToMonoDropsATrailingOddSample)
{
    auto c = Make(2, 1, 8000, 8000);
    EXPECT_EQ(Push(*c, {10, 20, 30}), (Samples{15}));
}

TEST(SampleConverter, EmptyOrNegativePushChangesNothing)
{
    auto c = Make(1, 1, 48000, 16000);
    const Samples block(10, 7);
    c->Push(block.data(), 10);
    const double carry = c->Carry();
    EXPECT_EQ(c->Push(block.data(), 0), 3);
    EXPECT_EQ(c->Push(block.data(), -5), 3);
    EXPECT_EQ(c->Carry(), carry);
}

TEST(SampleConverter, GrowsByTwiceTheExpectedOutputPlus4096AndKeepsTheQueue)
{
    auto c = Make(1, 1, 8000, 16000);
    Samples block(4096);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::int16_t>(i);
    for (int i = 0; i < 30; ++i)
        c->Push(block.data(), 4096);
    c->Push(block.data(), 2120);
    ASSERT_EQ(c->Fill(), 250000);
    ASSERT_EQ(c->Capacity(), 262144);
    Samples head(4);
    c->Push(block.data(), 4096);
    EXPECT_EQ(c->Capacity(), 299008);
    EXPECT_EQ(c->Fill(), 250000 + 8192);
    EXPECT_EQ(c->Pull(head.data(), 4), 4);
    EXPECT_EQ(head, (Samples{0, 0, 0, 1}));  // the first block's first outputs
}

TEST(SampleConverter, WorkArrayHoldsABlockFarLongerThanItsOutput)
{
    auto c = Make(1, 1, 1000000, 1000);
    Samples block(300000, 5);
    EXPECT_EQ(c->Push(block.data(), 300000), 300);
    EXPECT_GE(c->Capacity(), 300004);
    EXPECT_EQ(PullAll(*c), Samples(300, 5));
}

TEST(SampleConverter, ABlockThatCannotBeHeldIsDroppedAndTheQueueKept)
{
    auto c = Make(1, 1, 1, 1 << 30);
    const Samples block{1, 2, 3, 4};
    EXPECT_EQ(c->Push(block.data(), 4), 0);
    EXPECT_EQ(c->Capacity(), 262144);
    EXPECT_EQ(c->Carry(), 0.0);
}

TEST(SampleConverter, PullOfMoreThanQueuedTakesEverything)
{
    auto c = Make(2, 2, 44100, 44100);
    const Samples in{1, 2, 3, 4, 5, 6};
    c->Push(in.data(), 6);
    Samples out(10, -1);
    EXPECT_EQ(c->Pull(out.data(), 2), 2);
    EXPECT_EQ(c->Pull(out.data(), 10), 4);
    EXPECT_EQ(c->Fill(), 0);
    EXPECT_EQ(Samples(out.begin(), out.begin() + 4), (Samples{3, 4, 5, 6}));
}

TEST(SampleConverter, ResetStartsANewStream)
{
    auto played = Make(1, 1, 8000, 16000);
    Push(*played, {100, 200, 300, 400});
    played->Reset();
    EXPECT_EQ(played->Fill(), 0);
    EXPECT_EQ(Push(*played, {100, 200, 300, 400}), (Samples{50, 100, 150, 200, 250, 300, 350, 400}));
}

// Random block sizes through every kind of conversion: the queue never
// overruns its arrays (the sanitizer build checks the writes), outputs stay
// between the input's extremes, and the total follows the ratio.
TEST(SampleConverter, RandomBlocksStayInBoundsAndFollowTheRatio)
{
    struct Case {
        int inChannels, outChannels, inRate, outRate;
    };
    const Case cases[] = {{1, 2, 44100, 48000}, {2, 2, 44100, 48000}, {2, 1, 48000, 44100},
                          {1, 1, 8000, 96000}, {2, 2, 96000, 8000},   {1, 2, 3, 2}};
    std::mt19937 rng(7);
    for (const Case& k : cases) {
        auto c = Make(k.inChannels, k.outChannels, k.inRate, k.outRate);
        std::int64_t in = 0;
        std::int64_t out = 0;
        for (int block = 0; block < 60; ++block) {
            Samples s(std::uniform_int_distribution<int>(0, 5000)(rng) * k.inChannels);
            for (auto& v : s)
                v = static_cast<std::int16_t>(std::uniform_int_distribution<int>(-1000, 1000)(rng));
            c->Push(s.data(), static_cast<std::int32_t>(s.size()));
            ASSERT_LE(c->Fill(), c->Capacity());
            in += static_cast<std::int64_t>(s.size()) / k.inChannels;
            for (std::int16_t v : PullAll(*c)) {
                ASSERT_GE(v, -1000);
                ASSERT_LE(v, 1000);
                ++out;
            }
        }
        const double expected = static_cast<double>(in) * k.outRate / k.inRate;
        EXPECT_NEAR(static_cast<double>(out) / k.outChannels, expected, 2.0)
            << k.inChannels << "->" << k.outChannels << " " << k.inRate << "->" << k.outRate;
    }
}

} // namespace
