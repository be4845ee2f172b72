// The luma wipe's mattes and pictures from inside: the order in which each
// built-in matte changes its samples, the hard edge to the sample on luma
// and chroma, the soft edge's ramp against the formula worked in double
// precision, Invert, and a matte made from a picture's luma.
#include "LumaMatte.h"

#include <QM_SlideDecoder/QM_Compose.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using qm::compose::BuiltInMatte;
using qm::compose::LumaEdgeAt;
using qm::compose::LumaMatte;
using qm::compose::LumaWipePicture;
using qm::compose::Planes;

constexpr Planes kPlanes{160, 96};

std::uint16_t LumaOrder(const LumaMatte& matte, int x, int y)
{
    return matte.Luma[std::size_t(y) * kPlanes.Width + std::size_t(x)];
}

// Two samples of the luma plane of which the first changes before the
// second.
struct OrderCase {
    int Matte;
    int FirstX, FirstY;
    int LaterX, LaterY;
};

class BuiltInOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(BuiltInOrder, ChangesTheFirstSampleBeforeTheLaterAndInvertTheOtherWayRound)
{
    const OrderCase& c = GetParam();
    const LumaMatte matte = BuiltInMatte(c.Matte, false, kPlanes);
    const LumaMatte inverted = BuiltInMatte(c.Matte, true, kPlanes);
    EXPECT_LT(LumaOrder(matte, c.FirstX, c.FirstY), LumaOrder(matte, c.LaterX, c.LaterY));
    EXPECT_GT(LumaOrder(inverted, c.FirstX, c.FirstY), LumaOrder(inverted, c.LaterX, c.LaterY));
    for (std::size_t i = 0; i < matte.Luma.size(); ++i)
        ASSERT_EQ(matte.Luma[i] + inverted.Luma[i], 65535) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Mattes, BuiltInOrder,
    testing::Values(OrderCase{CM_MATTE_LEFT_TO_RIGHT, 0, 50, 1, 50}, OrderCase{CM_MATTE_LEFT_TO_RIGHT, 80, 0, 159, 95},
                    OrderCase{CM_MATTE_TOP_TO_BOTTOM, 50, 0, 50, 1}, OrderCase{CM_MATTE_TOP_TO_BOTTOM, 159, 40, 0, 95},
                    OrderCase{CM_MATTE_DIAGONAL, 0, 0, 1, 1}, OrderCase{CM_MATTE_DIAGONAL, 100, 10, 10, 95},
                    OrderCase{CM_MATTE_CIRCLE, 80, 48, 90, 48}, OrderCase{CM_MATTE_CIRCLE, 120, 48, 0, 0},
                    // Clockwise from 12 o'clock: just right of the top
                    // middle, the right, the bottom, the left, just left
                    // of the top middle.
                    OrderCase{CM_MATTE_CLOCK, 80, 0, 159, 48}, OrderCase{CM_MATTE_CLOCK, 159, 48, 80, 95},
                    OrderCase{CM_MATTE_CLOCK, 80, 95, 0, 48}, OrderCase{CM_MATTE_CLOCK, 0, 48, 79, 0}));

// Along lines of equal order, a built-in matte has one value: a column for
// left to right, a row for top to bottom, samples at one distance from
// the centre for the circle.
TEST(BuiltInMatte, EqualOrderAlongItsLines)
{
    const LumaMatte across = BuiltInMatte(CM_MATTE_LEFT_TO_RIGHT, false, kPlanes);
    const LumaMatte down = BuiltInMatte(CM_MATTE_TOP_TO_BOTTOM, false, kPlanes);
    const LumaMatte circle = BuiltInMatte(CM_MATTE_CIRCLE, false, kPlanes);
    for (int y = 0; y < kPlanes.Height; ++y)
        EXPECT_EQ(LumaOrder(across, 37, y), LumaOrder(across, 37, 0));
    for (int x = 0; x < kPlanes.Width; ++x)
        EXPECT_EQ(LumaOrder(down, x, 21), LumaOrder(down, 0, 21));
    EXPECT_EQ(LumaOrder(circle, 100, 48), LumaOrder(circle, 59, 48));
    EXPECT_EQ(LumaOrder(circle, 80, 20), LumaOrder(circle, 79, 75));
    EXPECT_EQ(circle.Chroma.size(), std::size_t(80 * 48));
}

// Pictures of one value each, the outgoing and the incoming.
struct Two {
    std::vector<std::uint8_t> A, B, Out;
    explicit Two(std::uint8_t a = 10, std::uint8_t b = 200)
        : A(kPlanes.LumaBytes() + 2 * kPlanes.ChromaBytes(), a), B(A.size(), b), Out(A.size())
    {
    }
};

// A hard left-to-right wipe at step k of 25: a luma column x has changed
// exactly when its centre (x + 0.5) / 160 lies before the progress k / 25,
// a chroma column cx when the centre of its two luma columns, (2cx + 1) /
// 160, does; every row alike.
TEST(LumaWipe, HardEdgeSitsWhereTheProgressSaysOnEveryPlane)
{
    const LumaMatte matte = BuiltInMatte(CM_MATTE_LEFT_TO_RIGHT, false, kPlanes);
    Two pictures;
    for (int step = 0; step < 25; ++step) {
        const float progress = float(step) / 25.f;
        LumaWipePicture(kPlanes, pictures.Out.data(), pictures.A.data(), pictures.B.data(), matte,
                        LumaEdgeAt(progress, 0.0));
        for (int y = 0; y < kPlanes.Height; ++y)
            for (int x = 0; x < kPlanes.Width; ++x) {
                const bool changed = (x + 0.5) / 160.0 < step / 25.0;
                ASSERT_EQ(pictures.Out[std::size_t(y) * 160 + x], changed ? 200 : 10) << "step " << step << " x " << x;
            }
        for (const std::size_t plane : {kPlanes.LumaBytes(), kPlanes.LumaBytes() + kPlanes.ChromaBytes()})
            for (int y = 0; y < kPlanes.ChromaHeight(); ++y)
                for (int x = 0; x < kPlanes.ChromaWidth(); ++x) {
                    const bool changed = (2 * x + 1) / 160.0 < step / 25.0;
                    ASSERT_EQ(pictures.Out[plane + std::size_t(y) * 80 + x], changed ? 200 : 10)
                        << "step " << step << " chroma x " << x;
                }
    }
}

// A soft edge: each luma sample is trunc(a (1 - t) + b t) with t = clamp((u
// - m) / s, 0, 1), u = P (1 + s), worked here in double precision from the
// matte's order m = M / 65536; single precision may differ by one. Away
// from the ramp the samples are the pictures' own.
TEST(LumaWipe, SoftEdgeFollowsItsRamp)
{
    const LumaMatte matte = BuiltInMatte(CM_MATTE_LEFT_TO_RIGHT, false, kPlanes);
    Two pictures(0, 255);
    for (const double softness : {0.1, 0.5, 1.0})
        for (const int step : {0, 5, 12, 20, 24}) {
            const float progress = float(step) / 25.f;
            LumaWipePicture(kPlanes, pictures.Out.data(), pictures.A.data(), pictures.B.data(), matte,
                            LumaEdgeAt(progress, softness));
            const double u = step / 25.0 * (1.0 + softness);
            int ramp = 0;
            for (int x = 0; x < kPlanes.Width; ++x) {
                const double m = LumaOrder(matte, x, 0) / 65536.0;
                const double t = std::clamp((u - m) / softness, 0.0, 1.0);
                const int sample = pictures.Out[std::size_t(x)];
                EXPECT_NEAR(sample, std::trunc(255.0 * t), 1.0)
                    << "softness " << softness << " step " << step << " x " << x;
                if (t == 0.0 || t == 1.0) {
                    EXPECT_EQ(sample, t == 0.0 ? 0 : 255);
                }
                ramp += t > 0.0 && t < 1.0;
                // Further along, never more of the incoming clip.
                if (x > 0) {
                    EXPECT_LE(sample, pictures.Out[std::size_t(x) - 1]);
                }
            }
            // The ramp covers the matte values from u - s to u, as far as
            // the frame holds them.
            const double covered = std::min(u, 1.0) - std::max(u - softness, 0.0);
            EXPECT_NEAR(ramp, std::max(covered, 0.0) * kPlanes.Width, 1.0) << softness << " step " << step;
        }
}

// The progress at 0 shows the outgoing picture alone, at any softness;
// near 1, a hard edge has changed every sample.
TEST(LumaWipe, EndsAreThePictures)
{
    for (const int kind : {CM_MATTE_LEFT_TO_RIGHT, CM_MATTE_TOP_TO_BOTTOM, CM_MATTE_DIAGONAL, CM_MATTE_CIRCLE,
                           CM_MATTE_CLOCK})
        for (const bool invert : {false, true}) {
            const LumaMatte matte = BuiltInMatte(kind, invert, kPlanes);
            Two pictures;
            for (const double softness : {0.0, 0.3, 1.0}) {
                LumaWipePicture(kPlanes, pictures.Out.data(), pictures.A.data(), pictures.B.data(), matte,
                                LumaEdgeAt(0.f, softness));
                EXPECT_EQ(pictures.Out, pictures.A) << kind << " " << invert << " " << softness;
            }
            LumaWipePicture(kPlanes, pictures.Out.data(), pictures.A.data(), pictures.B.data(), matte,
                            LumaEdgeAt(1.f, 0.0));
            EXPECT_EQ(pictures.Out, pictures.B) << kind << " " << invert;
        }
}

// A matte from a picture: luma 16 and below changes first (order 0), 235
// and above last (65535), the range between in proportion; the chroma
// order from the luma at half size.
TEST(MatteFromPicture, StretchesVideoRangeToTheOrder)
{
    std::vector<std::uint8_t> picture(kPlanes.LumaBytes() + 2 * kPlanes.ChromaBytes(), 128);
    const std::uint8_t levels[] = {0, 16, 17, 125, 234, 235, 255};
    for (std::size_t i = 0; i < kPlanes.LumaBytes(); ++i)
        picture[i] = levels[(i / 160) % 7]; // one level a row
    const LumaMatte matte = qm::compose::MatteFromPicture(picture.data(), false, kPlanes);
    const LumaMatte inverted = qm::compose::MatteFromPicture(picture.data(), true, kPlanes);
    const std::uint16_t orders[] = {0, 0, 299, 32618, 65236, 65535, 65535};
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(LumaOrder(matte, 3, row), orders[row]) << int(levels[row]);
        EXPECT_EQ(LumaOrder(inverted, 3, row), 65535 - orders[row]) << int(levels[row]);
    }
    std::fill(picture.begin(), picture.begin() + 160 * 48, 235);
    std::fill(picture.begin() + 160 * 48, picture.begin() + kPlanes.LumaBytes(), 16);
    const LumaMatte halves = qm::compose::MatteFromPicture(picture.data(), false, kPlanes);
    EXPECT_EQ(halves.Chroma[80 * 5], 65535);
    EXPECT_EQ(halves.Chroma[80 * 40], 0);
}

} // namespace
