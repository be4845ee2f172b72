// Ducking: music lowered while a voice has signal, falling before it
// (looking ahead) and rising after it in straight lines, as the same music
// with that gain envelope keyframed gives it, within 1 LSB; a seek against
// the continuous read; and what is refused.
#include "ComposeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Track indexes as CMAddTrack hands them out, in the order of adding. MusicAndVoice ignores the
// returned values and relies on this, so the music track has to be added first.
constexpr int kMusic = 0;
constexpr int kVoice = 1;

// Music: a.wav at 0 s and again at 2 s (4 s); voice: b.wav from 1 s to 3 s.
ct::CompositionPtr MusicAndVoice()
{
    ct::CompositionPtr composition = ct::Create();
    CMAddTrack(composition.get(), CM_TRACK_AUDIO);
    CMAddTrack(composition.get(), CM_TRACK_AUDIO);
    ct::AddClip(composition.get(), kMusic, "a.wav", ct::Placed(0.0));
    // Starts exactly where the first copy ends, so the music runs on through 2 s, in the middle of
    // the voice.
    ct::AddClip(composition.get(), kMusic, "a.wav", ct::Placed(2.0));
    ct::AddClip(composition.get(), kVoice, "b.wav", ct::Placed(1.0));
    return composition;
}

// A threshold of -40 dB and a depth of 12 dB, the same for every test here; only the two ramp
// times, in seconds, vary. The expected gain in the test below is worked out from the same 12 dB,
// so the two must change together.
CMDucking Ducking(double attack, double release)
{
    return CMDucking{-40.0, 12.0, attack, release};
}

struct DuckCase {
    const char* Name;
    double Attack;
    double Release;
};

class Duck : public testing::TestWithParam<DuckCase> {};

TEST_P(Duck, LowersTheMusicAsItsEnvelopeSays)
{
    const DuckCase& c = GetParam();
    const ct::CompositionPtr ducked = MusicAndVoice();
    const CMDucking ducking = Ducking(c.Attack, c.Release);
    ASSERT_EQ(CMSetDucking(ducked.get(), kMusic, kVoice, &ducking), CM_OK);
    const std::vector<std::int16_t> ours = ct::ReadAllAudio(ducked.get(), 2000);

    // The voice has signal from sample frame 48000 to 143999: the music is
    // at -12 dB there, falling from 1 over `attack` sample frames before
    // and rising back over `release` after.
    const double lowered = static_cast<float>(std::pow(10.0, -12.0 / 20.0));
    // Whole sample frames: 0.02 s becomes 960 and 0.1 s becomes 4800.
    const double attack = std::round(c.Attack * 48000.0);
    const double release = std::round(c.Release * 48000.0);
    const ct::CompositionPtr envelope = MusicAndVoice();
    // The outer keys sit on the last and first sample frames at full gain, just outside the ramps.
    // With an attack of 960 the first key is at 47039, so 47040 is the first sample frame lowered
    // and 48000 the first at full depth. With a release of 4800 the gain leaves its lowest value
    // after 143999 and is back at 1 at 148800. Clip -1 puts the keys on the track, so one envelope
    // spans both music clips.
    for (const CMKeyframe& key : {ct::Key(CM_PROPERTY_GAIN, (48000.0 - attack - 1.0) / 48000.0, 1.0),
                                  ct::Key(CM_PROPERTY_GAIN, 1.0, lowered),
                                  ct::Key(CM_PROPERTY_GAIN, 143999.0 / 48000.0, lowered),
                                  ct::Key(CM_PROPERTY_GAIN, (144000.0 + release) / 48000.0, 1.0)})
        ASSERT_EQ(CMAddKeyframe(envelope.get(), kMusic, -1, &key), CM_OK);
    const std::vector<std::int16_t> expected = ct::ReadAllAudio(envelope.get(), 2000);
    ASSERT_EQ(ours.size(), std::size_t(192000 * ct::kChannels));
    ASSERT_EQ(expected.size(), ours.size());
    int largest = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
        largest = std::max(largest, std::abs(int(ours[i]) - int(expected[i])));
    EXPECT_LE(largest, 1);
    // Before the fall and after the rise the music is as it is.
    const ct::CompositionPtr plain = MusicAndVoice();
    const std::vector<std::int16_t> undisturbed = ct::ReadAllAudio(plain.get(), 2000);
    // The longest attack starts its fall at 48000 - 4800 = 43200, so the first 40000 sample frames
    // must be identical in both cases, not merely within 1.
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + 40000 * ct::kChannels, undisturbed.begin()));
    // Sample frame 100000 lies in the middle of the voice. The voice itself is the same in both
    // results, so a difference can come only from the lowered music; without this check, ducking
    // and keyframes that both did nothing would pass.
    EXPECT_NE(ours[100000 * ct::kChannels], undisturbed[100000 * ct::kChannels]);
}

INSTANTIATE_TEST_SUITE_P(Ramps, Duck,
                         testing::Values(DuckCase{"short", 0.02, 0.1}, DuckCase{"long", 0.1, 0.3}),
                         [](const testing::TestParamInfo<DuckCase>& info) { return std::string(info.param.Name); });

TEST(Ducking, SeekGivesWhatTheContinuousReadGives)
{
    const ct::CompositionPtr composition = MusicAndVoice();
    const CMDucking ducking = Ducking(0.1, 0.3);
    ASSERT_EQ(CMSetDucking(composition.get(), kMusic, kVoice, &ducking), CM_OK);
    const std::vector<std::int16_t> all = ct::ReadAllAudio(composition.get(), 4096);
    std::vector<std::int16_t> block(999 * ct::kChannels);
    // With these ramps the music falls from 43200 to 48000 and rises from 144000 to 158400. A seek
    // to 44000 must already know of a voice that starts later, and one to 150000 must still know
    // of a voice that has ended. The blocks at 47990 and 143500 run across the voice's start and
    // end.
    for (const std::int64_t at : {150000LL, 0LL, 44000LL, 143500LL, 47990LL, 191500LL}) {
        ASSERT_EQ(CMSeekAudio(composition.get(), at), CM_OK);
        const int got = CMReadAudio(composition.get(), block.data(), 999);
        // The last position, 191500, leaves only 500 of the 192000 sample frames.
        ASSERT_EQ(got, std::min<std::int64_t>(999, 192000 - at));
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + got * ct::kChannels, all.begin() + at * ct::kChannels))
            << "at " << at;
    }
}

TEST(Ducking, AnswersEachRefusalWithItsError)
{
    const ct::CompositionPtr composition = MusicAndVoice();
    const int video = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    const CMDucking good = Ducking(0.1, 0.3);
    // Each refused row changes one thing from the good settings, so its error can have only that
    // cause. The good row comes last and shows that the refusals before it leave the composition
    // usable.
    const struct {
        const char* Name;
        int Track, Key;
        CMDucking Ducking;
        int Expected;
    } cases[] = {
        {"threshold above 0", kMusic, kVoice, {3.0, 12.0, 0.1, 0.3}, CM_ERROR_ARGUMENT},
        {"negative depth", kMusic, kVoice, {-40.0, -1.0, 0.1, 0.3}, CM_ERROR_ARGUMENT},
        {"attack too long", kMusic, kVoice, {-40.0, 12.0, 11.0, 0.3}, CM_ERROR_ARGUMENT},
        {"NaN release", kMusic, kVoice, {-40.0, 12.0, 0.1, NAN}, CM_ERROR_ARGUMENT},
        {"under itself", kMusic, kMusic, good, CM_ERROR_ARGUMENT},
        {"a video track", video, kVoice, good, CM_ERROR_TRACK},
        {"a video key", kMusic, video, good, CM_ERROR_TRACK},
        {"no such key", kMusic, 9, good, CM_ERROR_TRACK},
        {"no such track", 9, kVoice, good, CM_ERROR_TRACK},
        {"good", kMusic, kVoice, good, CM_OK},
    };
    // EXPECT rather than ASSERT, so that one wrong answer does not hide the rows after it; the
    // name tells which row failed.
    for (const auto& k : cases)
        EXPECT_EQ(CMSetDucking(composition.get(), k.Track, k.Key, &k.Ducking), k.Expected) << k.Name;
    EXPECT_EQ(CMSetDucking(nullptr, kMusic, kVoice, &good), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMSetDucking(composition.get(), kMusic, kVoice, nullptr), CM_ERROR_ARGUMENT);
    std::int16_t samples[4];
    // The first read fixes the composition: the same call that succeeded in the table is now
    // refused with CM_ERROR_FIXED. Ducking therefore has to be set before any reading starts.
    ASSERT_EQ(CMReadAudio(composition.get(), samples, 2), 2);
    EXPECT_EQ(CMSetDucking(composition.get(), kMusic, kVoice, &good), CM_ERROR_FIXED);
}

} // namespace
