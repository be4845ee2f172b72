// "A clip with its sound": a video clip flagged CM_CLIP_WITH_SOUND sounds
// exactly as its file entered a second time on an audio track with the
// same place, trims, volume and fades would, and a dissolve between two
// such clips as the same two sounds crossfading with equal power.
#include "ComposeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct SoundCase {
    const char* Name;
    CMClipParams First;
    CMClipParams Second; // dStart 0: no second clip
    double Dissolve;     // seconds, 0: none
};

CMClipParams Clip(double start, double end, double trimFrom, double trimTo, double fadeIn = 0.0,
                  double fadeOut = 0.0, int volume = 100)
{
    CMClipParams params = ct::Placed(start, end);
    params.dTrimFrom = trimFrom;
    params.dTrimTo = trimTo;
    params.dFadeIn = fadeIn;
    params.dFadeOut = fadeOut;
    params.Volum = volume;
    return params;
}

// The audio of the case, built with the sounds brought by the video clips
// (withSound) or listed again on an audio track.
std::vector<std::int16_t> Audio(const SoundCase& c, bool withSound, CMInfo& info)
{
    const ct::CompositionPtr composition = ct::Create();
    const int video = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    const int audio = withSound ? -1 : CMAddTrack(composition.get(), CM_TRACK_AUDIO);
    std::vector<CMClipParams> clips{c.First};
    if (c.Second.dStart > 0.0)
        clips.push_back(c.Second);
    const char* files[] = {"c.mp4", "d.mp4"};
    for (std::size_t i = 0; i < clips.size(); ++i) {
        CMClipParams picture = clips[i];
        picture.Flags = withSound ? CM_CLIP_WITH_SOUND : 0;
        if (ct::AddClip(composition.get(), video, files[i], picture) != int(i))
            return {};
        if (!withSound && ct::AddClip(composition.get(), audio, files[i], clips[i]) != int(i))
            return {};
    }
    if (c.Dissolve > 0.0) {
        const CMTransitionParams dissolve = ct::Through(CM_TRANSITION_DISSOLVE, c.Dissolve);
        const CMTransitionParams crossfade = ct::Through(CM_CROSSFADE_EQUAL_POWER, c.Dissolve);
        if (CMAddTransition(composition.get(), video, 0, 1, &dissolve) != CM_OK)
            return {};
        if (!withSound && CMAddTransition(composition.get(), audio, 0, 1, &crossfade) != CM_OK)
            return {};
    }
    CMGetInfo(composition.get(), &info);
    return ct::ReadAllAudio(composition.get(), 1500);
}

class ClipWithSound : public testing::TestWithParam<SoundCase> {};

TEST_P(ClipWithSound, SoundsAsItsFileListedAgainUnderAudio)
{
    CMInfo brought{};
    CMInfo listed{};
    const std::vector<std::int16_t> ours = Audio(GetParam(), true, brought);
    const std::vector<std::int16_t> again = Audio(GetParam(), false, listed);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(brought.TotalSamples, listed.TotalSamples);
    EXPECT_EQ(brought.AudioTracks, 0);
    EXPECT_EQ(std::size_t(brought.TotalSamples * ct::kChannels), ours.size());
    EXPECT_TRUE(ours == again);
    EXPECT_GT(*std::max_element(ours.begin(), ours.end()), 8000);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, ClipWithSound,
    testing::Values(SoundCase{"whole", Clip(0.0, 0.0, 0.0, 0.0), {}, 0.0},
                    SoundCase{"placedandtrimmed", Clip(0.5, 0.0, 0.4, 2.4, 0.0, 0.0, 70), {}, 0.0},
                    SoundCase{"faded", Clip(0.2, 2.0, 0.0, 0.0, 0.5, 0.3), {}, 0.0},
                    SoundCase{"dissolve", Clip(0.0, 0.0, 0.0, 0.0), Clip(2.0, 0.0, 0.5, 0.0, 0.0, 0.4), 0.8}),
    [](const testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.Name); });

TEST(ClipWithSound, IsRefusedWhereThereIsNoSound)
{
    const ct::CompositionPtr composition = ct::Create();
    const int video = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    const int audio = CMAddTrack(composition.get(), CM_TRACK_AUDIO);
    CMClipParams withSound = ct::Placed(0.0);
    withSound.Flags = CM_CLIP_WITH_SOUND;
    EXPECT_EQ(ct::AddClip(composition.get(), video, "a.mp4", withSound), CM_ERROR_SOURCE);
    EXPECT_EQ(ct::AddClip(composition.get(), audio, "c.mp4", withSound), CM_ERROR_ARGUMENT);
    CMClipParams unknown = ct::Placed(0.0);
    unknown.Flags = 4;
    EXPECT_EQ(ct::AddClip(composition.get(), video, "c.mp4", unknown), CM_ERROR_ARGUMENT);
    // Without the flag a video clip is silent, as before.
    EXPECT_EQ(ct::AddClip(composition.get(), video, "c.mp4", ct::Placed(0.0)), 0);
    CMInfo info{};
    CMGetInfo(composition.get(), &info);
    EXPECT_EQ(info.TotalSamples, 0);
}

} // namespace
