#include "audio/SampleConverter.h"

#include "audio/AudioKernels.h"
#include "audio/ResampleKernel.h"
#include <common/CpuFeatures.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;
using qm::ConverterMode;
using qm::SampleConverter;

std::unique_ptr<SampleConverter> Make(int inChannels, int outChannels, int inRate, int outRate,
                                      ConverterMode mode = ConverterMode::Linear)
{
    auto c = SampleConverter::Create(inChannels, outChannels, inRate, outRate, mode);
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

Samples Noise(std::size_t count, unsigned seed, int amplitude = 20000)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-amplitude, amplitude);
    Samples s(count);
    for (auto& v : s)
        v = static_cast<std::int16_t>(d(rng));
    return s;
}

// Feeds `source` from NextInputFrame() on, as the clip does, in blocks of
// at most `block` output samples, until `count` samples came out; the
// source ends where the vector ends.
Samples Convert(SampleConverter& c, const Samples& source, int inChannels, std::int32_t count, std::int32_t block)
{
    Samples out;
    std::size_t next = static_cast<std::size_t>(c.NextInputFrame()) * inChannels;
    Samples part(static_cast<std::size_t>(block));
    while (static_cast<std::int32_t>(out.size()) < count) {
        const std::int32_t n = std::min<std::int32_t>(block, count - static_cast<std::int32_t>(out.size()));
        const std::int64_t needed = c.InputNeeded(n);
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(needed), source.size() - std::min(next, source.size()));
        if (take > 0)
            c.Push(source.data() + next, static_cast<std::int32_t>(take));
        next += take;
        if (take < static_cast<std::size_t>(needed))
            c.EndInput();
        const std::int32_t got = c.Pull(part.data(), n);
        EXPECT_EQ(got, n);
        out.insert(out.end(), part.begin(), part.begin() + got);
    }
    return out;
}

TEST(SampleConverter, RefusesChannelsOtherThanMonoOrStereoAndRatesBelowOne)
{
    EXPECT_EQ(SampleConverter::Create(3, 2, 44100, 48000), nullptr);
    EXPECT_EQ(SampleConverter::Create(2, 0, 44100, 48000), nullptr);
    EXPECT_EQ(SampleConverter::Create(2, 2, 0, 48000), nullptr);
    EXPECT_EQ(SampleConverter::Create(2, 2, 44100, -1), nullptr);
}

// The linear worked examples on the continuous grid: output frame K is
// source frame K * in / out, so the first output is the first input; an
// output between two frames waits for the second.
TEST(SampleConverterLinear, MonoUpsamplingStartsOnTheFirstInput)
{
    auto c = Make(1, 1, 8000, 16000);
    EXPECT_EQ(Push(*c, {100, 200, 300, 400}), (Samples{100, 150, 200, 250, 300, 350, 400}));
    EXPECT_EQ(Push(*c, {500, 600, 700, 800}), (Samples{450, 500, 550, 600, 650, 700, 750, 800}));
}

TEST(SampleConverterLinear, DownsamplingByThreeQueuesWhatTheSourceCovers)
{
    auto c = Make(1, 1, 48000, 16000);
    Samples block(10);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::int16_t>(i);
    const std::int32_t fills[] = {4, 7, 10, 14};  // frames 0, 3, ..., up to the last one pushed
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c->Push(block.data(), 10), fills[i]) << "block " << i;
    Samples out = PullAll(*c);
    EXPECT_EQ(Samples(out.begin(), out.begin() + 5), (Samples{0, 3, 6, 9, 2}));  // frames 0, 3, ..., 12
}

TEST(SampleConverterLinear, StereoDownsamplingByTwoTakesEverySecondFrameFromTheFirst)
{
    auto c = Make(2, 2, 16000, 8000);
    EXPECT_EQ(Push(*c, Frames(100, 600, 100)), (Samples{100, -100, 300, -300, 500, -500}));
}

TEST(SampleConverterLinear, StereoThreeToTwoInterpolatesBetweenFrames)
{
    auto c = Make(2, 2, 3, 2);
    EXPECT_EQ(Push(*c, Frames(10, 60, 10)), (Samples{10, -10, 25, -25, 40, -40, 55, -55}));
}

TEST(SampleConverterLinear, InterpolationTruncatesTowardZero)
{
    auto c = Make(1, 1, 1, 3);  // positions 0, 1/3, 2/3, 1, ...
    EXPECT_EQ(Push(*c, {0, 10, -10}), (Samples{0, 3, 6, 10, 4, -3, -10}));
}

// Each output against the formula in 64-bit integers, over the whole
// sample range and phases up to 2^31, so that a faster form of the loop
// cannot drift from it: whole quotients (by 49, 1.0 / 49 * 49 is below 1
// in doubles) and the largest products included.
TEST(SampleConverterLinear, EveryOutputIsTheTruncatedInterpolationOfItsTwoFrames)
{
    const std::int64_t ratios[][2] = {{1, 3}, {5, 49}, {3, 2}, {44100, 48000}, {48000, 44100}, {3, 65536},
                                      {1000003, 999983}, {2147483646, 2147483647}};
    for (const auto& r : ratios) {
        // About 8000 output frames.
        Samples source = Noise(static_cast<std::size_t>(2 * (8000 * r[0] / r[1] + 2)), 3, 32767);
        source[1] = -32768;
        source[2] = 32767;
        auto c = Make(2, 2, static_cast<int>(r[0]), static_cast<int>(r[1]));
        const Samples out = Push(*c, source);
        ASSERT_GT(out.size(), 2000u);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::int64_t k = static_cast<std::int64_t>(i / 2);
            const std::int64_t whole = k * r[0] / r[1];
            const std::int64_t frac = k * r[0] % r[1];
            const std::int64_t a = source[static_cast<std::size_t>(2 * whole) + i % 2];
            const std::int64_t b = frac == 0 ? a : source[static_cast<std::size_t>(2 * whole + 2) + i % 2];
            ASSERT_EQ(out[i], a + (b - a) * frac / r[1]) << r[0] << "/" << r[1] << ", sample " << i;
        }
    }
}

TEST(SampleConverter, ChannelConversionAtEqualRates)
{
    for (ConverterMode mode : {ConverterMode::Linear, ConverterMode::BandLimited}) {
        auto down = Make(2, 1, 44100, 44100, mode);
        EXPECT_EQ(Push(*down, {3, 4, -3, -4, 1, 1, 32767, 32767}), (Samples{3, -3, 0, 32766}));
        auto up = Make(1, 2, 44100, 44100, mode);
        EXPECT_EQ(Push(*up, {1, 2, 3}), (Samples{1, 1, 2, 2, 3, 3}));
        auto odd = Make(2, 1, 8000, 8000, mode);
        EXPECT_EQ(Push(*odd, {10, 20, 30}), (Samples{15}));  // a trailing odd sample is dropped
    }
}

TEST(SampleConverter, EmptyOrNegativePushChangesNothing)
{
    auto c = Make(1, 1, 48000, 16000);
    const Samples block(10, 7);
    c->Push(block.data(), 10);
    EXPECT_EQ(c->Push(block.data(), 0), 4);
    EXPECT_EQ(c->Push(block.data(), -5), 4);
    EXPECT_EQ(c->Push(nullptr, 5), 4);
    EXPECT_EQ(c->NextInputFrame(), 10);
}

TEST(SampleConverterLinear, HoldsABlockFarLongerThanItsOutput)
{
    auto c = Make(1, 1, 1000000, 1000);
    const Samples block(300000, 5);
    EXPECT_EQ(c->Push(block.data(), 300000), 300);  // frames 0, 1000, ..., 299000
    EXPECT_EQ(PullAll(*c), Samples(300, 5));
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

TEST(SampleConverter, AfterTheEndTheTailPlaysOutIntoSilence)
{
    for (ConverterMode mode : {ConverterMode::Linear, ConverterMode::BandLimited}) {
        auto c = Make(1, 2, 22050, 48000, mode);
        const Samples source = Noise(300, 3);
        const Samples out = Convert(*c, source, 1, 20000, 4096);
        EXPECT_EQ(c->InputNeeded(4096), 0);
        // Past the last source frame's taps everything is silence.
        EXPECT_EQ(Samples(out.begin() + 2000, out.end()), Samples(out.size() - 2000, 0));
        EXPECT_NE(Samples(out.begin() + 1200, out.begin() + 1300), Samples(100, 0));
    }
}

struct RateCase {
    int inChannels, outChannels, inRate, outRate;
};
const RateCase kRates[] = {{2, 2, 48000, 44100}, {2, 2, 44100, 48000}, {1, 2, 22050, 48000}, {2, 1, 96000, 48000},
                           {1, 1, 8000, 96000},  {2, 2, 3, 2},         {2, 2, 44100 * 3000, 48000 * 4096},
                           {1, 1, 50, 1}};

// Random block sizes through every kind of conversion: the history never
// overruns (the sanitizer build checks the reads), outputs stay between the
// input's extremes, and the total follows the ratio.
TEST(SampleConverterLinear, RandomBlocksStayInBoundsAndFollowTheRatio)
{
    const RateCase cases[] = {{1, 2, 44100, 48000}, {2, 2, 44100, 48000}, {2, 1, 48000, 44100},
                              {1, 1, 8000, 96000},  {2, 2, 96000, 8000},   {1, 2, 3, 2}};
    std::mt19937 rng(7);
    for (const RateCase& k : cases) {
        auto c = Make(k.inChannels, k.outChannels, k.inRate, k.outRate);
        std::int64_t in = 0;
        std::int64_t out = 0;
        for (int block = 0; block < 60; ++block) {
            const Samples s =
                Noise(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 5000)(rng) * k.inChannels),
                      static_cast<unsigned>(block), 1000);
            c->Push(s.data(), static_cast<std::int32_t>(s.size()));
            in += static_cast<std::int64_t>(s.size()) / k.inChannels;
            for (std::int16_t v : PullAll(*c)) {
                ASSERT_GE(v, -1000);
                ASSERT_LE(v, 1000);
                ++out;
            }
        }
        // Outputs past the last frame pushed wait for the next one.
        const double expected = static_cast<double>(in) * k.outRate / k.inRate;
        EXPECT_NEAR(static_cast<double>(out) / k.outChannels, expected,
                    std::max(2.0, static_cast<double>(k.outRate) / k.inRate))
            << k.inChannels << "->" << k.outChannels << " " << k.inRate << "->" << k.outRate;
    }
}

// Runs check once for the linear mode, then for the band-limited mode once
// with the kernels of each level of processor features this machine runs,
// forced in turn, so that a machine that picks one form tests the others
// too. The whole set of features is restored afterwards.
template <typename Check>
void ForEachModeAndKernel(Check check)
{
    check(ConverterMode::Linear);
    for (const qm::CpuLevel& level : qm::kCpuLevels) {
        if (!qm::CpuRuns(level))
            continue;
        SCOPED_TRACE(level.name);
        ASSERT_TRUE(qm::UseCpuLevel(level.name));
        check(ConverterMode::BandLimited);
    }
    qm::SetCpuFlagsMask(~0u);
    qm::InitAudioKernels();
}

// The stream is a function of the source alone: pulls of 1 to 9000 samples,
// with pushes of exactly what each pull needs, give the samples one big
// pull gives.
TEST(SampleConverter, ReadSizesDoNotChangeTheStream)
{
    ForEachModeAndKernel([](ConverterMode mode) {
        for (const RateCase& k : kRates) {
            const Samples source = Noise(static_cast<std::size_t>(8000 * k.inChannels), 11);
            const std::int32_t count = 2500 * k.outChannels;
            auto whole = Make(k.inChannels, k.outChannels, k.inRate, k.outRate, mode);
            const Samples expected = Convert(*whole, source, k.inChannels, count, count);
            for (std::int32_t block : {8192, 4096, 1000, 7, 2}) {
                auto c = Make(k.inChannels, k.outChannels, k.inRate, k.outRate, mode);
                ASSERT_EQ(Convert(*c, source, k.inChannels, count, block), expected)
                    << k.inRate << "->" << k.outRate << " in blocks of " << block << " mode "
                    << static_cast<int>(mode);
            }
        }
    });
}

// A converter restarted at output frame K and fed from NextInputFrame()
// continues exactly as the converter that ran from 0.
TEST(SampleConverter, ARestartDeliversWhatTheContinuousStreamDelivers)
{
    ForEachModeAndKernel([](ConverterMode mode) {
        for (const RateCase& k : kRates) {
            const Samples source = Noise(static_cast<std::size_t>(40000 * k.inChannels), 5);
            const std::int32_t count = 5000 * k.outChannels;
            auto whole = Make(k.inChannels, k.outChannels, k.inRate, k.outRate, mode);
            const Samples expected = Convert(*whole, source, k.inChannels, count, 4096);
            auto c = Make(k.inChannels, k.outChannels, k.inRate, k.outRate, mode);
            Convert(*c, source, k.inChannels, 3000, 1000);
            for (std::int64_t frame : {std::int64_t{1234}, std::int64_t{0}, std::int64_t{4000}, std::int64_t{1}}) {
                c->Restart(frame);
                const std::int32_t n = 1000 - (frame == 4000 ? 200 : 0);
                const Samples got = Convert(*c, source, k.inChannels, n * k.outChannels, 333);
                const auto from = expected.begin() + frame * k.outChannels;
                ASSERT_EQ(got, Samples(from, from + static_cast<std::ptrdiff_t>(got.size())))
                    << k.inRate << "->" << k.outRate << " restart at " << frame << " mode " << static_cast<int>(mode);
            }
        }
    });
}

// The filter: exact phases where the ratio's denominator is small, rows
// that sum to 1, a cutoff that follows the lower rate.
TEST(SampleConverter, FilterTablesFollowTheRatio)
{
    auto up = Make(2, 2, 44100, 48000, ConverterMode::BandLimited);
    ASSERT_NE(up->Filter(), nullptr);
    EXPECT_TRUE(up->Filter()->ExactPhases());
    EXPECT_EQ(up->Filter()->Phases(), 160);
    auto down = Make(2, 2, 96000, 48000, ConverterMode::BandLimited);
    EXPECT_EQ(down->Filter()->Phases(), 1);
    EXPECT_GT(down->Filter()->HalfLength(), 18 * up->Filter()->HalfLength() / 10);  // half the cutoff
    auto odd = Make(2, 2, 44100, 48001, ConverterMode::BandLimited);
    EXPECT_FALSE(odd->Filter()->ExactPhases());
    for (const auto* f : {up->Filter(), down->Filter(), odd->Filter()}) {
        for (std::int32_t p = 0; p < f->Phases(); p += 7) {
            double sum = 0.0;
            for (std::int32_t i = 0; i < f->RowLength(); ++i)
                sum += f->Row(p)[i];
            EXPECT_NEAR(sum, 1.0, 1e-5) << "phase " << p;
        }
    }
    EXPECT_EQ(Make(1, 1, 1, 1000, ConverterMode::Linear)->Filter(), nullptr);
}

// Converters of one ratio share a slide's table; a ratio not asked for in
// the last kTables is computed again.
TEST(SampleConverter, ConvertersOfOneRatioShareTheCachedTable)
{
    qm::FilterCache filters;
    auto first = SampleConverter::Create(2, 2, 48000, 44100, ConverterMode::BandLimited, &filters);
    auto second = SampleConverter::Create(1, 2, 96000, 88200, ConverterMode::BandLimited, &filters);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Filter(), second->Filter());
    for (int in = 1; in <= static_cast<int>(qm::FilterCache::kTables); ++in)
        EXPECT_NE(SampleConverter::Create(2, 2, 44100 + in, 48000, ConverterMode::BandLimited, &filters)->Filter(),
                  first->Filter());
    auto third = SampleConverter::Create(2, 2, 48000, 44100, ConverterMode::BandLimited, &filters);
    EXPECT_NE(third->Filter(), first->Filter());
    EXPECT_EQ(Convert(*third, Noise(20000, 5), 2, 8000, 1000), Convert(*first, Noise(20000, 5), 2, 8000, 1000));
    EXPECT_EQ(SampleConverter::Create(2, 2, 48000, 44100, ConverterMode::Linear, &filters)->Filter(), nullptr);
}

} // namespace
