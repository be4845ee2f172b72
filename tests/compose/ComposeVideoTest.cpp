// The video of a composition against FFmpeg's own filters on the same two
// files: a dissolve against xfade's fade, a dip to black against its
// fadeblack, wipes against its wipes (to the pixel), fades against fade.
// xfade works on one plane at a time here (extractplanes), so that each
// YV12 plane meets the filter at its own size.
#include "ComposeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

constexpr int kChromaWidth = ct::kWidth / 2;
constexpr int kChromaHeight = ct::kHeight / 2;
constexpr std::size_t kLuma = std::size_t(ct::kWidth) * ct::kHeight;
constexpr std::size_t kChroma = std::size_t(kChromaWidth) * kChromaHeight;

// a.mp4 (3 s) at 0 and b.mp4 at 1 s on one track, with a transition of 1 s
// from b's start: what xfade's offset=1:duration=1 makes of the two.
Frames Transitioned(int kind, std::uint32_t colour = 0)
{
    const ct::CompositionPtr composition = ct::Create();
    const int track = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    const int a = ct::AddClip(composition.get(), track, "a.mp4", ct::Placed(0.0));
    const int b = ct::AddClip(composition.get(), track, "b.mp4", ct::Placed(1.0));
    const CMTransitionParams through = ct::Through(kind, 1.0, colour);
    if (CMAddTransition(composition.get(), track, a, b, &through) != CM_OK)
        return {};
    return ct::ReadAllFrames(composition.get());
}

struct TransitionCase {
    const char* Name;
    int Kind;
    std::uint32_t Colour;
    const char* Xfade;
    int Tolerance;
    // xfade goes on past its duration at progress 0 (frames 50 and 51
    // here), where its left and up wipes still keep column or row 0 of the
    // outgoing clip (x > 0 is the edge's test); here the transition's 25
    // frames are followed by the incoming clip alone.
    bool KeepsEdgeAtZero;
};

// Copies column 0 (left wipe) or row 0 (up wipe) of every plane from one
// frame into the other.
void ForgetEdgeAtZero(std::vector<std::uint8_t>& into, const std::vector<std::uint8_t>& from, int kind)
{
    const struct {
        std::size_t At;
        int Width, Height;
    } planes[] = {{0, ct::kWidth, ct::kHeight},
                  {kLuma, kChromaWidth, kChromaHeight},
                  {kLuma + kChroma, kChromaWidth, kChromaHeight}};
    for (const auto& plane : planes) {
        const int count = kind == CM_TRANSITION_WIPE_LEFT ? plane.Height : plane.Width;
        for (int i = 0; i < count; ++i) {
            const std::size_t at =
                plane.At + (kind == CM_TRANSITION_WIPE_LEFT ? std::size_t(i) * plane.Width : std::size_t(i));
            into[at] = from[at];
        }
    }
}

class TransitionAgainstXfade : public testing::TestWithParam<TransitionCase> {};

TEST_P(TransitionAgainstXfade, MatchesFfmpegOnEveryPlaneOfEveryFrame)
{
    const TransitionCase& c = GetParam();
    const Frames ours = Transitioned(c.Kind, c.Colour);
    const Frames theirs = ct::Xfade(c.Name, std::string("transition=") + c.Xfade + ":duration=1:offset=1");
    ASSERT_EQ(ours.size(), 100u);
    ASSERT_EQ(theirs.size(), ours.size());
    Frames theirsCompared = theirs;
    if (c.KeepsEdgeAtZero) {
        EXPECT_NE(ours[50], theirs[50]);
        for (std::size_t n = 50; n < 52; ++n)
            ForgetEdgeAtZero(theirsCompared[n], ours[n], c.Kind);
    }
    EXPECT_LE(ct::LargestDifference(ours, theirsCompared), c.Tolerance);
    // The frames before and after the transition are the clips' own.
    EXPECT_EQ(ours[10], theirs[10]);
    EXPECT_EQ(ours[80], theirs[80]);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TransitionAgainstXfade,
    testing::Values(TransitionCase{"dissolve", CM_TRANSITION_DISSOLVE, 0, "fade", 1, false},
                    // xfade's fadeblack on a plane alone (gray) dips every
                    // plane to 0: the colour Y 0, U 0, V 0.
                    TransitionCase{"dip", CM_TRANSITION_DIP, 0, "fadeblack", 1, false},
                    TransitionCase{"wipeleft", CM_TRANSITION_WIPE_LEFT, 0, "wipeleft", 0, true},
                    TransitionCase{"wiperight", CM_TRANSITION_WIPE_RIGHT, 0, "wiperight", 0, false},
                    TransitionCase{"wipeup", CM_TRANSITION_WIPE_UP, 0, "wipeup", 0, true},
                    TransitionCase{"wipedown", CM_TRANSITION_WIPE_DOWN, 0, "wipedown", 0, false}),
    [](const testing::TestParamInfo<TransitionCase>& info) { return std::string(info.param.Name); });

// A wipe's edge, found from the pictures alone: at step k of n, a left
// wipe shows the outgoing clip on luma columns 0 to trunc(width * (1 -
// k / n)) and the incoming one beyond, on every row.
TEST(Wipe, EdgeSitsWhereTheProgressSays)
{
    const Frames wiped = Transitioned(CM_TRANSITION_WIPE_LEFT);
    const Frames a = ct::Alone("a.mp4", 0.0);
    const Frames b = ct::Alone("b.mp4", 1.0);
    ASSERT_EQ(wiped.size(), 100u);
    for (const int step : {0, 1, 7, 12, 24}) {
        const std::size_t n = std::size_t(25 + step);
        const int edge = int(float(ct::kWidth) * (1.f - float(step) / 25.f));
        for (int y = 0; y < ct::kHeight; ++y)
            for (int x = 0; x < ct::kWidth; ++x) {
                const std::size_t i = std::size_t(y) * ct::kWidth + std::size_t(x);
                ASSERT_EQ(wiped[n][i], x > edge ? b[n][i] : a[n][i]) << "step " << step << " x " << x;
            }
    }
}

TEST(Fade, InAndOutMatchFfmpegsFade)
{
    const ct::CompositionPtr composition = ct::Create();
    const int track = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    CMClipParams params = ct::Placed(0.0);
    params.dFadeIn = 1.0;
    params.dFadeOut = 0.6;
    ASSERT_EQ(ct::AddClip(composition.get(), track, "a.mp4", params), 0);
    const Frames ours = ct::ReadAllFrames(composition.get());
    const std::string out = ct::Output("fade.yuv");
    ASSERT_TRUE(ct::Ffmpeg("-i " + ct::Media("a.mp4") +
                           " -vf fade=t=in:st=0:d=1,fade=t=out:st=2.4:d=0.6 -f rawvideo -pix_fmt yuv420p " + out));
    // FFmpeg's yuv420p holds U before V; YV12 the other way round.
    const auto raw = ct::ReadBytes(out);
    Frames theirs;
    for (std::size_t n = 0; (n + 1) * (kLuma + 2 * kChroma) <= raw.size(); ++n) {
        const auto at = raw.begin() + n * (kLuma + 2 * kChroma);
        std::vector<std::uint8_t> frame(at, at + kLuma);
        frame.insert(frame.end(), at + kLuma + kChroma, at + kLuma + 2 * kChroma);
        frame.insert(frame.end(), at + kLuma, at + kLuma + kChroma);
        theirs.push_back(std::move(frame));
    }
    ASSERT_EQ(ours.size(), 75u);
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_LE(ct::LargestDifference(ours, theirs), 1);
    // Frame 0 is black; the frames between the fades are the clip's own.
    EXPECT_TRUE(std::all_of(ours[0].begin(), ours[0].begin() + kLuma, [](std::uint8_t y) { return y == 16; }));
    EXPECT_EQ(ours[40], theirs[40]);
}

} // namespace
