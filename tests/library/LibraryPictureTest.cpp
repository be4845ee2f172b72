// Pictures through the whole library (decoder manager, processing library,
// slide): shapes kept in every fit mode that keeps them, upright phone
// video, colours, stills.
#include "DecoderSupport.h"
#include "PictureSupport.h"

#include <QM_SlideDecoder/QM_DataProcess.h>

#include <gtest/gtest.h>

#include <memory>

using namespace dmtest;

namespace {

// Lets unique_ptr release the handle through SDVideoDestroy, so a test left early by a failed
// ASSERT or a skip still destroys its slide.
struct VideoSlideCloser {
    void operator()(SDVideoDecoder* h) const { SDVideoDestroy(h); }
};
using VideoSlidePtr = std::unique_ptr<SDVideoDecoder, VideoSlideCloser>;

// Builds a 25 fps slide holding one clip. A failed add is recorded but does not stop the test,
// since ASSERT cannot be used in a function that returns a value; the slide is returned either
// way.
VideoSlidePtr SlideOf(const std::string& path, int width, int height, std::int32_t fit, double end = 0.0)
{
    VideoOutputFormat format{};
    format.Width = width;
    format.Height = height;
    format.FrameRate = 25.0;
    format.ConvertParam = fit;
    VideoSlidePtr slide(SDVideoCreate(&format));
    VideoSourceParams params{};
    params.dEnd = end;
    // Each byte becomes one UTF-16 unit, so path must be plain ASCII.
    const std::u16string wide(path.begin(), path.end());
    EXPECT_EQ(SDAddVideoSource(slide.get(), wide.c_str(), &params), 1) << path;
    return slide;
}

// The pointer is borrowed: slide keeps ownership and must outlive it.
VideoDecoder* Decoder(const VideoSlidePtr& slide)
{
    return reinterpret_cast<VideoDecoder*>(slide.get());
}

// Seeks before reading, so the picture does not depend on which frame the slide stood at before.
Planes FrameAt(const VideoSlidePtr& slide, int frame)
{
    VideoDecoder* d = Decoder(slide);
    d->SeekFrame(frame, 1);
    return PlanesOf(d->GetFrame());
}

TEST(LibraryPicture, ADiscStaysRoundInEveryModeThatKeepsTheShape)
{
    // The fill cases are those whose trimmed picture still holds the disc.
    const struct {
        const char* file;
        int width, height;
        std::int32_t fit;
    } cases[] = {
        {"disc43.mp4", 640, 360, 0},           {"disc43.mp4", 360, 640, 0},
        {"disc43.mp4", 300, 300, 0},           {"disc43.mp4", 640, 360, SD_FIT_FILL},
        {"disc43.mp4", 300, 300, SD_FIT_FILL}, {"disc_pal.mp4", 640, 360, 0},
        {"disc_pal.mp4", 640, 480, 0},         {"disc_pal.mp4", 720, 576, 0},
        {"disc_pal.mp4", 640, 480, SD_FIT_FILL}, {"disc_pal.mp4", 400, 400, SD_FIT_FILL},
        {"disc_tall.mp4", 640, 360, 0},        {"disc_tall.mp4", 300, 300, SD_FIT_FILL},
    };
    for (const auto& c : cases) {
        const VideoSlidePtr slide = SlideOf(MediaUtf8(c.file), c.width, c.height, c.fit);
        const Planes picture = FrameAt(slide, 0);
        ASSERT_EQ(picture.width, c.width) << c.file;
        const Extent disc = BrightExtent(picture);
        // Stops before the division below when no bright pixels were found.
        ASSERT_GT(disc.height, 0) << c.file;
        // A disc 200 pixels high may be 196 to 204 wide.
        EXPECT_NEAR(static_cast<double>(disc.width) / disc.height, 1.0, 0.02)
            << c.file << " into " << c.width << "x" << c.height << " fit " << c.fit << ": " << disc.width << "x"
            << disc.height;
    }
}

TEST(LibraryPicture, StretchIsStillThereAndStretches)
{
    const VideoSlidePtr slide = SlideOf(MediaUtf8("disc43.mp4"), 640, 360, SD_FIT_STRETCH);
    const Extent disc = BrightExtent(FrameAt(slide, 0));
    ASSERT_GT(disc.height, 0);
    // The 4:3 source keeps its width and loses a quarter of its height: 1.778 / 1.333 = 1.333, so
    // the disc must come out a third wider than high. A picture that kept its shape would give 1.0
    // and fail.
    EXPECT_NEAR(static_cast<double>(disc.width) / disc.height, (640.0 / 360.0) / (640.0 / 480.0), 0.03);
}

TEST(LibraryPicture, APhoneVideoComesUprightAtItsUprightSize)
{
    const std::string file = WorkFile("phone.mp4");
    ASSERT_TRUE(CopyWithMatrix(MediaUtf8("card.mp4"), file, 0, 1, -1, 0)); // rotation -90
    VideoInfo info{};
    ASSERT_EQ(GetVideoFileInfo(std::u16string(file.begin(), file.end()).c_str(), &info, 0), 0);
    // The size reported is the one after the quarter turn, and the slide below is made to match
    // it.
    EXPECT_EQ(info.Width, 32);
    EXPECT_EQ(info.Height, 48);
    // At its own size, the clip goes without processing.
    const VideoSlidePtr slide = SlideOf(file, 32, 48, 0);
    const Planes ours = FrameAt(slide, 0);
    // The skip stands after the size checks and our own decode, so those still run where the tool
    // does not.
    if (!kFfmpegToolRuns)
        GTEST_SKIP() << "the comparison with the ffmpeg tool's decode runs where the tool does";
    const Planes ffmpeg = FfmpegPlanes(file);
    ASSERT_EQ(ours.width, ffmpeg.width);
    ASSERT_EQ(ours.height, ffmpeg.height);
    // The largest luma difference over the picture; the equal sizes asserted above keep index i on
    // the same pixel in both planes.
    int most = 0;
    for (std::size_t i = 0; i < ours.y.size(); ++i)
        most = std::max(most, std::abs(ours.y[i] - ffmpeg.y[i]));
    EXPECT_LE(most, 1);
}

// Our frame is read back with the BT.601 matrix, so the colours match only if the slide converted
// them from BT.709 while scaling.
TEST(LibraryPicture, Bt709ColoursSurviveScalingAsFfmpegDecodesThem)
{
    const VideoSlidePtr slide = SlideOf(MediaUtf8("colour709.mp4"), 128, 32, 0);
    const Planes ours = FrameAt(slide, 0);
    if (!kFfmpegToolRuns)
        GTEST_SKIP() << "the comparison with the ffmpeg tool's decode runs where the tool does";
    const std::vector<std::uint8_t> rgb = FfmpegRgb(MediaUtf8("colour709.mp4"), 256, 64);
    ASSERT_FALSE(rgb.empty());
    for (int field = 0; field < 4; ++field) {
        const auto got = Bt601Rgb(ours, 32 * field + 16, 16);
        // The centre of the same field in the reference, which is twice as large each way: field 1
        // is read at (48, 16) in ours and at (96, 32) here, byte (32 * 256 + 96) * 3 = 24864.
        // Centres stay clear of the borders, where scaling blends neighbouring fields.
        const std::size_t at = (32 * 256 + 64 * field + 32) * 3;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(got[channel], rgb[at + channel], 2) << "field " << field << " channel " << channel;
    }
}

TEST(LibraryPicture, AStillLastsItsEndAndShowsItsPictureAtEveryFrame)
{
    const VideoSlidePtr slide = SlideOf(MediaUtf8("grey.jpg"), 32, 16, 0, 2.0);
    VideoDecoder* d = Decoder(slide);
    // 2.0 s at 25 fps.
    EXPECT_EQ(d->GetVideoInfo()->TotalFrames, 50);
    ASSERT_EQ(d->SeekFrame(0, 1), 0);
    for (int n = 0; n < 50; ++n) {
        const Planes p = PlanesOf(d->GetFrame());
        ASSERT_EQ(p.width, 32) << n;
        // Grey 128 of 0 to 255 becomes 16 + 109 = 125 in video range (integer division), so 123 to
        // 127 passes and an unconverted 128 fails.
        ASSERT_NEAR(p.Y(16, 8), 16 + 219 * 128 / 255, 2) << n;
        d->NextFrame();
    }
    // The last frame, then back, then ahead: the still must look the same whatever the order.
    for (int n : {49, 3, 25}) {
        const Planes p = FrameAt(slide, n);
        ASSERT_EQ(p.width, 32) << n;
        EXPECT_NEAR(p.Y(16, 8), 16 + 219 * 128 / 255, 2) << n;
    }
}

} // namespace
