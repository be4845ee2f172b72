// Colour settings, extra filters, flip and the order in which they apply.
#include "CapturedLog.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace dptest;

namespace {

// One pixel's values, held as int so that they compare and print as numbers rather than
// characters.
struct Sample {
    int y, u, v;
    bool operator==(const Sample& o) const { return y == o.y && u == o.u && v == o.v; }
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a Sample when a
// comparison fails. It must stay in the namespace of Sample.
void PrintTo(const Sample& s, std::ostream* out) { *out << "Y " << s.y << " U " << s.u << " V " << s.v; }

// The first frame of a 16x8 uniform source (Y 100, U 100, V 150) after set.
template <class Set>
Sample Uniform16x8(Set set)
{
    // Only luma is set here; U 100 and V 150 are what the fake decoder supplies by itself.
    FakeDecoder decoder(16, 8);
    decoder.y = [](std::int32_t, std::int32_t, std::int32_t) { return std::uint8_t(100); };
    Processor p(&decoder, nullptr);
    set(p.get());
    const FrameView f(FirstFrame(p.get()));
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(f.Y(x, y), f.Y(0, 0)) << "uniform in, uniform out";
    // The chroma planes have half the width and height, 8x4 here, so both chroma positions lie
    // inside them.
    return Sample{f.Y(3, 3), f.U(2, 2), f.V(5, 1)};
}

struct ColourCase {
    const char* name;
    std::int32_t brightness, contrast, saturation;
    Sample expected;
};

} // namespace

TEST(Colour, SettingsMoveLumaAndChromaAsDocumented)
{
    // Luma becomes (Y - 128) x contrast factor + 128 + 2.19 x brightness, rounded and clamped.
    // Saturation scales the distance of U and V from 128 in the same way: at -50 it is halved, so
    // 100 becomes 114 and 150 becomes 139.
    const ColourCase cases[] = {
        {"unchanged", 0, 0, 0, {100, 100, 150}},
        {"brighter", 50, 0, 0, {210, 100, 150}},      // 100 + 109.5
        {"darker", -20, 0, 0, {56, 100, 150}},        // 100 - 43.8
        {"clamped", 5000, 0, 0, {255, 100, 150}},     // as +100
        {"flat", 0, -100, 0, {128, 100, 150}},        // no contrast left
        {"more contrast", 0, 50, 0, {44, 100, 150}},  // 128 - 28 x 3
        {"less contrast", 0, -50, 0, {114, 100, 150}},
        {"grey", 0, 0, -100, {100, 128, 128}},
        {"vivid", 0, 0, 50, {100, 72, 172}},          // distance to 128 doubled
        {"all three", 10, 25, -50, {94, 114, 139}},   // (100 - 128) x 2 + 128 + 21.9
    };
    for (const ColourCase& c : cases) {
        // Every case gets a new decoder and processor, so no setting carries over from the case
        // before.
        const Sample s = Uniform16x8([&](VideoDecoder* p) {
            // An out-of-range value such as 5000 is clamped and still answered with 0, not
            // refused.
            EXPECT_EQ(SetBrightness(p, c.brightness), 0);
            EXPECT_EQ(SetContrast(p, c.contrast), 0);
            EXPECT_EQ(SetSaturation(p, c.saturation), 0);
        });
        EXPECT_EQ(s, c.expected) << c.name;
    }
}

TEST(Effect, PixelWiseFilters)
{
    // Id 0 is a valid choice that leaves the picture as it is. Ids 1 and 2 keep this luma and
    // change chroma only, while 3 changes all three planes.
    const struct {
        std::int32_t id;
        Sample expected;
    } cases[] = {
        {0, {100, 100, 150}},
        {1, {100, 128, 128}}, // greyscale
        {2, {100, 111, 145}}, // sepia
        {3, {151, 156, 106}}, // negative: 251 - Y, 256 - C
    };
    for (const auto& c : cases) {
        const Sample s = Uniform16x8([&](VideoDecoder* p) { EXPECT_EQ(SetExFilter(p, c.id), 0); });
        EXPECT_EQ(s, c.expected) << c.id;
    }
}

TEST(Effect, BlurAndSharpenActAcrossAnEdgeOnly)
{
    // Luma 16 left of x = 8, 235 from there on.
    const struct {
        std::int32_t id;
        int before, after; // Y at x = 7 and x = 8
    } cases[] = {
        {4, 71, 180}, // (16 + 2x16 + 235) / 4, (16 + 2x235 + 235) / 4
        {5, 0, 255},  // 2 p - blurred, clamped
    };
    // The blur weighs 1-2-1 across the edge: 283 / 4 rounds to 71 and 721 / 4 to 180. Sharpening
    // gives 2 x 16 - 71 = -39 and 2 x 235 - 180 = 290, which clamp to 0 and 255.
    for (const auto& c : cases) {
        FakeDecoder decoder(16, 8);
        decoder.y = [](std::int32_t, std::int32_t x, std::int32_t) { return std::uint8_t(x < 8 ? 16 : 235); };
        Processor p(&decoder, nullptr);
        EXPECT_EQ(SetExFilter(p.get(), c.id), 0);
        const FrameView f(FirstFrame(p.get()));
        for (std::int32_t y = 0; y < 8; ++y) {
            // Only the two columns that touch the edge may change. Columns 0 and 15 also show that
            // the frame's own borders do not pull in foreign values.
            EXPECT_EQ(f.Y(0, y), 16);
            EXPECT_EQ(f.Y(6, y), 16);
            EXPECT_EQ(f.Y(7, y), c.before) << c.id;
            EXPECT_EQ(f.Y(8, y), c.after) << c.id;
            EXPECT_EQ(f.Y(9, y), 235);
            EXPECT_EQ(f.Y(15, y), 235);
        }
        EXPECT_EQ(f.U(3, 3), 100);
        EXPECT_EQ(f.V(3, 3), 150);
    }
}

TEST(Effect, UnknownIdIsIgnoredWithALogLine)
{
    const Sample s = Uniform16x8([](VideoDecoder* p) {
        // A valid filter is set first so that its effect, 251 - 100 = 151, reveals whether a
        // refused id disturbs it.
        EXPECT_EQ(SetExFilter(p, 3), 0);
        EXPECT_EQ(SetExFilter(p, 6), 1);
        EXPECT_EQ(SetExFilter(p, -1), 1);
    });
    EXPECT_EQ(s.y, 151) << "the negative set before stays";
    // The whole list is compared, so the accepted call must not have logged anything.
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"VideoProcessor::SetExFilter unknown filter id[6], ignored.",
                                                    "VideoProcessor::SetExFilter unknown filter id[-1], ignored."}));
}

TEST(Flip, MirrorsEveryPlane)
{
    const std::int32_t w = 6, h = 4;
    // Within a plane every position has its own value, so any misplaced pixel is noticed.
    auto luma = [](std::int32_t x, std::int32_t y) { return std::uint8_t(20 + x + 10 * y); };
    auto chroma = [](std::int32_t x, std::int32_t y) { return std::uint8_t(60 + x + 10 * y); };
    for (std::int32_t flag = 0; flag <= 3; ++flag) {
        FakeDecoder decoder(w, h);
        decoder.y = [&](std::int32_t, std::int32_t x, std::int32_t y) { return luma(x, y); };
        decoder.u = [&](std::int32_t, std::int32_t x, std::int32_t y) { return chroma(x, y); };
        Processor p(&decoder, nullptr);
        EXPECT_EQ(SetFlip(p.get(), flag), 0);
        const FrameView f(FirstFrame(p.get()));
        // Bit 0 mirrors left to right and bit 1 top to bottom; flag 3 does both. With flag 1,
        // column 0 of the first row shows source column 5, which is 25.
        const bool hor = flag & 1, ver = flag & 2;
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                ASSERT_EQ(f.Y(x, y), luma(hor ? w - 1 - x : x, ver ? h - 1 - y : y)) << flag;
        // Chroma is mirrored within its own 3x2 plane: with flag 1, U at (0, 0) comes from column
        // 2 and is 62.
        for (std::int32_t y = 0; y < h / 2; ++y)
            for (std::int32_t x = 0; x < w / 2; ++x)
                ASSERT_EQ(f.U(x, y), chroma(hor ? w / 2 - 1 - x : x, ver ? h / 2 - 1 - y : y)) << flag;
    }
}

TEST(Flip, UnknownFlagIsIgnoredWithALogLine)
{
    FakeDecoder decoder(4, 2);
    Processor p(&decoder, nullptr);
    EXPECT_EQ(SetFlip(p.get(), 4), 1);
    // A refused flag must leave the processor able to deliver frames.
    EXPECT_NE(FirstFrame(p.get()), nullptr);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"VideoProcessor::SetFlip unknown flip flag[4], ignored."}));
}

TEST(Order, ColourBeforeTheFilter)
{
    // Brightness then negative: 251 - (100 + 43.8). The other way round
    // would give 151 + 43.8.
    const Sample s = Uniform16x8([](VideoDecoder* p) {
        // The setters are called in the opposite order to the one in which they apply, so the
        // result also shows that call order does not matter.
        SetExFilter(p, 3);
        SetBrightness(p, 20);
    });
    EXPECT_EQ(s.y, 107);
}

TEST(Order, CropThenScaleThenFlip)
{
    // Columns 0..7 are 40, 8..15 are 200; keep columns 4..11, double them,
    // mirror: the 200 half ends up on the left.
    FakeDecoder decoder(16, 8);
    decoder.y = [](std::int32_t, std::int32_t x, std::int32_t) { return std::uint8_t(x < 8 ? 40 : 200); };
    // The output is as large as the source but the crop is only 8 columns wide, so stretching
    // doubles the width and leaves the height alone.
    const SDProcessFormat format{16, 8, SD_FIT_STRETCH, 2};
    Processor p(&decoder, &format);
    // The right and bottom edges are exclusive: 4 to 12 keeps the eight columns 4..11, four of
    // each value.
    const SDRect rect{4, 0, 12, 8};
    SetCrop(p.get(), &rect);
    SetFlip(p.get(), 1);
    const FrameView f(FirstFrame(p.get()));
    EXPECT_EQ(f.width, 16);
    EXPECT_EQ(f.Y(0, 4), 200);
    // After scaling and mirroring the two halves meet between columns 7 and 8. Columns 5 and 10
    // keep clear of that seam, where scaling may blend the values.
    EXPECT_EQ(f.Y(5, 4), 200);
    EXPECT_EQ(f.Y(10, 4), 40);
    EXPECT_EQ(f.Y(15, 4), 40);
}
