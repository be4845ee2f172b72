// The pictures the video decoders deliver: upright, square pixels, BT.601
// limited range, deinterlaced, opaque; stills without a length; and what
// the source format queries say. References are FFmpeg's own decodes.
#include "DecoderSupport.h"
#include "PictureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace dmtest;

namespace {

// The largest difference between two pictures of the same size, over
// every plane; 1000 when the sizes differ.
int MaxDifference(const Planes& a, const Planes& b)
{
    // Two empty pictures count as different, so a decode that failed on both sides can't pass as a
    // match. Real differences end at 255, which keeps 1000 distinct.
    if (a.width != b.width || a.height != b.height || a.y.empty())
        return 1000;
    int most = 0;
    for (const auto& [p, q] : {std::pair{&a.y, &b.y}, std::pair{&a.u, &b.u}, std::pair{&a.v, &b.v}})
        for (std::size_t i = 0; i < p->size(); ++i)
            most = std::max(most, std::abs((*p)[i] - (*q)[i]));
    return most;
}

Planes FirstPicture(const std::string& path)
{
    // Widening byte by byte gives correct UTF-16 for ASCII paths.
    const std::u16string wide(path.begin(), path.end());
    VideoPtr decoder = OpenVideo(wide);
    if (!decoder)
        return {};
    // PlanesOf copies the pixels, so the result stays valid after the decoder is released on
    // return. A decoder that didn't open gives an empty picture, which MaxDifference rates 1000.
    return PlanesOf(decoder->GetFrame());
}

// One orientation with what the decoder has to report for it. A mirrored orientation is described
// as a turn plus a mirroring, so the vertical flip is 180 degrees and mirrored.
struct MatrixCase {
    const char* name;
    int a, b, c, d;
    int width, height; // upright
    int degrees;
    bool mirrored;
};

// The card is 48x32; the matrices of the eight orientations.
const MatrixCase kMatrices[] = {
    {"identity", 1, 0, 0, 1, 48, 32, 0, false},  {"rotate90", 0, 1, -1, 0, 32, 48, 90, false},
    {"rotate180", -1, 0, 0, -1, 48, 32, 180, false}, {"rotate270", 0, -1, 1, 0, 32, 48, 270, false},
    {"mirror", -1, 0, 0, 1, 48, 32, 0, true},    {"flip", 1, 0, 0, -1, 48, 32, 180, true},
    {"transpose", 0, 1, 1, 0, 32, 48, 270, true}, {"transverse", 0, -1, -1, 0, 32, 48, 90, true},
};

class DisplayMatrix : public testing::TestWithParam<MatrixCase> {};

// Checks one orientation three ways: the reported size, the pixels against the tool's decode, and
// the source format, which describes the file before turning.
TEST_P(DisplayMatrix, FramesComeUprightAsFfmpegShowsThem)
{
    const MatrixCase& c = GetParam();
    // The case name is part of the file name, so cases run in one process don't overwrite each
    // other's copies.
    const std::string file = WorkFile(std::string("card_") + c.name + ".mp4");
    ASSERT_TRUE(CopyWithMatrix(MediaUtf8("card.mp4"), file, c.a, c.b, c.c, c.d));

    const std::u16string wide(file.begin(), file.end());
    VideoInfo info{};
    ASSERT_EQ(GetVideoFileInfo(wide.c_str(), &info, 0), 0);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    const Planes ours = FirstPicture(file);
    const Planes ffmpeg = FfmpegPlanes(file);
    // Makes sure that the reference itself was turned before it is used to judge the decoder's
    // picture.
    ASSERT_EQ(ffmpeg.width, c.width) << "FFmpeg's own view";
    EXPECT_LE(MaxDifference(ours, ffmpeg), 1);

    SDVideoSourceFormat format{};
    ASSERT_EQ(GetVideoSourceFormat(wide.c_str(), &format, 0), 0);
    // The stored size stays 48x32 in all eight cases, while Width follows the turn: 32 for
    // rotate90.
    EXPECT_EQ(format.StoredWidth, 48);
    EXPECT_EQ(format.StoredHeight, 32);
    EXPECT_EQ(format.Width, c.width);
    EXPECT_EQ(format.Rotation, c.degrees);
    EXPECT_EQ(format.Mirrored, c.mirrored ? 1 : 0);
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Orientations, DisplayMatrix, testing::ValuesIn(kMatrices),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExifOrientation, EachOfTheEightComesUprightAsFfmpegShowsIt)
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string file = WorkFile("card_exif" + std::to_string(orientation) + ".jpg");
        ASSERT_TRUE(CopyWithExif(MediaUtf8("card.jpg"), file, orientation));
        const Planes ours = FirstPicture(file);
        const Planes ffmpeg = FfmpegPlanes(file);
        // Orientations 5 to 8 swap the axes, so the 48x32 card comes out 32 wide.
        const bool turned = orientation >= 5;
        ASSERT_EQ(ffmpeg.width, turned ? 32 : 48) << orientation;
        EXPECT_EQ(ours.width, ffmpeg.width) << orientation;
        EXPECT_LE(MaxDifference(ours, ffmpeg), 2) << orientation;
    }
}

TEST(SampleAspect, NonSquarePixelsAreWidenedOrHeightenedToSquareOnes)
{
    // A sample aspect above 1 widens the picture and one below 1 heightens it: 720 columns at
    // 64:45 become 1024, and 480 rows at 8:9 become 540. The aspect expected from the source
    // format is the file's own, not the 1:1 of the delivered frame.
    const struct {
        const char* file;
        int width, height;
        int sarNum, sarDen;
    } cases[] = {
        {"disc43.mp4", 640, 480, 1, 1},
        {"disc_pal.mp4", 1024, 576, 64, 45},
        {"disc_tall.mp4", 360, 540, 8, 9},
    };
    for (const auto& c : cases) {
        VideoInfo info{};
        ASSERT_EQ(GetVideoFileInfo(Media(c.file).c_str(), &info, 0), 0) << c.file;
        EXPECT_EQ(info.Width, c.width) << c.file;
        EXPECT_EQ(info.Height, c.height) << c.file;
        const Planes picture = FirstPicture(MediaUtf8(c.file));
        ASSERT_EQ(picture.width, c.width);
        const Extent disc = BrightExtent(picture);
        // Stops before the division below when no pixel was bright enough.
        ASSERT_GT(disc.height, 0) << c.file;
        // A disc is as wide as it is high only if the pixels are square; 2 percent leaves room for
        // soft edges, so a disc 300 high may be 294 to 306 wide.
        EXPECT_NEAR(static_cast<double>(disc.width) / disc.height, 1.0, 0.02) << c.file;
        SDVideoSourceFormat format{};
        ASSERT_EQ(GetVideoSourceFormat(Media(c.file).c_str(), &format, 0), 0);
        EXPECT_EQ(format.SampleAspectNum, c.sarNum) << c.file;
        EXPECT_EQ(format.SampleAspectDen, c.sarDen) << c.file;
    }
}

TEST(Colour, FieldsMatchFfmpegsRgbDecodeInEveryMatrixAndRange)
{
    const struct {
        const char* file;
        const char* colourSpace;
        int fullRange;
    } cases[] = {
        {"colour601.mp4", "smpte170m", 0},
        {"colour709.mp4", "bt709", 0},
        {"colour601full.mp4", "smpte170m", 1},
        {"colour2020.mp4", "bt2020nc", 0},
    };
    for (const auto& c : cases) {
        const Planes ours = FirstPicture(MediaUtf8(c.file));
        ASSERT_EQ(ours.width, 256) << c.file;
        // The tool converts to RGB with the matrix and range of the file, while Bt601Rgb assumes
        // BT.601 limited range. The two agree only if the decoder has converted its frames to
        // that.
        const std::vector<std::uint8_t> rgb = FfmpegRgb(MediaUtf8(c.file), 256, 64);
        ASSERT_FALSE(rgb.empty()) << c.file;
        for (int field = 0; field < 4; ++field) {
            // The four fields are 64 columns wide and are sampled in their middle, at columns 32,
            // 96, 160 and 224, away from the borders where subsampled chroma mixes neighbours.
            const int x = 64 * field + 32;
            const int y = 32;
            const auto got = Bt601Rgb(ours, x, y);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(got[channel], rgb[(y * 256 + x) * 3 + channel], 2)
                    << c.file << " field " << field << " channel " << channel;
        }
        SDVideoSourceFormat format{};
        ASSERT_EQ(GetVideoSourceFormat(Media(c.file).c_str(), &format, 0), 0);
        // The source format names the matrix and range of the file, not those of the delivered
        // frames.
        EXPECT_STREQ(format.ColourSpace, c.colourSpace);
        EXPECT_EQ(format.FullRange, c.fullRange) << c.file;
    }
}

TEST(Interlacing, FramesKeepTheirIndexAndTimingWhenDeinterlaced)
{
    VideoPtr decoder = OpenVideo(Media("frames_tff.ts"));
    ASSERT_TRUE(decoder);
    // Deinterlacing gives one picture per frame, not one per field, so the count stays 50 instead
    // of doubling to 100.
    EXPECT_EQ(decoder->GetVideoInfo()->TotalFrames, 50);
    EXPECT_EQ(FrameIdentity(decoder->GetFrame()), 0);
    for (int n = 1; n < 50; ++n) {
        ASSERT_EQ(decoder->NextFrame(), n);
        ASSERT_EQ(FrameIdentity(decoder->GetFrame()), n) << n;
    }
    // Stepping past the last frame reports -1, and the seeks that follow have to work from that
    // state.
    EXPECT_EQ(decoder->NextFrame(), -1);
    // The order jumps back and forth and includes both ends, so a frame can't come out right
    // merely by decoding onwards from the one before.
    for (int n : {37, 3, 49, 0, 20}) {
        ASSERT_EQ(decoder->SeekFrame(n, 0), n);
        EXPECT_EQ(FrameIdentity(decoder->GetFrame()), n) << n;
    }
    SDVideoSourceFormat format{};
    ASSERT_EQ(GetVideoSourceFormat(Media("frames_tff.ts").c_str(), &format, 0), 0);
    EXPECT_EQ(format.FieldOrder, SD_FIELDS_TOP_FIRST);
    EXPECT_EQ(format.Deinterlaced, 1);
}

TEST(Interlacing, FfmpegsDetectorFindsNoInterlacedFrameInTheOutput)
{
    SDVideoSourceFormat format{};
    ASSERT_EQ(GetVideoSourceFormat(Media("interlaced.ts").c_str(), &format, 0), 0);
    EXPECT_EQ(format.FieldOrder, SD_FIELDS_TOP_FIRST);
    EXPECT_EQ(format.Deinterlaced, 1);
    VideoPtr decoder = OpenVideo(Media("interlaced.ts"));
    ASSERT_TRUE(decoder);
    const VideoInfo* info = decoder->GetVideoInfo();
    const std::string y4m = WorkFile("deinterlaced.y4m");
    {
        // The scope closes the stream, so the whole file is on disk before the tool reads it.
        std::ofstream out(y4m, std::ios::binary | std::ios::trunc);
        out << "YUV4MPEG2 W" << info->Width << " H" << info->Height << " F25:1 Ip A1:1 C420jpeg\n";
        int frames = 0;
        // The first frame is there as soon as the decoder is open, so the loop writes before it
        // steps; stepping first would lose frame 0.
        do {
            const Planes p = PlanesOf(decoder->GetFrame());
            out << "FRAME\n";
            // Y4M wants U before V.
            for (const auto* plane : {&p.y, &p.u, &p.v})
                out.write(reinterpret_cast<const char*>(plane->data()), static_cast<std::streamsize>(plane->size()));
            ++frames;
        } while (decoder->NextFrame() >= 0);
        EXPECT_EQ(frames, 25);
    }
    const std::string report = WorkFile("idet.txt");
    // The detector prints its summary at info level to stderr, hence the second -loglevel, which
    // overrides the one Ffmpeg sets, and the redirection into the report. It judges the picture
    // content, so the progressive mark in the header written above doesn't settle the result.
    ASSERT_TRUE(Ffmpeg("-loglevel info -i '" + y4m + "' -vf idet -f null - 2> '" + report + "'"));
    const std::vector<std::uint8_t> bytes = FileBytes(report);
    const std::string text(bytes.begin(), bytes.end());
    const auto at = text.find("Multi frame detection:");
    ASSERT_NE(at, std::string::npos) << text;
    int tff = -1, bff = -1, progressive = -1;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "Multi frame detection: TFF: %d BFF: %d Progressive: %d", &tff, &bff,
                          &progressive),
              3);
    EXPECT_EQ(tff, 0);
    EXPECT_EQ(bff, 0);
    // The detector may leave frames undetermined; with 25 frames and no interlaced ones, more than
    // 20 progressive allows for four of those.
    EXPECT_GT(progressive, 20);
}

namespace {

// The luma PSNR of a against b in dB; 0 when the sizes differ.
double LumaPsnr(const Planes& a, const Planes& b)
{
    if (a.width != b.width || a.height != b.height || a.y.empty())
        return 0.0;
    double squares = 0.0;
    for (std::size_t i = 0; i < a.y.size(); ++i)
        squares += (a.y[i] - b.y[i]) * (a.y[i] - b.y[i]);
    // Identical pictures would divide by zero, so 99 stands for them. As a scale for the limits
    // used below: an error of 1 level in each pixel gives 48.1 dB, 2 levels give 42.1 dB.
    return squares == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * a.y.size() / squares);
}

} // namespace

// FFmpeg's writers label top-field-first pictures in Matroska and MOV with
// the field order tb (bottom first): the frames' own flags give the parity,
// as bwdif's parity=auto does, and the source format says top first.
TEST(Interlacing, ParityComesFromTheFramesWhereTheContainerSaysOtherwise)
{
    if (!kFfmpegToolRuns) {
        GTEST_SKIP() << "needs the ffmpeg tool";
    }
    struct Case {
        const char* file;
        const char* encoder;
    };
    const Case cases[] = {
        {"tff_tb.mkv", "-pix_fmt yuv420p -c:v libx264 -x264-params tff=1 -qp 4"},
        {"tff_tb.mov", "-pix_fmt yuv422p10le -c:v prores_ks"},
    };
    for (const Case& c : cases) {
        const std::string source = WorkFile(c.file);
        // The interleaving filter takes the two fields of a frame from successive pictures of a 50
        // Hz zoom, so they show different moments. Without that motion both parities would give
        // nearly the same result and the test couldn't tell them apart.
        ASSERT_TRUE(Ffmpeg("-f lavfi -i mandelbrot=s=320x180:r=50 -vf tinterlace=interleave_top,fieldorder=tff "
                           "-frames:v 12 -flags +ildct+ilme " + std::string(c.encoder) + " '" + source + "'"));
        // Index 0 holds the top-first reference and index 1 the bottom-first one; the comparison
        // below relies on this order.
        std::vector<std::vector<TimedPlanes>> references;
        for (const char* parity : {"tff", "bff"}) {
            const std::string reference = WorkFile(std::string(c.file) + "_" + parity + ".nut");
            // Mode send_frame gives one picture per input frame, so the 12 frames keep their
            // indices, and FFV1 is lossless, so storing the reference adds no error.
            ASSERT_TRUE(Ffmpeg("-i '" + source + "' -vf bwdif=mode=send_frame:deint=all:parity=" + parity +
                               " -c:v ffv1 '" + reference + "'"));
            references.push_back(FfmpegFrames(reference));
            ASSERT_EQ(references.back().size(), 12u) << c.file;
        }
        SDVideoSourceFormat format{};
        const std::u16string wide(source.begin(), source.end());
        ASSERT_EQ(GetVideoSourceFormat(wide.c_str(), &format, 0), 0);
        EXPECT_EQ(format.FieldOrder, SD_FIELDS_TOP_FIRST) << c.file;
        EXPECT_EQ(format.Deinterlaced, 1) << c.file;
        VideoPtr decoder = OpenVideo(wide);
        ASSERT_TRUE(decoder) << c.file;
        for (std::size_t n = 0; n < 12; ++n) {
            const Planes shown = PlanesOf(decoder->GetFrame());
            const double right = LumaPsnr(shown, references[0][n].planes);
            const double wrong = LumaPsnr(shown, references[1][n].planes);
            EXPECT_GT(right, 45.0) << c.file << " frame " << n << ", against the other parity " << wrong;
            // A lead of 6 dB means that the other parity has about four times the mean squared
            // error, so a near tie doesn't pass.
            EXPECT_GT(right, wrong + 6.0) << c.file << " frame " << n;
            if (n < 11) {
                ASSERT_EQ(decoder->NextFrame(), static_cast<int>(n) + 1);
            }
        }
    }
}

// A stream spliced from progressive and interlaced parts (as broadcast
// captures are): the frames flagged interlaced are deinterlaced and the
// others kept as they are, as FFmpeg's bwdif with deint=interlaced does,
// whether the stream starts progressive (and says so) or interlaced (and
// says so).
TEST(Interlacing, OnlyTheFramesFlaggedInterlacedAreDeinterlaced)
{
    if (!kFfmpegToolRuns) {
        GTEST_SKIP() << "needs the ffmpeg tool";
    }
    // Both parts are made from this same interleaved picture, so the part coded as progressive
    // contains combing too. A decoder that went by the look of a frame instead of its flag would
    // change it and fail the exact comparison below.
    const std::string picture = "-f lavfi -i mandelbrot=s=320x180:r=50 -vf tinterlace=interleave_top,fieldorder=tff "
                                "-frames:v 25 -pix_fmt yuv420p -c:v libx264 -bf 0 -qp 4 -f mpegts ";
    const std::string interlaced = "-flags +ildct+ilme -x264-params tff=1 ";
    struct Case {
        const char* file;
        bool interlacedFirst;
    };
    for (const Case& c : {Case{"progressive_interlaced.ts", false}, Case{"interlaced_progressive.ts", true}}) {
        const std::string first = WorkFile(std::string(c.file) + ".1.ts");
        const std::string second = WorkFile(std::string(c.file) + ".2.ts");
        const std::string source = WorkFile(c.file);
        ASSERT_TRUE(Ffmpeg(picture + (c.interlacedFirst ? interlaced : "") + "'" + first + "'"));
        // The first part is 25 frames at 25 per second, so an offset of 1 s lets the second part's
        // timestamps carry on where the first ends.
        ASSERT_TRUE(Ffmpeg(picture + (c.interlacedFirst ? "" : interlaced) + "-output_ts_offset 1 '" + second + "'"));
        // MPEG-TS parts can be joined byte by byte, which the concat protocol does. The quotes
        // keep the shell from taking the bar as a pipe.
        ASSERT_TRUE(Ffmpeg("-i 'concat:" + first + "|" + second + "' -c copy '" + source + "'"));
        const std::string reference = WorkFile(std::string(c.file) + ".bwdif.nut");
        ASSERT_TRUE(Ffmpeg("-i '" + source + "' -vf bwdif=mode=send_frame:parity=auto:deint=interlaced -c:v ffv1 '" +
                           reference + "'"));
        // Two references are needed: expected has the flagged frames deinterlaced, decoded is the
        // spliced stream as it was coded.
        const std::vector<TimedPlanes> expected = FfmpegFrames(reference);
        const std::vector<TimedPlanes> decoded = FfmpegFrames(source);
        ASSERT_EQ(expected.size(), 50u) << c.file;
        ASSERT_EQ(decoded.size(), 50u) << c.file;
        VideoPtr decoder = OpenVideo(std::u16string(source.begin(), source.end()));
        ASSERT_TRUE(decoder) << c.file;
        for (std::size_t n = 0; n < 50; ++n) {
            const Planes shown = PlanesOf(decoder->GetFrame());
            // With the interlaced part first, frame 3 gives true != true, so it is interlaced, and
            // frame 30 gives false != true, so it is progressive.
            const bool progressivePart = (n < 25) != c.interlacedFirst;
            EXPECT_GT(LumaPsnr(shown, expected[n].planes), 50.0) << c.file << " frame " << n;
            if (progressivePart) {
                // Unflagged frames have to match the plain decode bit for bit; even a mild filter
                // would show here.
                EXPECT_EQ(MaxDifference(shown, decoded[n].planes), 0) << c.file << " frame " << n;
            } else {
                // The opposite check: a flagged frame that stays close to the plain decode was not
                // deinterlaced.
                EXPECT_LT(LumaPsnr(shown, decoded[n].planes), 45.0) << c.file << " frame " << n << " is combed";
            }
            if (n < 49) {
                ASSERT_EQ(decoder->NextFrame(), static_cast<int>(n) + 1) << c.file;
            }
        }
    }
}

// VP9 in WebM keeps its alpha beside the picture; transparent areas are
// laid over black, whatever colour is stored under them.
TEST(Alpha, Vp9InWebmIsLaidOverBlack)
{
    if (!kFfmpegToolRuns) {
        GTEST_SKIP() << "needs the ffmpeg tool";
    }
    const std::string path = WorkFile("alpha_vp9.webm");
    // Red is stored over the full width, while alpha is 255 left of column 32 and 0 from there on.
    // The inner single quotes are for the tool's filter parser, which would otherwise split the
    // expressions at their commas.
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"color=red:s=64x48:r=25,format=yuva420p,geq=lum='p(X,Y)':cb='p(X,Y)':"
                       "cr='p(X,Y)':a='if(lt(X,32),255,0)'\" -frames:v 5 -c:v libvpx-vp9 '" + path + "'"));
    const Planes stored = FfmpegPlanes(path);
    ASSERT_EQ(stored.width, 64);
    VideoPtr decoder = OpenVideo(std::u16string(path.begin(), path.end()));
    ASSERT_TRUE(decoder);
    for (int n = 0; n < 5; ++n) {
        const Planes shown = PlanesOf(decoder->GetFrame());
        ASSERT_EQ(shown.width, 64);
        // Luma (8, 24) and chroma (4, 12) are the same spot in the opaque half. The source colour
        // never changes, so frame 0 of the reference serves for all five frames.
        EXPECT_NEAR(shown.Y(8, 24), stored.Y(8, 24), 1) << n;
        EXPECT_NEAR(shown.V(4, 12), stored.V(4, 12), 1) << n;
        // Limited-range black is 16, 128, 128. The match is exact, so no trace of the red stored
        // under the transparent half may remain.
        EXPECT_EQ(shown.Y(56, 24), 16) << n;
        EXPECT_EQ(shown.U(28, 12), 128) << n;
        EXPECT_EQ(shown.V(28, 12), 128) << n;
        if (n < 4) {
            ASSERT_EQ(decoder->NextFrame(), n + 1);
        }
    }
}

TEST(Stills, HaveNoLengthAndShowTheirPictureAtEveryFrame)
{
    for (const char* file : {"alpha.png", "grey.jpg", "alpha.webp"}) {
        VideoInfo info{};
        ASSERT_EQ(GetVideoFileInfo(Media(file).c_str(), &info, 0), 0) << file;
        EXPECT_EQ(info.CapsFlag & SD_CAPS_NO_LENGTH, SD_CAPS_NO_LENGTH) << file;
        EXPECT_EQ(info.Width, 32);
        EXPECT_EQ(info.Height, 16);
        VideoPtr decoder = OpenVideo(Media(file));
        ASSERT_TRUE(decoder) << file;
        // Kept as a copy, so that it can be compared after the decoder has moved.
        const Planes first = PlanesOf(decoder->GetFrame());
        // The result of the seek isn't checked, just that the picture is still the same.
        decoder->SeekFrame(1000, 0);
        EXPECT_EQ(PlanesOf(decoder->GetFrame()).y, first.y) << file;
        // A still has no next frame, yet the failed step must leave its picture in place.
        EXPECT_EQ(decoder->NextFrame(), -1) << file;
        EXPECT_EQ(PlanesOf(decoder->GetFrame()).y, first.y) << file;
        SDVideoSourceFormat format{};
        ASSERT_EQ(GetVideoSourceFormat(Media(file).c_str(), &format, 0), 0);
        EXPECT_EQ(format.Still, 1) << file;
    }
}

TEST(Stills, AlphaIsLaidOverBlack)
{
    // White: opaque on the left half, half transparent in the third
    // quarter, transparent in the last.
    for (const char* file : {"alpha.png", "alpha.webp"}) {
        const Planes p = FirstPicture(MediaUtf8(file));
        ASSERT_EQ(p.width, 32) << file;
        EXPECT_NEAR(p.Y(4, 8), 235, 1) << file;
        // White at alpha 128 over black keeps 128/255 of the luma range: 16 + 109 = 125 in integer
        // arithmetic. Columns 4, 19 and 28 lie in the opaque, half transparent and transparent
        // areas of the 32 columns.
        EXPECT_NEAR(p.Y(19, 8), 16 + 219 * 128 / 255, 2) << file;
        EXPECT_NEAR(p.Y(28, 8), 16, 1) << file;
        for (int x = 0; x < p.ChromaWidth(); ++x) {
            // White, grey and black all have neutral chroma. Blending has to pull U and V towards
            // 128, not towards 0, or the half transparent columns would take on a tint.
            EXPECT_NEAR(p.U(x, 4), 128, 1) << file;
            EXPECT_NEAR(p.V(x, 4), 128, 1) << file;
        }
        SDVideoSourceFormat format{};
        ASSERT_EQ(GetVideoSourceFormat(Media(file).c_str(), &format, 0), 0);
        EXPECT_EQ(format.Alpha, 1) << file;
    }
}

TEST(SourceFormat, AudioSaysTheSourcesChannelsAndBits)
{
    SDAudioSourceFormat format{};
    ASSERT_EQ(GetAudioSourceFormat(Media("surround.flac").c_str(), &format, 0), 0);
    EXPECT_EQ(format.Channels, 6);
    EXPECT_EQ(format.SampleRate, 48000);
    EXPECT_STREQ(format.Codec, "flac");
    EXPECT_STREQ(format.ChannelLayout, "5.1");
    ASSERT_EQ(GetAudioSourceFormat(Media("noise24.wav").c_str(), &format, 0), 0);
    EXPECT_EQ(format.BitsPerSample, 24);
    EXPECT_EQ(format.Channels, 2);
    ASSERT_EQ(GetAudioSourceFormat(Media("tone.mp3").c_str(), &format, 0), 0);
    // MP3 has no fixed sample depth, so 0 is expected. The struct still holds 24 from the WAV
    // file, so the call has to overwrite the field, not leave it alone.
    EXPECT_EQ(format.BitsPerSample, 0);
    EXPECT_STREQ(format.SampleFormat, "fltp");
}

TEST(SourceFormat, RefusesWhatItCannotDescribe)
{
    // Files without the requested kind of stream, a null output struct and a null path all have to
    // be refused with a nonzero result; which code it is isn't checked.
    SDVideoSourceFormat video{};
    SDAudioSourceFormat audio{};
    EXPECT_NE(GetVideoSourceFormat(Media("text.mp4").c_str(), &video, 0), 0);
    EXPECT_NE(GetVideoSourceFormat(Media("tone.wav").c_str(), &video, 0), 0);
    EXPECT_NE(GetVideoSourceFormat(Media("frames25.mp4").c_str(), nullptr, 0), 0);
    EXPECT_NE(GetAudioSourceFormat(Media("frames25.mp4").c_str(), &audio, 0), 0);
    EXPECT_NE(GetAudioSourceFormat(nullptr, &audio, 0), 0);
}

} // namespace
