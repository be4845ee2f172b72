// The black YV12 frame: header, plane sizes and contents, degenerate and
// overflowing sizes.
#include "Frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

namespace {

// The expected plane sizes are written out as literals, not computed, so the test doesn't repeat
// the rounding it checks.
struct BlackCase {
    std::int32_t width, height;
    std::uint32_t luma, chroma;  // bytes of Y, and of each of V and U
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BlackCase; without it a failing case is printed as raw bytes.
std::ostream& operator<<(std::ostream& os, const BlackCase& c) { return os << c.width << "x" << c.height; }

class BlackFrame : public ::testing::TestWithParam<BlackCase> {};

TEST_P(BlackFrame, HasTheYv12LayoutAndBlackPlanes)
{
    const BlackCase c = GetParam();
    const qm::FrameBuffer frame = qm::MakeBlackFrame(c.width, c.height);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->biSize, 40u);
    EXPECT_EQ(frame->biWidth, c.width);
    EXPECT_EQ(frame->biHeight, c.height);
    EXPECT_EQ(frame->biPlanes, 1);
    EXPECT_EQ(frame->biBitCount, 12);
    // The characters YV12 in memory order on a little-endian machine: 59 is Y, 56 is V, 31 is 1,
    // 32 is 2.
    EXPECT_EQ(frame->biCompression, 0x32315659u);
    EXPECT_EQ(frame->biSizeImage, c.luma + 2 * c.chroma);
    EXPECT_EQ(frame->biXPelsPerMeter, 0);
    EXPECT_EQ(frame->biYPelsPerMeter, 0);
    EXPECT_EQ(frame->biClrUsed, 0u);
    EXPECT_EQ(frame->biClrImportant, 0u);

    const std::uint8_t* pixels = SDFramePixels(frame.get());
    // Wrong bytes are counted so that a bad plane gives one failure, not one per byte. Black is Y
    // 16 with both chroma planes at 128, so the order of V and U can't show here.
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < frame->biSizeImage; ++i)
        wrong += pixels[i] != (i < c.luma ? 16 : 128);
    EXPECT_EQ(wrong, 0u);
}

// Odd sizes round the chroma planes up: 5x3 has 3x2 = 6 bytes in each, 1x7 has 1x4 = 4.
INSTANTIATE_TEST_SUITE_P(Sizes, BlackFrame,
                         ::testing::Values(BlackCase{720, 576, 414720, 103680},
                                           BlackCase{5, 3, 15, 6},
                                           BlackCase{1, 1, 1, 1},
                                           BlackCase{4, 2, 8, 2},
                                           BlackCase{1, 7, 7, 4}));

TEST(BlackFrame, Of720x576Holds622080BytesOfPixels)
{
    EXPECT_EQ(qm::MakeBlackFrame(720, 576)->biSizeImage, 622080u);
    EXPECT_EQ(qm::MakeBlackFrame(5, 3)->biSizeImage, 27u);
}

class EmptyBlackFrame : public ::testing::TestWithParam<std::pair<std::int32_t, std::int32_t>> {};

TEST_P(EmptyBlackFrame, IsAHeaderWithSizesZero)
{
    const qm::FrameBuffer frame = qm::MakeBlackFrame(GetParam().first, GetParam().second);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->biSize, 40u);
    EXPECT_EQ(frame->biWidth, 0);
    EXPECT_EQ(frame->biHeight, 0);
    EXPECT_EQ(frame->biSizeImage, 0u);
    EXPECT_EQ(frame->biPlanes, 1);
    EXPECT_EQ(frame->biBitCount, 12);
    EXPECT_EQ(frame->biCompression, 0x32315659u);
}

// One side that is zero or negative empties both: -5x3 must report height 0, not 3. The smallest
// int32 has no positive counterpart, so negating it would overflow.
INSTANTIATE_TEST_SUITE_P(Sizes, EmptyBlackFrame,
                         ::testing::Values(std::make_pair(0, 576), std::make_pair(720, 0),
                                           std::make_pair(0, 0), std::make_pair(-5, 3),
                                           std::make_pair(5, -3),
                                           std::make_pair(std::numeric_limits<std::int32_t>::min(), 9)));

class OversizedBlackFrame : public ::testing::TestWithParam<std::pair<std::int32_t, std::int32_t>> {};

// Sizes whose byte count does not fit the 32-bit biSizeImage fail like an
// allocation, without allocating.
TEST_P(OversizedBlackFrame, IsNull)
{
    EXPECT_EQ(qm::MakeBlackFrame(GetParam().first, GetParam().second), nullptr);
}

// In 65535x65535 the luma, 4294836225 bytes, still fits 32 bits and only the chroma takes the sum
// over; the same holds for the last case, with 4294967294. In 100000x50000 the luma alone is too
// big, and would wrap to a believable 705032704.
INSTANTIATE_TEST_SUITE_P(Sizes, OversizedBlackFrame,
                         ::testing::Values(std::make_pair(65535, 65535), std::make_pair(100000, 50000),
                                           std::make_pair(std::numeric_limits<std::int32_t>::max(),
                                                          std::numeric_limits<std::int32_t>::max()),
                                           std::make_pair(std::numeric_limits<std::int32_t>::max(), 2)));

} // namespace
