// Crop, output size, scaling quality and the fit modes, on known patterns.
#include "CapturedLog.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/cpu.h>
#include <libswscale/swscale.h>
}

using namespace dptest;

namespace {

// Within the 16x8 frames used here each sample has its own value, since x stays below the row step
// of 20 and the top is 16 + 15 + 140 = 171. A crop that is off by one column or row therefore
// cannot match by chance.
std::uint8_t Ramp(std::int32_t, std::int32_t x, std::int32_t y) { return std::uint8_t(16 + x + 20 * y); }
// The same holds for the 8x4 chroma planes of those frames: x stays below the row step of 10.
std::uint8_t ChromaRamp(std::int32_t, std::int32_t x, std::int32_t y) { return std::uint8_t(40 + x + 10 * y); }

// Every luma sample of rows [top, bottom) of f within tolerance of value.
void ExpectLumaRows(const FrameView& f, std::int32_t top, std::int32_t bottom, int value, int tolerance)
{
    // A failing ASSERT leaves only this helper; the calling test goes on with its next check.
    for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = 0; x < f.width; ++x)
            ASSERT_LE(std::abs(f.Y(x, y) - value), tolerance) << "at " << x << "," << y;
}

} // namespace

// The rectangle is given as left, top, right, bottom, with the last two exclusive: {4, 2, 12, 8}
// keeps 12 - 4 = 8 columns and 8 - 2 = 6 rows. With no output format the crop's size becomes the
// output size.
TEST(Crop, KeepsTheRectangleAtItsOwnSizeWithoutAFormat)
{
    FakeDecoder decoder(16, 8);
    decoder.y = Ramp;
    decoder.u = ChromaRamp;
    Processor p(&decoder, nullptr);
    const SDRect rect{4, 2, 12, 8};
    EXPECT_EQ(SetCrop(p.get(), &rect), 0);
    const FrameView f(FirstFrame(p.get()));
    ASSERT_EQ(f.width, 8);
    ASSERT_EQ(f.height, 6);
    for (std::int32_t y = 0; y < 6; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(f.Y(x, y), Ramp(0, x + 4, y + 2));
    // Chroma has half the resolution, so the crop's corner (4, 2) is chroma sample (2, 1).
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            ASSERT_EQ(f.U(x, y), ChromaRamp(0, x + 2, y + 1));
    // The reported size has to follow the crop as well, or a caller would lay out its buffers for
    // 16 columns.
    EXPECT_EQ(p->GetVideoInfo()->Width, 8);
    EXPECT_TRUE(LogTexts().empty());
}

// Extreme coordinates have to be cut to the frame before a width or height is taken, because
// 2147483647 minus the smallest 32-bit value does not fit in 32 bits. Here columns 10 to 15 and
// rows 0 to 7 remain, which is 6x8.
TEST(Crop, ClampsToTheFrame)
{
    FakeDecoder decoder(16, 8);
    decoder.y = Ramp;
    Processor p(&decoder, nullptr);
    // The smallest value is written as a subtraction because 2147483648 alone does not fit in an
    // int.
    const SDRect huge{10, -2147483647 - 1, 2147483647, 2147483647};
    EXPECT_EQ(SetCrop(p.get(), &huge), 0);
    const FrameView f(FirstFrame(p.get()));
    ASSERT_EQ(f.width, 6);
    ASSERT_EQ(f.height, 8);
    // The two corners pin the position: the first output sample is source (10, 0), the last is
    // (15, 7).
    EXPECT_EQ(f.Y(0, 0), Ramp(0, 10, 0));
    EXPECT_EQ(f.Y(5, 7), Ramp(0, 15, 7));
}

// SetCrop can judge a rectangle only by itself: inverted, empty or absent ones return 1 at once.
// One that merely misses the picture is accepted with 0 and is found out when GetFrame compares it
// with the frame, which is then delivered whole.
TEST(Crop, BadRectanglesAreIgnoredWithALogLine)
{
    FakeDecoder decoder(16, 8);
    Processor p(&decoder, nullptr);
    const SDRect inverted{8, 0, 4, 8};
    const SDRect empty{0, 3, 16, 3};
    EXPECT_EQ(SetCrop(p.get(), &inverted), 1);
    EXPECT_EQ(SetCrop(p.get(), &empty), 1);
    EXPECT_EQ(SetCrop(p.get(), nullptr), 1);
    const SDRect outside{100, 100, 200, 200};
    EXPECT_EQ(SetCrop(p.get(), &outside), 0);
    const FrameView f(FirstFrame(p.get()));
    EXPECT_EQ(f.width, 16);
    EXPECT_EQ(f.height, 8);
    // A second frame is fetched so that the list below also proves that the line about the outside
    // rectangle is logged once, not for each frame.
    p->NextFrame();
    EXPECT_NE(p->GetFrame(), nullptr);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                              "VideoProcessor::SetCrop empty rectangle (8, 0, 4, 8), ignored.",
                              "VideoProcessor::SetCrop empty rectangle (0, 3, 16, 3), ignored.",
                              "VideoProcessor::SetCrop no rectangle, ignored.",
                              "VideoProcessor::GetFrame crop rectangle (100, 100, 200, 200) lies outside the "
                              "16x8 frame, not cropped.",
                          }));
}

// Four zeros are the request to stop cropping, so they return 0, unlike other empty rectangles
// such as {0, 3, 16, 3}, which are refused with 1.
TEST(Crop, AllZeroRemovesTheCrop)
{
    FakeDecoder decoder(16, 8);
    Processor p(&decoder, nullptr);
    const SDRect rect{0, 0, 4, 4};
    const SDRect none{0, 0, 0, 0};
    SetCrop(p.get(), &rect);
    EXPECT_EQ(SetCrop(p.get(), &none), 0);
    EXPECT_EQ(FrameView(FirstFrame(p.get())).width, 16);
}

// A filter whose weights do not add up to one would shift a flat picture. The fake decoder's
// default frame 0 is flat: luma 16, chroma 100 and 150. One step of rounding is allowed.
TEST(Scale, EveryQualityKeepsAFlatPictureFlat)
{
    for (std::int32_t quality = 0; quality <= 4; ++quality) {
        FakeDecoder decoder(64, 48);
        const SDProcessFormat format{40, 30, SD_FIT_STRETCH, quality};
        Processor p(&decoder, &format);
        const FrameView f(FirstFrame(p.get()));
        ASSERT_EQ(f.width, 40);
        ASSERT_EQ(f.height, 30);
        ExpectLumaRows(f, 0, 30, 16, 1);
        EXPECT_NEAR(f.U(7, 7), 100, 1) << quality;
        // The output chroma planes are 20x15, so (19, 14) is the last sample, where a wrong plane
        // size or stride would show.
        EXPECT_NEAR(f.V(19, 14), 150, 1) << quality;
    }
    // Silence in the log shows that the scaling modes 0 to 4 are all known and that none fell back
    // to another.
    EXPECT_TRUE(LogTexts().empty());
}

// The ramp tops out at 16 + 6 * 31 = 202, so no sample wraps. It does not vary by row, which is
// why checking a single output row is enough.
TEST(Scale, DoublingARampKeepsItsShape)
{
    FakeDecoder decoder(32, 8);
    decoder.y = [](std::int32_t, std::int32_t x, std::int32_t) { return std::uint8_t(16 + 6 * x); };
    const SDProcessFormat format{64, 16, SD_FIT_STRETCH, 2};
    Processor p(&decoder, &format);
    const FrameView f(FirstFrame(p.get()));
    // Two columns at each side are left out, because there the filter runs out of source samples:
    // x = 0 would sit at -0.25, left of the first one. For x = 2 the position is 0.75 and the
    // expected luma 16 + 4.5 = 20.5.
    for (std::int32_t x = 2; x < 62; ++x) {
        // Bilinear: output pixel x sits at source position (x + 0.5) / 2 - 0.5.
        const double expected = 16 + 6 * ((x + 0.5) / 2 - 0.5);
        ASSERT_NEAR(f.Y(x, 8), expected, 2.0) << x;
    }
}

// A side of zero means the source's own, so {7, 0} on a 17x9 source gives 7x9.
TEST(Scale, OddSizesAndANonPositiveSideKeepTheSources)
{
    FakeDecoder decoder(17, 9);
    const SDProcessFormat format{7, 0, SD_FIT_STRETCH, 0};
    Processor p(&decoder, &format);
    // The size is asked for before a frame has been fetched, so it has to be settled when the
    // processor is made.
    EXPECT_EQ(p->GetVideoInfo()->Width, 7);
    EXPECT_EQ(p->GetVideoInfo()->Height, 9);
    const SDBitmapInfoHeader* frame = FirstFrame(p.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->biWidth, 7);
    EXPECT_EQ(frame->biHeight, 9);
    // Odd sides round up in chroma: 7x9 luma takes 63 bytes and each 4x5 chroma plane 20, together
    // 103 with no padding between rows.
    EXPECT_EQ(frame->biSizeImage, 7u * 9 + 2 * 4 * 5);
    ExpectLumaRows(FrameView(frame), 0, 9, 16, 1);
}

TEST(Scale, TinyAndOddPicturesKeepAFlatValue)
{
    // An all-zero crop means none. The others leave shapes that are hard on a filter: a single
    // pixel at an odd position, 13x7 from an odd corner, and a column one pixel wide.
    const struct {
        std::int32_t sourceWidth, sourceHeight;
        SDRect crop;
        SDProcessFormat format;
    } cases[] = {
        {1, 1, {0, 0, 0, 0}, {1, 1, SD_FIT_STRETCH, 3}},
        {1, 1, {0, 0, 0, 0}, {33, 17, SD_FIT_INSIDE, 4}},
        {16, 16, {5, 7, 6, 8}, {9, 3, SD_FIT_FILL, 1}},
        {15, 9, {1, 1, 14, 8}, {1, 1, SD_FIT_STRETCH, 2}},
        {15, 9, {3, 0, 4, 9}, {29, 5, SD_FIT_INSIDE, 3}},
        {640, 2, {0, 0, 0, 0}, {3, 480, SD_FIT_STRETCH, 1}}, // beyond the scaler's filters: area averaging
        {640, 8, {0, 0, 0, 0}, {8, 480, SD_FIT_STRETCH, 4}},
    };
    for (const auto& c : cases) {
        FakeDecoder decoder(c.sourceWidth, c.sourceHeight);
        decoder.y = [](std::int32_t, std::int32_t, std::int32_t) { return std::uint8_t(90); };
        Processor p(&decoder, &c.format);
        SetCrop(p.get(), &c.crop);
        const SDBitmapInfoHeader* frame = FirstFrame(p.get());
        ASSERT_NE(frame, nullptr) << c.sourceWidth << "x" << c.sourceHeight;
        const FrameView f(frame);
        ASSERT_EQ(f.width, c.format.Width);
        ASSERT_EQ(f.height, c.format.Height);
        // Only the inside fit may leave bars, so only there is 16 accepted in the corner. For the
        // other modes this value is 90, and the check below asks for the picture itself.
        const int bars = c.format.ConvertParam == SD_FIT_INSIDE ? 16 : 90;
        // The centre belongs to the picture in each fit mode, bars or not.
        EXPECT_NEAR(f.Y(f.width / 2, f.height / 2), 90, 1) << f.width << "x" << f.height;
        EXPECT_TRUE(f.Y(0, 0) == bars || std::abs(f.Y(0, 0) - 90) <= 1) << f.width << "x" << f.height;
        EXPECT_NEAR(f.U(f.chromaWidth / 2, f.chromaHeight / 2), 100, 1);
    }
    // Exactly the two 640-wide cases fall back, in table order; the five small ones have to pass
    // without a line.
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                              "VideoProcessor::GetFrame scaling mode unavailable from 640x2 to 3x480, using area "
                              "averaging.",
                              "VideoProcessor::GetFrame scaling mode unavailable from 640x8 to 8x480, using area "
                              "averaging.",
                          }));
}

// Unknown values do not make creation fail: the processor exists, logs each bad field and works
// with inside fitting and bicubic scaling.
TEST(Scale, UnknownModesAreLoggedAndTheDefaultsUsed)
{
    FakeDecoder decoder(32, 16);
    decoder.y = [](std::int32_t, std::int32_t, std::int32_t) { return std::uint8_t(200); };
    // The third field is ConvertParam, the fit mode, and the fourth ConvertMode, the scaling mode.
    // Fitted inside 16x16, the 32x16 source becomes 16x8, which leaves (16 - 8) / 2 = 4 rows of
    // bar above and below.
    const SDProcessFormat format{16, 16, 9, 77};
    Processor p(&decoder, &format);
    ASSERT_NE(p.get(), nullptr);
    const FrameView f(FirstFrame(p.get()));
    ExpectLumaRows(f, 0, 4, 16, 0); // fitted inside: bars above and below the picture
    ExpectLumaRows(f, 4, 12, 200, 1);
    ExpectLumaRows(f, 12, 16, 16, 0);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                              "VideoProcessor::Create unknown fit mode ConvertParam[9], fitting inside.",
                              "VideoProcessor::Create unknown scaling mode ConvertMode[77], using bicubic.",
                          }));
}

// A 2:1 source: left quarter 60, middle half 200, right quarter 120.
class Fit : public testing::Test {
protected:
    Fit() : decoder(64, 32)
    {
        decoder.y = [](std::int32_t, std::int32_t x, std::int32_t) {
            return std::uint8_t(x < 16 ? 60 : x < 48 ? 200 : 120);
        };
    }
    FakeDecoder decoder;
};

// The width is halved and the height kept, so the edges at 16 and 48 move to 8 and 24. Columns 2,
// 16 and 29 lie far enough from them for the filter not to mix two bands.
TEST_F(Fit, StretchFillsTheOutput)
{
    const SDProcessFormat format{32, 32, SD_FIT_STRETCH, 1};
    Processor p(&decoder, &format);
    const FrameView f(FirstFrame(p.get()));
    EXPECT_NEAR(f.Y(2, 0), 60, 2);
    EXPECT_NEAR(f.Y(16, 31), 200, 2);
    EXPECT_NEAR(f.Y(29, 16), 120, 2);
}

// 64x32 shrinks to 32x16, so the picture takes rows 8 to 23, and rows 4 to 11 in chroma.
TEST_F(Fit, InsideCentresThePictureBetweenBlackBars)
{
    const SDProcessFormat format{32, 32, SD_FIT_INSIDE, 1};
    Processor p(&decoder, &format);
    SetBrightness(p.get(), 30); // bars stay black: colour works on the picture
    const FrameView f(FirstFrame(p.get()));
    ExpectLumaRows(f, 0, 8, 16, 0);
    ExpectLumaRows(f, 24, 32, 16, 0);
    // A brightness of 30 raises luma by 66 here. Rows 8 and 23 are the first and last of the
    // picture, so a bar one row too tall would fail.
    EXPECT_NEAR(f.Y(2, 8), 60 + 66, 2);
    EXPECT_NEAR(f.Y(29, 23), 120 + 66, 2);
    // Black needs neutral chroma, 128, in both planes; the picture keeps its 100.
    EXPECT_EQ(f.U(0, 0), 128);
    EXPECT_EQ(f.V(15, 15), 128);
    EXPECT_EQ(f.U(8, 8), 100);
}

// 16x32 already has the output's height, so it is placed unscaled at columns 8 to 23. That is why
// the samples on both sides of each edge can be compared exactly.
TEST_F(Fit, InsideWithATallSourcePutsTheBarsLeftAndRight)
{
    FakeDecoder tall(16, 32);
    tall.y = [](std::int32_t, std::int32_t, std::int32_t) { return std::uint8_t(200); };
    const SDProcessFormat format{32, 32, SD_FIT_INSIDE, 1};
    Processor p(&tall, &format);
    const FrameView f(FirstFrame(p.get()));
    for (std::int32_t y = 0; y < 32; ++y) {
        ASSERT_EQ(f.Y(7, y), 16);
        ASSERT_EQ(f.Y(8, y), 200);
        ASSERT_EQ(f.Y(23, y), 200);
        ASSERT_EQ(f.Y(24, y), 16);
    }
    // In chroma the picture spans columns 4 to 11, half of 8 to 23.
    EXPECT_EQ(f.U(3, 5), 128);
    EXPECT_EQ(f.U(4, 5), 100);
    EXPECT_EQ(f.U(11, 5), 100);
    EXPECT_EQ(f.U(12, 5), 128);
}

// The height fits as it is, so the 64 columns are trimmed evenly to the middle 32, columns 16 to
// 47. That is precisely the band of 200, and with no scaling involved no tolerance is needed.
TEST_F(Fit, FillTrimsTheSidesThatDoNotFit)
{
    const SDProcessFormat format{32, 32, SD_FIT_FILL, 1};
    Processor p(&decoder, &format);
    const FrameView f(FirstFrame(p.get()));
    ExpectLumaRows(f, 0, 32, 200, 0);
}

namespace {

// Hashes the position into luma 16 to 235. Neighbouring samples have little in common, so a
// different filter weight or a seam between slices changes the result, where a smooth picture
// could hide it. The arithmetic is unsigned because the products are meant to wrap.
std::uint8_t Noise(std::int32_t, std::int32_t x, std::int32_t y)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<std::uint8_t>(16 + (h >> 24) % 220);
}

// libswscale on the calling thread alone, from the fake decoder's frame.
std::vector<std::uint8_t> OneThreadScale(const SDBitmapInfoHeader* frame, std::int32_t width, std::int32_t height,
                                         int flags)
{
    const FrameView in(frame);
    SwsContext* sws = sws_getContext(in.width, in.height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_YUV420P,
                                     flags, nullptr, nullptr, nullptr);
    const std::int32_t cw = (width + 1) / 2;
    const std::int32_t ch = (height + 1) / 2;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height + 2u * cw * ch);
    const std::uint8_t* from[4] = {in.yPlane, in.uPlane, in.vPlane, nullptr};
    const int fromStride[4] = {in.width, in.chromaWidth, in.chromaWidth, 0};
    std::uint8_t* v = out.data() + static_cast<std::size_t>(width) * height;
    // The frames store Y, V, U while the scaler's format wants its planes as Y, U, V. Handing it U
    // from behind V gives the output the processor's own layout, so the two can be compared as
    // plain bytes.
    std::uint8_t* to[4] = {out.data(), v + static_cast<std::size_t>(cw) * ch, v, nullptr};
    const int toStride[4] = {width, cw, cw, 0};
    sws_scale(sws, from, fromStride, 0, in.height, to, toStride);
    sws_freeContext(sws);
    return out;
}

} // namespace

// The processing object scales on libswscale's slice threads; the picture is
// the one libswscale makes on one thread, sample for sample. The reference
// context takes the forms libswscale picks by default, so on a processor
// with AVX2 this also holds the horizontal filter the processing object
// takes (without gathers) to the one with gathers.
TEST(Scale, OnSliceThreadsEqualsOneThread)
{
    struct Case {
        std::int32_t fromWidth, fromHeight, toWidth, toHeight, mode;
        int flags;
    };
    // Each mode is paired with the flag it must match, the default with bicubic. The sizes cover
    // shrinking, enlarging and odd sides, whose chroma rounds up.
    const Case cases[] = {
        {1280, 720, 640, 360, SD_SCALE_BICUBIC, SWS_BICUBIC},
        {1280, 720, 854, 480, SD_SCALE_LANCZOS, SWS_LANCZOS},
        {720, 576, 1280, 720, SD_SCALE_BILINEAR, SWS_BILINEAR},
        {641, 359, 320, 181, SD_SCALE_DEFAULT, SWS_BICUBIC},
    };
    for (const Case& c : cases) {
        FakeDecoder decoder(c.fromWidth, c.fromHeight);
        decoder.y = Noise;
        // U swaps the coordinates and V shifts them, so the three planes differ and an exchange of
        // planes cannot pass.
        decoder.u = [](std::int32_t i, std::int32_t x, std::int32_t y) { return Noise(i, y, x); };
        decoder.v = [](std::int32_t i, std::int32_t x, std::int32_t y) { return Noise(i, x + 7, y + 3); };
        const SDProcessFormat block{c.toWidth, c.toHeight, SD_FIT_STRETCH, c.mode};
        Processor p(&decoder, &block);
        const SDBitmapInfoHeader* scaled = FirstFrame(p.get());
        ASSERT_NE(scaled, nullptr);
        // The decoder redraws its buffer only when it moves, so with no seek in between this is
        // the very picture the processor scaled.
        const std::vector<std::uint8_t> expected = OneThreadScale(decoder.GetFrame(), c.toWidth, c.toHeight, c.flags);
        // This has to be an ASSERT: the comparison below reads expected.size() bytes from both
        // frames.
        ASSERT_EQ(scaled->biSizeImage, expected.size());
        EXPECT_EQ(std::memcmp(SDFramePixels(scaled), expected.data(), expected.size()), 0)
            << c.fromWidth << "x" << c.fromHeight << " to " << c.toWidth << "x" << c.toHeight;
    }
}

// The scaler picks libswscale's forms by flagging the processor's gathers as
// slow while it makes its context; the process's flags are as they were
// afterwards, whether they were detected or forced by the host, and with
// processing objects made on several threads at once.
TEST(Scale, LeavesTheProcessCpuFlagsAsTheyWere)
{
    const int detected = av_get_cpu_flags();
    // -1 lifts any forcing and brings detection back; the other value stands for a host that has
    // switched AVX-512 off itself.
    for (const int forced : {-1, detected & ~AV_CPU_FLAG_AVX512}) {
        av_force_cpu_flags(forced);
        const int before = av_get_cpu_flags();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([] {
                FakeDecoder decoder(1280, 720);
                const SDProcessFormat block{640, 360, SD_FIT_STRETCH, SD_SCALE_BICUBIC};
                Processor p(&decoder, &block);
                EXPECT_NE(FirstFrame(p.get()), nullptr);
            });
        for (std::thread& t : threads)
            t.join();
        // Read after all threads have joined, so no context is still being made while the flags
        // are compared.
        EXPECT_EQ(av_get_cpu_flags(), before) << "forced " << forced;
    }
    // The flags belong to the whole process; without this, later tests would run with the forced
    // ones.
    av_force_cpu_flags(-1);
}
