// Keyframed properties through the C functions, against FFmpeg's own
// filters on the same files: a picture in the corner against scale and
// overlay, an opacity against blend's opacity, a crop against crop and
// scale (both bilinear), gains against volume and aeval; a keyframed zoom
// frame by frame against the same crop held still, and a seek against
// stepping.
#include "ComposeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

constexpr std::size_t kLuma = std::size_t(ct::kWidth) * ct::kHeight;

// The peak signal-to-noise ratio of the luma planes of all frames, in dB
// (99 when they are equal).
double LumaPsnr(const Frames& ours, const Frames& theirs)
{
    double squares = 0.0;
    std::size_t count = 0;
    for (std::size_t n = 0; n < std::min(ours.size(), theirs.size()); ++n)
        for (std::size_t i = 0; i < kLuma; ++i) {
            const double d = double(ours[n][i]) - double(theirs[n][i]);
            squares += d * d;
            ++count;
        }
    if (squares == 0.0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(count) / squares);
}

Frames FfmpegFrames(const std::string& name, const std::string& inputsAndFilter)
{
    const std::string out = ct::Output(name + ".yuv");
    if (!ct::Ffmpeg(inputsAndFilter + " -f rawvideo -pix_fmt yuv420p " + out))
        return {};
    return ct::ReadYuv420(out);
}

// The least luma PSNR over whole frames: scaling down here takes the four
// nearest samples where FFmpeg's bilinear filter widens with the factor,
// so a picture halved (a quarter of the frame) differs more than one
// enlarged.
struct PictureInPictureCase {
    const char* Name;
    CMKeyframe Rect;
    const char* Scale; // FFmpeg's scale and overlay of the same rectangle in pixels
    const char* Overlay;
    double LeastPsnr;
};

class PictureInPicture : public testing::TestWithParam<PictureInPictureCase> {};

// a.mp4 on the lower track, b.mp4 over it in a rectangle: what overlay
// makes of a and b scaled bilinearly into the rectangle.
TEST_P(PictureInPicture, MatchesScaleAndOverlay)
{
    const PictureInPictureCase& c = GetParam();
    const ct::CompositionPtr composition = ct::Create();
    const int under = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    const int over = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    ASSERT_EQ(ct::AddClip(composition.get(), under, "a.mp4", ct::Placed(0.0)), 0);
    ASSERT_EQ(ct::AddClip(composition.get(), over, "b.mp4", ct::Placed(0.0)), 0);
    ASSERT_EQ(CMAddKeyframe(composition.get(), over, -1, &c.Rect), CM_OK);
    const Frames ours = ct::ReadAllFrames(composition.get());
    const Frames theirs = FfmpegFrames(c.Name, "-i " + ct::Media("a.mp4") + " -i " + ct::Media("b.mp4") +
                                                   " -filter_complex '[1:v]scale=" + c.Scale +
                                                   ":flags=bilinear[s];[0:v][s]overlay=" + c.Overlay + "'");
    ASSERT_EQ(ours.size(), 75u);
    ASSERT_EQ(theirs.size(), ours.size());
    const double psnr = LumaPsnr(ours, theirs);
    RecordProperty("luma_psnr_db", std::to_string(psnr));
    EXPECT_GE(psnr, c.LeastPsnr);
    // Outside the rectangle the lower track is as it is: luma row 0 and
    // column 0 lie outside every rectangle here.
    for (const std::size_t n : {0u, 40u, 74u}) {
        EXPECT_TRUE(std::equal(ours[n].begin(), ours[n].begin() + ct::kWidth, theirs[n].begin())) << n;
        for (int y = 0; y < ct::kHeight; ++y)
            EXPECT_EQ(ours[n][std::size_t(y) * ct::kWidth], theirs[n][std::size_t(y) * ct::kWidth]) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, PictureInPicture,
    testing::Values(
        PictureInPictureCase{"pixels", ct::Key(CM_PROPERTY_RECT, 0.0, 80, 48, 80, 48), "80:48", "80:48", 35.0},
        PictureInPictureCase{"fractions",
                             ct::Key(CM_PROPERTY_RECT, 0.0, 0.25, 0.25, 0.5, 0.5, CM_EASE_LINEAR, CM_UNITS_FRACTION),
                             "80:48", "40:24", 35.0},
        // The same size: placed as it is, without scaling.
        PictureInPictureCase{"moved", ct::Key(CM_PROPERTY_RECT, 0.0, 64, 32, 160, 96), "160:96", "64:32", 99.0},
        // Partly outside the frame: only what falls inside is drawn.
        PictureInPictureCase{"outside", ct::Key(CM_PROPERTY_RECT, 0.0, 120, 60, 80, 48), "80:48", "120:60", 38.0},
        // Enlarged.
        PictureInPictureCase{"enlarged", ct::Key(CM_PROPERTY_RECT, 0.0, 20, 10, 240, 144), "240:144", "20:10",
                             58.0}),
    [](const testing::TestParamInfo<PictureInPictureCase>& info) { return std::string(info.param.Name); });

// b.mp4 at half opacity over a.mp4 over the whole frame: blend's normal
// mode at opacity one half, b on top, within 1 per sample (the rounding of
// the two mixes).
TEST(Opacity, MatchesOverlayWithAlpha)
{
    const ct::CompositionPtr composition = ct::Create();
    const int under = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    const int over = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    ASSERT_EQ(ct::AddClip(composition.get(), under, "a.mp4", ct::Placed(0.0)), 0);
    ASSERT_EQ(ct::AddClip(composition.get(), over, "b.mp4", ct::Placed(0.0)), 0);
    const CMKeyframe half = ct::Key(CM_PROPERTY_OPACITY, 0.0, 0.5);
    ASSERT_EQ(CMAddKeyframe(composition.get(), over, -1, &half), CM_OK);
    const Frames ours = ct::ReadAllFrames(composition.get());
    const Frames theirs = FfmpegFrames(
        "opacity", "-i " + ct::Media("a.mp4") + " -i " + ct::Media("b.mp4") +
                       " -filter_complex '[1:v][0:v]blend=all_mode=normal:all_opacity=0.5'");
    ASSERT_EQ(ours.size(), 75u);
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_LE(ct::LargestDifference(ours, theirs), 1);
}

struct CropCase {
    const char* Name;
    CMKeyframe Crop;
    const char* Filter;
    double LeastPsnr;
};

class Crop : public testing::TestWithParam<CropCase> {};

TEST_P(Crop, MatchesCropAndScale)
{
    const CropCase& c = GetParam();
    const ct::CompositionPtr composition = ct::Create();
    const int track = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    ASSERT_EQ(ct::AddClip(composition.get(), track, "a.mp4", ct::Placed(0.0)), 0);
    ASSERT_EQ(CMAddKeyframe(composition.get(), track, 0, &c.Crop), CM_OK);
    const Frames ours = ct::ReadAllFrames(composition.get());
    const Frames theirs = FfmpegFrames(c.Name, "-i " + ct::Media("a.mp4") + " -vf " + c.Filter);
    ASSERT_EQ(ours.size(), 75u);
    ASSERT_EQ(theirs.size(), ours.size());
    const double psnr = LumaPsnr(ours, theirs);
    RecordProperty("luma_psnr_db", std::to_string(psnr));
    EXPECT_GE(psnr, c.LeastPsnr);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, Crop,
    testing::Values(
        CropCase{"zoom2", ct::Key(CM_PROPERTY_CROP, 0.0, 40, 24, 80, 48), "crop=80:48:40:24,scale=160:96:flags=bilinear",
                 60.0},
        CropCase{"corner", ct::Key(CM_PROPERTY_CROP, 0.0, 0.5, 0.5, 0.5, 0.5, CM_EASE_LINEAR, CM_UNITS_FRACTION),
                 "crop=80:48:80:48,scale=160:96:flags=bilinear", 60.0},
        CropCase{"narrow", ct::Key(CM_PROPERTY_CROP, 0.0, 16, 0, 128, 96),
                 "crop=128:96:16:0,scale=160:96:flags=bilinear", 60.0}),
    [](const testing::TestParamInfo<CropCase>& info) { return std::string(info.param.Name); });

// A slow zoom from the whole picture to its centre half over 2 s, linear
// or eased: each frame is the frame of the same crop held still at the
// rectangle the easing gives there, and a seek gives what stepping gives.
class KeyframedZoom : public testing::TestWithParam<int> {};

TEST_P(KeyframedZoom, EachFrameIsItsInterpolatedCrop)
{
    const int easing = GetParam();
    const ct::CompositionPtr zoom = ct::Create();
    const int track = CMAddTrack(zoom.get(), CM_TRACK_VIDEO);
    ASSERT_EQ(ct::AddClip(zoom.get(), track, "a.mp4", ct::Placed(0.0)), 0);
    const CMKeyframe from = ct::Key(CM_PROPERTY_CROP, 0.0, 0, 0, 160, 96, easing);
    const CMKeyframe to = ct::Key(CM_PROPERTY_CROP, 2.0, 40, 24, 80, 48);
    ASSERT_EQ(CMAddKeyframe(zoom.get(), track, 0, &to), CM_OK);
    ASSERT_EQ(CMAddKeyframe(zoom.get(), track, 0, &from), CM_OK);
    const Frames stepped = ct::ReadAllFrames(zoom.get());
    ASSERT_EQ(stepped.size(), 75u);
    for (const int n : {0, 1, 13, 25, 37, 49, 50, 74}) {
        double t = std::min(n / 50.0, 1.0);
        if (easing == CM_EASE_IN_OUT)
            t = t * t * (3.0 - 2.0 * t);
        const ct::CompositionPtr still = ct::Create();
        CMAddTrack(still.get(), CM_TRACK_VIDEO);
        ct::AddClip(still.get(), 0, "a.mp4", ct::Placed(0.0));
        const CMKeyframe held = ct::Key(CM_PROPERTY_CROP, 0.0, 40 * t, 24 * t, 160 - 80 * t, 96 - 48 * t);
        ASSERT_EQ(CMAddKeyframe(still.get(), 0, 0, &held), CM_OK);
        const SDBitmapInfoHeader* picture = nullptr;
        ASSERT_EQ(CMReadVideoFrame(still.get(), n, &picture), n);
        EXPECT_TRUE(std::equal(stepped[std::size_t(n)].begin(), stepped[std::size_t(n)].end(), SDFramePixels(picture)))
            << "frame " << n;
    }
    for (const int n : {60, 13, 37, 0, 50, 51, 20}) {
        const SDBitmapInfoHeader* picture = nullptr;
        ASSERT_EQ(CMReadVideoFrame(zoom.get(), n, &picture), n);
        EXPECT_TRUE(std::equal(stepped[std::size_t(n)].begin(), stepped[std::size_t(n)].end(), SDFramePixels(picture)))
            << "seek to " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Easings, KeyframedZoom, testing::Values(CM_EASE_LINEAR, CM_EASE_IN_OUT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == CM_EASE_LINEAR ? "linear" : "eased");
                         });

// A picture moving into the corner while it fades in, over a lower track
// with a dissolve: seeks give what stepping gives.
TEST(MovingPicture, SeekGivesWhatSteppingGives)
{
    const ct::CompositionPtr composition = ct::Create();
    const int under = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    const int over = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    const int a = ct::AddClip(composition.get(), under, "a.mp4", ct::Placed(0.0));
    const int b = ct::AddClip(composition.get(), under, "b.mp4", ct::Placed(1.0));
    const CMTransitionParams through = ct::Through(CM_TRANSITION_DISSOLVE, 1.0);
    ASSERT_EQ(CMAddTransition(composition.get(), under, a, b, &through), CM_OK);
    ASSERT_EQ(ct::AddClip(composition.get(), over, "b.mp4", ct::Placed(0.5, 3.0)), 0);
    for (const CMKeyframe& key : {ct::Key(CM_PROPERTY_RECT, 0.5, 0, 0, 160, 96, CM_EASE_IN_OUT),
                                  ct::Key(CM_PROPERTY_RECT, 2.0, 96, 56, 56.5, 33.7),
                                  ct::Key(CM_PROPERTY_OPACITY, 0.5, 0.0), ct::Key(CM_PROPERTY_OPACITY, 1.5, 1.0)})
        ASSERT_EQ(CMAddKeyframe(composition.get(), over, -1, &key), CM_OK);
    const Frames stepped = ct::ReadAllFrames(composition.get());
    ASSERT_EQ(stepped.size(), 100u);
    for (const int n : {90, 30, 12, 47, 0, 60, 61, 99, 13}) {
        const SDBitmapInfoHeader* picture = nullptr;
        ASSERT_EQ(CMReadVideoFrame(composition.get(), n, &picture), n);
        EXPECT_TRUE(std::equal(stepped[std::size_t(n)].begin(), stepped[std::size_t(n)].end(), SDFramePixels(picture)))
            << "seek to " << n;
    }
    // At opacity 0 (up to 0.5 s) the upper track is not there at all.
    const Frames alone = [] {
        const ct::CompositionPtr c = ct::Create();
        CMAddTrack(c.get(), CM_TRACK_VIDEO);
        ct::AddClip(c.get(), 0, "a.mp4", ct::Placed(0.0));
        return ct::ReadAllFrames(c.get());
    }();
    EXPECT_EQ(stepped[12], alone[12]);
    EXPECT_NE(stepped[30], alone[30]);
}

TEST(Keyframe, AnswersEachRefusalWithItsError)
{
    const ct::CompositionPtr owned = ct::Create();
    CMComposition* c = owned.get();
    const int video = CMAddTrack(c, CM_TRACK_VIDEO);
    const int audio = CMAddTrack(c, CM_TRACK_AUDIO);
    ASSERT_EQ(ct::AddClip(c, video, "a.mp4", ct::Placed(0.0)), 0);
    ASSERT_EQ(ct::AddClip(c, audio, "a.wav", ct::Placed(0.0)), 0);
    CMKeyframe badEasing = ct::Key(CM_PROPERTY_OPACITY, 0.0, 0.5);
    badEasing.Easing = 7;
    CMKeyframe badUnits = ct::Key(CM_PROPERTY_RECT, 0.0, 0, 0, 10, 10);
    badUnits.Units = 3;
    const struct {
        const char* Name;
        int Track, Clip;
        CMKeyframe Key;
        int Expected;
    } cases[] = {
        {"opacity above 1", video, -1, ct::Key(CM_PROPERTY_OPACITY, 0.0, 1.5), CM_ERROR_ARGUMENT},
        {"negative time", video, -1, ct::Key(CM_PROPERTY_OPACITY, -1.0, 0.5), CM_ERROR_ARGUMENT},
        {"NaN value", video, -1, ct::Key(CM_PROPERTY_OPACITY, 0.0, std::nan("")), CM_ERROR_ARGUMENT},
        {"rectangle of no width", video, -1, ct::Key(CM_PROPERTY_RECT, 0.0, 0, 0, 0, 10), CM_ERROR_ARGUMENT},
        {"unknown units", video, -1, badUnits, CM_ERROR_ARGUMENT},
        {"unknown easing", video, -1, badEasing, CM_ERROR_ARGUMENT},
        {"unknown property", video, -1, ct::Key(9, 0.0, 1.0), CM_ERROR_ARGUMENT},
        {"negative gain", audio, -1, ct::Key(CM_PROPERTY_GAIN, 0.0, -0.5), CM_ERROR_ARGUMENT},
        {"gain on video", video, -1, ct::Key(CM_PROPERTY_GAIN, 0.0, 0.5), CM_ERROR_ARGUMENT},
        {"crop on a track", video, -1, ct::Key(CM_PROPERTY_CROP, 0.0, 0, 0, 10, 10), CM_ERROR_ARGUMENT},
        {"rectangle on a clip", video, 0, ct::Key(CM_PROPERTY_RECT, 0.0, 0, 0, 10, 10), CM_ERROR_ARGUMENT},
        {"opacity on audio", audio, -1, ct::Key(CM_PROPERTY_OPACITY, 0.0, 0.5), CM_ERROR_ARGUMENT},
        {"no such track", 5, -1, ct::Key(CM_PROPERTY_OPACITY, 0.0, 0.5), CM_ERROR_TRACK},
        {"no such clip", video, 1, ct::Key(CM_PROPERTY_CROP, 0.0, 0, 0, 10, 10), CM_ERROR_CLIP},
        {"clip below -1", video, -2, ct::Key(CM_PROPERTY_CROP, 0.0, 0, 0, 10, 10), CM_ERROR_CLIP},
        {"track opacity", video, -1, ct::Key(CM_PROPERTY_OPACITY, 0.0, 0.5), CM_OK},
        {"clip gain", audio, 0, ct::Key(CM_PROPERTY_GAIN, 0.0, 2.0), CM_OK},
    };
    for (const auto& k : cases)
        EXPECT_EQ(CMAddKeyframe(c, k.Track, k.Clip, &k.Key), k.Expected) << k.Name;
    const CMKeyframe good = ct::Key(CM_PROPERTY_OPACITY, 0.0, 0.5);
    EXPECT_EQ(CMAddKeyframe(nullptr, video, -1, &good), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMAddKeyframe(c, video, -1, nullptr), CM_ERROR_ARGUMENT);
    const SDBitmapInfoHeader* picture = nullptr;
    ASSERT_EQ(CMReadVideoFrame(c, 0, &picture), 0);
    EXPECT_EQ(CMAddKeyframe(c, video, -1, &good), CM_ERROR_FIXED);
}

std::vector<std::int16_t> FfmpegAudio(const std::string& name, const std::string& filter)
{
    const std::string out = ct::Output(name + ".s16");
    if (!ct::Ffmpeg("-i " + ct::Media("a.wav") + " -af '" + filter + "' -f s16le -ac 2 -ar 48000 " + out))
        return {};
    const auto bytes = ct::ReadBytes(out);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

struct GainCase {
    const char* Name;
    std::vector<CMKeyframe> Track;
    std::vector<CMKeyframe> Clip;
    const char* Filter;
};

class Gain : public testing::TestWithParam<GainCase> {};

// a.wav (2 s of noise) alone with keyframed gains: what FFmpeg's volume
// (constant gains) or aeval (envelopes, evaluated per sample) make of it,
// within 1 LSB.
TEST_P(Gain, MatchesVolumeOrAeval)
{
    const GainCase& c = GetParam();
    const ct::CompositionPtr composition = ct::Create();
    const int track = CMAddTrack(composition.get(), CM_TRACK_AUDIO);
    ASSERT_EQ(ct::AddClip(composition.get(), track, "a.wav", ct::Placed(0.0)), 0);
    for (const CMKeyframe& key : c.Track)
        ASSERT_EQ(CMAddKeyframe(composition.get(), track, -1, &key), CM_OK);
    for (const CMKeyframe& key : c.Clip)
        ASSERT_EQ(CMAddKeyframe(composition.get(), track, 0, &key), CM_OK);
    const std::vector<std::int16_t> ours = ct::ReadAllAudio(composition.get(), 1234);
    const std::vector<std::int16_t> theirs = FfmpegAudio(c.Name, c.Filter);
    ASSERT_EQ(ours.size(), std::size_t(96000 * ct::kChannels));
    ASSERT_EQ(theirs.size(), ours.size());
    int largest = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
        largest = std::max(largest, std::abs(int(ours[i]) - int(theirs[i])));
    EXPECT_LE(largest, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Envelopes, Gain,
    testing::Values(
        GainCase{"half", {}, {ct::Key(CM_PROPERTY_GAIN, 0.0, 0.5)}, "volume=0.5"},
        GainCase{"trackandclip", {ct::Key(CM_PROPERTY_GAIN, 0.0, 0.25)}, {ct::Key(CM_PROPERTY_GAIN, 1.0, 2.0)},
                 "volume=0.5"},
        // Louder than the samples hold: clamped to 16 bits.
        GainCase{"clamped", {}, {ct::Key(CM_PROPERTY_GAIN, 0.0, 2.5)}, "volume=2.5"},
        GainCase{"ramp",
                 {},
                 {ct::Key(CM_PROPERTY_GAIN, 0.0, 1.0), ct::Key(CM_PROPERTY_GAIN, 2.0, 0.0)},
                 "aeval=val(0)*(1-t/2)|val(1)*(1-t/2)"},
        GainCase{"eased",
                 {ct::Key(CM_PROPERTY_GAIN, 0.5, 1.0, 0, 0, 0, CM_EASE_IN_OUT), ct::Key(CM_PROPERTY_GAIN, 1.5, 0.2)},
                 {},
                 "aeval=val(0)*if(lt(t\\,0.5)\\,1\\,if(gt(t\\,1.5)\\,0.2\\,1-0.8*(t-0.5)*(t-0.5)*(3-2*(t-0.5))))|"
                 "val(1)*if(lt(t\\,0.5)\\,1\\,if(gt(t\\,1.5)\\,0.2\\,1-0.8*(t-0.5)*(t-0.5)*(3-2*(t-0.5))))"}),
    [](const testing::TestParamInfo<GainCase>& info) { return std::string(info.param.Name); });

} // namespace
