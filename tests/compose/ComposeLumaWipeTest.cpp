// The luma wipe of a composition as a host makes it: against FFmpeg's xfade
// with the wipe's formula as its custom expression, plane by plane (hard
// edges equal, soft ones within 1); a matte file; a seek against stepping;
// and the refusals.
#include "ComposeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

constexpr std::size_t kLuma = std::size_t(ct::kWidth) * ct::kHeight;
constexpr std::size_t kChroma = kLuma / 4;

CMLumaWipeParams Wipe(double softness, int matte, int invert = 0, double seconds = 1.0)
{
    CMLumaWipeParams params{};
    params.dDuration = seconds;
    params.dSoftness = softness;
    params.Matte = matte;
    params.Invert = invert;
    return params;
}

// a.mp4 at 0 and b.mp4 at 1 s with a luma wipe of 1 s from b's start, as
// ComposeVideoTest's transitions are.
Frames Wiped(const CMLumaWipeParams& params, const char16_t* matte = nullptr)
{
    const ct::CompositionPtr composition = ct::Create();
    const int track = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    const int a = ct::AddClip(composition.get(), track, "a.mp4", ct::Placed(0.0));
    const int b = ct::AddClip(composition.get(), track, "b.mp4", ct::Placed(1.0));
    if (CMAddLumaWipe(composition.get(), track, a, b, &params, matte) != CM_OK)
        return {};
    return ct::ReadAllFrames(composition.get());
}

// The matte value of a built-in matte, in xfade's expression language, on
// a plane alone: X, Y, W and H are that plane's, whose sample centres are
// where the luma plane's fractions put them.
std::string MatteExpression(int matte)
{
    switch (matte) {
    case CM_MATTE_LEFT_TO_RIGHT:
        return "(X+0.5)/W";
    case CM_MATTE_DIAGONAL:
        return "((X+0.5)/W+(Y+0.5)/H)/2";
    default:
        return "hypot(X+0.5-W/2\\,Y+0.5-H/2)/hypot(W/2\\,H/2)";
    }
}

// The wipe as xfade's custom transition: the order M = floor(value *
// 65536) (inverted 65535 - M), the edge u = (1 - P) (1 + s) 65536 (xfade's
// P is the outgoing share), and A (1 - t) + B t with t = clip((u - M) / (s
// 65536), 0, 1), or B below the edge and A elsewhere for a hard one.
std::string WipeExpression(const CMLumaWipeParams& params)
{
    std::string order = "floor(" + MatteExpression(params.Matte) + "*65536)";
    if (params.Invert)
        order = "(65535-" + order + ")";
    const std::string s = std::to_string(params.dSoftness);
    const std::string edge = "(1-P)*(1+" + s + ")*65536";
    if (params.dSoftness == 0.0)
        return "if(lt(" + order + "\\," + edge + ")\\,B\\,A)";
    const std::string t = "clip((" + edge + "-" + order + ")/(" + s + "*65536)\\,0\\,1)";
    return "A*(1-" + t + ")+B*" + t;
}

struct WipeCase {
    const char* Name;
    CMLumaWipeParams Params;
    int Tolerance;
};

class LumaWipeAgainstXfade : public testing::TestWithParam<WipeCase> {};

TEST_P(LumaWipeAgainstXfade, MatchesFfmpegOnEveryPlaneOfEveryFrame)
{
    const WipeCase& c = GetParam();
    const Frames ours = Wiped(c.Params);
    const Frames theirs =
        ct::Xfade(std::string("luma-") + c.Name, "transition=custom:expr='" + WipeExpression(c.Params) +
                                                     "':duration=1:offset=1");
    ASSERT_EQ(ours.size(), 100u);
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_LE(ct::LargestDifference(ours, theirs), c.Tolerance);
    // Inside the transition both clips show.
    EXPECT_NE(ours[37], ours[36]);
}

INSTANTIATE_TEST_SUITE_P(
    Wipes, LumaWipeAgainstXfade,
    testing::Values(WipeCase{"hard", Wipe(0.0, CM_MATTE_LEFT_TO_RIGHT), 0},
                    WipeCase{"hardcircleinverted", Wipe(0.0, CM_MATTE_CIRCLE, 1), 0},
                    WipeCase{"soft", Wipe(0.25, CM_MATTE_LEFT_TO_RIGHT), 1},
                    WipeCase{"softdiagonal", Wipe(1.0, CM_MATTE_DIAGONAL), 1},
                    WipeCase{"softcircleinverted", Wipe(0.1, CM_MATTE_CIRCLE, 1), 1}),
    [](const testing::TestParamInfo<WipeCase>& info) { return std::string(info.param.Name); });

// A matte file whose left half is black and right half white: with a hard
// edge the black half changes on the wipe's second frame and the white
// half not before the wipe ends, on every plane; inverted, the other way
// round.
TEST(LumaWipe, MatteFileGivesTheOrder)
{
    const std::string png = ct::Output("halves.png");
    ASSERT_TRUE(ct::Ffmpeg("-f lavfi -i color=black:s=160x96,drawbox=x=80:y=0:w=80:h=96:color=white:t=fill "
                           "-frames:v 1 " + png));
    const std::u16string matte = ct::Path16(png);
    const Frames a = ct::Alone("a.mp4", 0.0);
    const Frames b = ct::Alone("b.mp4", 1.0);
    for (const int invert : {0, 1}) {
        const Frames wiped = Wiped(Wipe(0.0, CM_MATTE_CLOCK, invert), matte.c_str());
        ASSERT_EQ(wiped.size(), 100u);
        EXPECT_EQ(wiped[25], a[25]);
        for (const std::size_t n : {26u, 37u, 49u}) {
            for (std::size_t i = 0; i < wiped[n].size(); ++i) {
                const bool chroma = i >= kLuma;
                const std::size_t width = chroma ? ct::kWidth / 2 : ct::kWidth;
                const std::size_t x = (chroma ? (i - kLuma) % kChroma : i) % width;
                const bool changed = (x < width / 2) != (invert == 1);
                ASSERT_EQ(wiped[n][i], changed ? b[n][i] : a[n][i]) << "frame " << n << " sample " << i;
            }
        }
        EXPECT_EQ(wiped[50], b[50]);
    }
}

// Any frame read after a seek is the frame stepping gave, across the wipe
// and the clips around it.
TEST(LumaWipe, SeekGivesWhatSteppingGives)
{
    const ct::CompositionPtr composition = ct::Create();
    const int track = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    const int a = ct::AddClip(composition.get(), track, "a.mp4", ct::Placed(0.0));
    const int b = ct::AddClip(composition.get(), track, "b.mp4", ct::Placed(1.0));
    const CMLumaWipeParams params = Wipe(0.3, CM_MATTE_CLOCK);
    ASSERT_EQ(CMAddLumaWipe(composition.get(), track, a, b, &params, nullptr), CM_OK);
    const Frames stepped = ct::ReadAllFrames(composition.get());
    ASSERT_EQ(stepped.size(), 100u);
    for (const int frame : {40, 31, 32, 49, 25, 26, 60, 3, 37}) {
        const SDBitmapInfoHeader* picture = nullptr;
        ASSERT_EQ(CMReadVideoFrame(composition.get(), frame, &picture), frame);
        const std::uint8_t* pixels = SDFramePixels(picture);
        EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + picture->biSizeImage), stepped[std::size_t(frame)])
            << frame;
    }
}

struct Refusal {
    const char* What;
    CMLumaWipeParams Params;
    int Track; // 0 the video track, 1 the audio track, 5 none
    int From, To;
    const char16_t* Matte;
    std::int32_t Error;
};

class LumaWipeRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(LumaWipeRefusals, AnswerTheirErrorAndChangeNothing)
{
    const Refusal& r = GetParam();
    const ct::CompositionPtr composition = ct::Create();
    const int video = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    const int audio = CMAddTrack(composition.get(), CM_TRACK_AUDIO);
    ct::AddClip(composition.get(), video, "a.mp4", ct::Placed(0.0));
    ct::AddClip(composition.get(), video, "b.mp4", ct::Placed(1.0));
    ct::AddClip(composition.get(), audio, "a.wav", ct::Placed(0.0));
    ct::AddClip(composition.get(), audio, "b.wav", ct::Placed(1.0));
    const int track = r.Track == 0 ? video : r.Track == 1 ? audio : r.Track;
    EXPECT_EQ(CMAddLumaWipe(composition.get(), track, r.From, r.To, &r.Params, r.Matte), r.Error);
    // Nothing was added: a good wipe still fits.
    const CMLumaWipeParams good = Wipe(0.2, CM_MATTE_CIRCLE);
    EXPECT_EQ(CMAddLumaWipe(composition.get(), video, 0, 1, &good, nullptr), CM_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, LumaWipeRefusals,
    testing::Values(Refusal{"negativesoftness", Wipe(-0.1, 0), 0, 0, 1, nullptr, CM_ERROR_ARGUMENT},
                    Refusal{"softnessabove1", Wipe(1.5, 0), 0, 0, 1, nullptr, CM_ERROR_ARGUMENT},
                    Refusal{"nansoftness", Wipe(std::nan(""), 0), 0, 0, 1, nullptr, CM_ERROR_ARGUMENT},
                    Refusal{"unknownmatte", Wipe(0.0, 5), 0, 0, 1, nullptr, CM_ERROR_ARGUMENT},
                    Refusal{"negativematte", Wipe(0.0, -1), 0, 0, 1, nullptr, CM_ERROR_ARGUMENT},
                    Refusal{"invert2", Wipe(0.0, 0, 2), 0, 0, 1, nullptr, CM_ERROR_ARGUMENT},
                    Refusal{"negativeduration", Wipe(0.0, 0, 0, -1.0), 0, 0, 1, nullptr, CM_ERROR_ARGUMENT},
                    Refusal{"audiotrack", Wipe(0.0, 0), 1, 0, 1, nullptr, CM_ERROR_ARGUMENT},
                    Refusal{"notrack", Wipe(0.0, 0), 5, 0, 1, nullptr, CM_ERROR_TRACK},
                    Refusal{"noclip", Wipe(0.0, 0), 0, 0, 2, nullptr, CM_ERROR_CLIP},
                    Refusal{"backwards", Wipe(0.0, 0), 0, 1, 0, nullptr, CM_ERROR_TRANSITION},
                    Refusal{"toolong", Wipe(0.0, 0, 0, 2.5), 0, 0, 1, nullptr, CM_ERROR_TRANSITION},
                    Refusal{"nofile", Wipe(0.0, 0), 0, 0, 1, u"/nonexistent/matte.png", CM_ERROR_SOURCE}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.What); });

TEST(LumaWipe, RefusedOnceFixedAndWithoutParams)
{
    const ct::CompositionPtr composition = ct::Create();
    const int video = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    ct::AddClip(composition.get(), video, "a.mp4", ct::Placed(0.0));
    ct::AddClip(composition.get(), video, "b.mp4", ct::Placed(1.0));
    EXPECT_EQ(CMAddLumaWipe(composition.get(), video, 0, 1, nullptr, nullptr), CM_ERROR_ARGUMENT);
    const CMLumaWipeParams params = Wipe(0.0, CM_MATTE_LEFT_TO_RIGHT);
    EXPECT_EQ(CMAddLumaWipe(nullptr, video, 0, 1, &params, nullptr), CM_ERROR_ARGUMENT);
    // A luma wipe is added with its own call, not as a plain transition.
    const CMTransitionParams plain = ct::Through(CM_TRANSITION_LUMA, 1.0);
    EXPECT_EQ(CMAddTransition(composition.get(), video, 0, 1, &plain), CM_ERROR_ARGUMENT);
    const SDBitmapInfoHeader* picture = nullptr;
    ASSERT_EQ(CMReadVideoFrame(composition.get(), 0, &picture), 0);
    EXPECT_EQ(CMAddLumaWipe(composition.get(), video, 0, 1, &params, nullptr), CM_ERROR_FIXED);
}

} // namespace
