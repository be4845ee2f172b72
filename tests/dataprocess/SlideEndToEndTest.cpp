// A video slide with the real decoder manager, processing library and log,
// driven through the exports and the handle's table as a host drives it: a
// clip with crop, flip and a changed size.
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Slide {
    SDVideoDecoder* handle;
    ~Slide() { SDVideoDestroy(handle); }
};

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Samples of a 24x24 YV12 frame: Y, then V, then U (12x12 each).
std::uint8_t Luma(const SDBitmapInfoHeader* f, int x, int y) { return SDFramePixels(f)[y * 24 + x]; }
std::uint8_t V(const SDBitmapInfoHeader* f, int x, int y) { return SDFramePixels(f)[24 * 24 + y * 12 + x]; }
std::uint8_t U(const SDBitmapInfoHeader* f, int x, int y) { return SDFramePixels(f)[24 * 24 + 144 + y * 12 + x]; }

} // namespace

TEST(SlideEndToEnd, CropFlipAndSizeShapeEveryFrame)
{
    VideoOutputFormat format{};
    format.Width = 24;
    format.Height = 24;
    format.FrameRate = 25.0;
    format.ConvertMode = 2; // bilinear
    Slide slide{SDVideoCreate(&format)};
    ASSERT_NE(slide.handle, nullptr);

    // Keep columns 16..63: 16 columns of the left quadrants, 32 of the right
    // ones; halve them to 24x24, then flip both ways.
    VideoSourceParams params{};
    params.CropRect = SDRect{16, 0, 64, 48};
    params.FlipFlag = 3;
    const std::u16string path = Wide(QM_TEST_CLIP);
    ASSERT_EQ(SDAddVideoSource(slide.handle, path.c_str(), &params), 1);

    const SDVideoDecoderVtbl* t = slide.handle->lpVtbl;
    EXPECT_EQ(t->SeekFrame(slide.handle, 0, 1), 0);
    for (int index = 0; index < 10; ++index) {
        if (index > 0) {
            EXPECT_EQ(t->NextFrame(slide.handle), index);
        }
        const SDBitmapInfoHeader* f = t->GetFrame(slide.handle);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->biWidth, 24);
        ASSERT_EQ(f->biHeight, 24);
        ASSERT_EQ(f->biCompression, SD_FOURCC_YV12);
        ASSERT_EQ(f->biSizeImage, 24u * 24 + 2 * 12 * 12);
        const int n = 2 * index;
        // Flipped both ways: the bottom right quadrant is now top left, 16
        // columns wide, and the 8 columns of the left quadrants are on the right.
        EXPECT_NEAR(Luma(f, 2, 2), 190 + n, 2) << index;
        EXPECT_NEAR(Luma(f, 13, 9), 190 + n, 2) << index;
        EXPECT_NEAR(Luma(f, 20, 2), 140 + n, 2) << index;
        EXPECT_NEAR(Luma(f, 2, 21), 90 + n, 2) << index;
        EXPECT_NEAR(Luma(f, 21, 21), 40 + n, 2) << index;
        // Chroma follows: Cb of the right quadrants on the left, Cr of the
        // bottom ones at the top.
        EXPECT_NEAR(U(f, 2, 2), 192, 2) << index;
        EXPECT_NEAR(U(f, 10, 9), 64, 2) << index;
        EXPECT_NEAR(V(f, 2, 2), 160, 2) << index;
        EXPECT_NEAR(V(f, 9, 10), 96, 2) << index;
    }
}
