// The image overlay: placement, opacity, alpha, and images that cannot be used.
#include "CapturedLog.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace dptest;

namespace {

// A 32x32 source of luma 100, chroma 100 / 150, with its overlay set.
class Overlay : public testing::Test {
protected:
    Overlay() : decoder(32, 32)
    {
        decoder.y = [](std::int32_t, std::int32_t, std::int32_t) { return std::uint8_t(100); };
    }

    // The rectangle is x, y, width and height, unlike the crop's four edges, and null means the
    // whole output.
    std::int32_t Set(const std::string& path, const std::int32_t* rect, std::int32_t opacity,
                     std::int32_t mode = 1)
    {
        // This buffer is gone when Set returns, while the frames are drawn later, so the tests
        // also rely on SetOverlay not holding on to the pointer.
        const auto data = OverlayData(Utf16(path));
        return SetOverlay(p.get(), mode, data.data(), rect, opacity);
    }

    // The decoder has to be declared before the processor: members are built in this order and
    // destroyed in reverse, so the processor never outlives the decoder it points to.
    FakeDecoder decoder;
    Processor p{&decoder, nullptr};
};

// White in RGB is luma 235 and neutral chroma.
const std::vector<std::uint8_t> kWhite = Uniform(8, 8, 255, 255, 255, 255);

} // namespace

// {4, 6, 8, 8} covers columns 4 to 11 and rows 6 to 13. The image has the same 8x8 size, so each
// sample can be checked exactly, including those just outside.
TEST_F(Overlay, DrawsAPngIntoItsRectangle)
{
    const std::int32_t rect[4] = {4, 6, 8, 8};
    EXPECT_EQ(Set(WritePng("white.png", 8, 8, kWhite), rect, 100), 0);
    const FrameView f(FirstFrame(p.get()));
    for (std::int32_t y = 0; y < 32; ++y)
        for (std::int32_t x = 0; x < 32; ++x) {
            const bool inside = x >= 4 && x < 12 && y >= 6 && y < 14;
            ASSERT_EQ(f.Y(x, y), inside ? 235 : 100) << x << "," << y;
        }
    // Chroma sample (4, 4) covers luma columns and rows 8 and 9, which lie wholly under the image,
    // so it becomes the neutral 128.
    EXPECT_EQ(f.U(4, 4), 128);
    EXPECT_EQ(f.V(4, 4), 150 - 22);
    EXPECT_EQ(f.U(0, 0), 100);
    EXPECT_TRUE(LogTexts().empty());
}

// Alpha and opacity multiply into one weight for the image. Alpha 128 at 100 % gives 100 + 135 *
// 128 / 255, about 168, the same as an opaque image at 50 %.
TEST_F(Overlay, OpacityAndAlphaWeighTheImage)
{
    const struct {
        std::uint8_t alpha;
        std::int32_t opacity;
        int y;
    } cases[] = {
        {255, 50, 168},  // (100 + 235) / 2
        {255, 0, 100},
        {255, 400, 235}, // clamped to 100 %
        {0, 100, 100},   // transparent pixels leave the frame alone
        {128, 100, 168},
    };
    for (const auto& c : cases) {
        FakeDecoder source(32, 32);
        source.y = [](std::int32_t, std::int32_t, std::int32_t) { return std::uint8_t(100); };
        Processor q(&source, nullptr);
        // The 8x8 image is stretched over all 32x32 samples, so both corners have to show the same
        // mix.
        const auto data = OverlayData(Utf16(WritePng("a.png", 8, 8, Uniform(8, 8, 255, 255, 255, c.alpha))));
        EXPECT_EQ(SetOverlay(q.get(), 1, data.data(), nullptr, c.opacity), 0);
        const FrameView f(FirstFrame(q.get()));
        EXPECT_NEAR(f.Y(0, 0), c.y, 1) << int(c.alpha) << " " << c.opacity;
        EXPECT_NEAR(f.Y(31, 31), c.y, 1) << "a null rectangle covers the frame";
    }
}

// The rectangle spans columns -4 to 3 and rows 28 to 35, of which columns 0 to 3 and rows 28 to 31
// are in the frame. The checks take samples on both sides of that edge. JPEG is lossy, hence the
// tolerance on white.
TEST_F(Overlay, DrawsAJpegAndClipsARectanglePastTheFrame)
{
    const std::int32_t rect[4] = {-4, 28, 8, 8};
    EXPECT_EQ(Set(WriteJpeg("white.jpg", 8, 8, kWhite), rect, 100), 0);
    const FrameView f(FirstFrame(p.get()));
    EXPECT_NEAR(f.Y(0, 31), 235, 2);
    EXPECT_NEAR(f.Y(3, 28), 235, 2);
    EXPECT_EQ(f.Y(4, 28), 100);
    EXPECT_EQ(f.Y(0, 27), 100);
}

// A place outside the frame is valid and returns 0. The corners are chosen so that x + width, or
// the negated x, leaves the 32-bit range; clipping with wrapped values could write outside the
// frame.
TEST_F(Overlay, RectanglesFarOutsideTheFrameDrawNothing)
{
    const std::string image = WritePng("white.png", 8, 8, kWhite);
    const std::int32_t corners[][4] = {{-2147483647 - 1, -2147483647 - 1, 16, 16},
                                       {2147483647, 2147483647, 64, 64},
                                       {-2147483647, 0, 16, 16}};
    for (const auto& rect : corners) {
        EXPECT_EQ(Set(image, rect, 100), 0);
        const FrameView f(FirstFrame(p.get()));
        for (std::int32_t y = 0; y < 32; ++y)
            for (std::int32_t x = 0; x < 32; ++x)
                ASSERT_EQ(f.Y(x, y), 100);
    }
}

// The 3x480 result reaches far below the 32 rows of the frame and is clipped there. Unlike the
// scaling of frames, the fallback for an overlay leaves no log line.
TEST_F(Overlay, AnExtremeReshapeIsStillDrawn)
{
    // No bicubic filter exists for 640x2 to 3x480; area averaging serves.
    const std::int32_t rect[4] = {0, 0, 3, 480};
    EXPECT_EQ(Set(WritePng("wide.png", 640, 2, Uniform(640, 2, 255, 255, 255, 255)), rect, 100), 0);
    const FrameView f(FirstFrame(p.get()));
    EXPECT_NEAR(f.Y(1, 20), 235, 1);
    EXPECT_EQ(f.Y(3, 20), 100);
    EXPECT_TRUE(LogTexts().empty());
}

// Drawn before the flip, the image would have left its corner; drawn before the negative, it would
// have turned dark. White at (0, 0) rules out both.
TEST_F(Overlay, IsDrawnAfterTheFlipAtItsOwnPlace)
{
    const std::int32_t rect[4] = {0, 0, 8, 8};
    EXPECT_EQ(Set(WritePng("white.png", 8, 8, kWhite), rect, 100), 0);
    SetFlip(p.get(), 3);
    SetExFilter(p.get(), 3); // negative: 100 -> 151, the overlay stays white
    const FrameView f(FirstFrame(p.get()));
    EXPECT_EQ(f.Y(0, 0), 235);
    EXPECT_EQ(f.Y(31, 31), 151);
}

// The null rectangle has to mean the 16x16 output, not the 64x64 source; (15, 15) is the output's
// last sample.
TEST_F(Overlay, FollowsTheOutputSizeOfAScaledFrame)
{
    FakeDecoder source(64, 64);
    const SDProcessFormat format{16, 16, SD_FIT_STRETCH, 1};
    Processor q(&source, &format);
    const auto data = OverlayData(Utf16(WritePng("white.png", 8, 8, kWhite)));
    ASSERT_EQ(SetOverlay(q.get(), 1, data.data(), nullptr, 100), 0);
    const FrameView f(FirstFrame(q.get()));
    EXPECT_EQ(f.width, 16);
    EXPECT_EQ(f.Y(15, 15), 235);
}

TEST_F(Overlay, ANonAsciiPathIsOpened)
{
    const std::string name = "wei\xc3\x9f.png"; // UTF-8 of the name below
    const std::string path = WritePng(name, 8, 8, kWhite);
    // Utf16 widens byte by byte and would turn the two UTF-8 bytes of the last letter into two
    // characters. So only the directory and prefix go through it, and the name is appended as a
    // UTF-16 literal. This needs a temporary directory with an ASCII path.
    const std::u16string wide = Utf16(path.substr(0, path.size() - name.size())) + u"wei\u00df.png";
    const auto data = OverlayData(wide);
    EXPECT_EQ(SetOverlay(p.get(), 1, data.data(), nullptr, 100), 0);
    EXPECT_EQ(FrameView(FirstFrame(p.get())).Y(5, 5), 235);
}

// Each of the ten refused calls returns 1 and adds one line, so the order of the calls is the
// order of the list at the end.
TEST_F(Overlay, ImagesThatCannotBeUsedAreLoggedAndFramesStillDelivered)
{
    const std::string missing = testing::TempDir() + "dp_no_such_image.png";
    // The PNG signature is right and the rest is rubbish, so the file passes the check of its type
    // and fails only in decoding. The plain text file below fails the earlier check and gets
    // another message.
    const std::string corrupt = WriteFile("corrupt.png", std::string("\x89PNG\r\n\x1a\n garbage", 17));
    const std::string text = WriteFile("notes.txt", "not an image");
    const std::string pattern = WriteFile("frame%d.png", "x");
    // A valid PNG header that claims 100000 x 100000 pixels.
    const std::string bomb = WriteFile(
        "bomb.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0"
                                "\xa8\x52\x0b\xc8\0\0\0\x0bIDAT\x78\x9c\x63\x60\x40\x05\0\0\x10\0\x01\x39"
                                "\xbd\x8f\x65\0\0\0\0IEND\xae\x42\x60\x82",
                                68));
    const std::int32_t bad[4] = {0, 0, -8, 8};
    // One column more than 4096 x 4096, which is already refused.
    const std::int32_t huge[4] = {0, 0, 4097, 4096};
    EXPECT_EQ(Set(WritePng("white.png", 8, 8, kWhite), bad, 100), 1);
    EXPECT_EQ(Set(WritePng("white.png", 8, 8, kWhite), huge, 100), 1);
    EXPECT_EQ(Set(missing, nullptr, 100), 1);
    EXPECT_EQ(Set(corrupt, nullptr, 100), 1);
    EXPECT_EQ(Set(text, nullptr, 100), 1);
    EXPECT_EQ(Set(pattern, nullptr, 100), 1);
    EXPECT_EQ(Set(bomb, nullptr, 100), 1);
    EXPECT_EQ(Set("", nullptr, 100), 1);
    EXPECT_EQ(Set(WritePng("white.png", 8, 8, kWhite), nullptr, 100, 2), 1);
    EXPECT_EQ(SetOverlay(p.get(), 1, nullptr, nullptr, 100), 1);

    // After all the refusals the processor still delivers, and the picture is untouched.
    const FrameView f(FirstFrame(p.get()));
    EXPECT_EQ(f.Y(0, 0), 100);
    const std::string noPath =
        "VideoProcessor::SetOverlay no image path (a null-terminated UTF-16 string), ignored.";
    EXPECT_EQ(LogTexts(),
              (std::vector<std::string>{
                  "VideoProcessor::SetOverlay bad rectangle (0, 0, -8, 8), ignored.",
                  "VideoProcessor::SetOverlay bad rectangle (0, 0, 4097, 4096), ignored.",
                  "VideoProcessor::SetOverlay cannot read image file[" + missing + "], ignored.",
                  "VideoProcessor::SetOverlay cannot decode image file[" + corrupt + "], ignored.",
                  "VideoProcessor::SetOverlay image file[" + text + "] is neither PNG nor JPEG, ignored.",
                  // a name is taken literally, never as a sequence pattern
                  "VideoProcessor::SetOverlay cannot decode image file[" + pattern + "], ignored.",
                  "VideoProcessor::SetOverlay cannot decode image file[" + bomb + "], ignored.",
                  noPath,
                  "VideoProcessor::SetOverlay unknown overlay mode[2], ignored.",
                  noPath,
              }));
}

// A new image replaces the old one only once it has been read and decoded, so a failed call leaves
// the white overlay in place.
TEST_F(Overlay, AFailedSettingKeepsThePreviousOverlayAndModeZeroRemovesIt)
{
    EXPECT_EQ(Set(WritePng("white.png", 8, 8, kWhite), nullptr, 100), 0);
    EXPECT_EQ(Set(testing::TempDir() + "dp_no_such_image.png", nullptr, 100), 1);
    EXPECT_EQ(FrameView(FirstFrame(p.get())).Y(0, 0), 235);
    // Removal needs neither path nor rectangle, so null is accepted here although mode 1 refuses a
    // null path.
    EXPECT_EQ(SetOverlay(p.get(), 0, nullptr, nullptr, 0), 0);
    // Fetched without a new seek: the same picture has to come back without the image, so drawing
    // must not leave its mark on the decoder's frame.
    EXPECT_EQ(FrameView(p->GetFrame()).Y(0, 0), 100);
}

// No 16-bit unit in the block is zero, so the search for the end of the path has to stop at the
// end of the block instead of reading on.
TEST_F(Overlay, AnUnterminatedPathIsRefused)
{
    std::vector<std::uint8_t> data(1024, 'a');
    EXPECT_EQ(SetOverlay(p.get(), 1, data.data(), nullptr, 100), 1);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                              "VideoProcessor::SetOverlay no image path (a null-terminated UTF-16 string), "
                              "ignored."}));
}
