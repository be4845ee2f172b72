// The audio of a composition against FFmpeg's own filters on the same two
// files: crossfades against acrossfade with the same curve, fades against
// afade, a mono file's level against pan, within 1 LSB; and a seek against
// the continuous read.
#include "ComposeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Runs FFmpeg with the given inputs and filter and returns its output as interleaved 16-bit stereo
// at 48 kHz, the layout the composition's own samples are compared in. A failed run gives an empty
// vector, so callers must check the size before they compare samples.
std::vector<std::int16_t> FfmpegAudio(const std::string& name, const std::string& inputsAndFilter)
{
    const std::string out = ct::Output(name + ".s16");
    if (!ct::Ffmpeg(inputsAndFilter + " -f s16le -ac 2 -ar 48000 " + out))
        return {};
    const auto bytes = ct::ReadBytes(out);
    // Integer division drops an odd last byte, and the copy below takes its length from samples,
    // so it stays inside both buffers.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Compares only the length both have in common: two vectors of different length, or an empty one,
// can still give 0. The tests therefore assert equal sizes before they call it.
int LargestDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

// Name serves twice: as the test's name, which gtest wants unique and made of letters, digits and
// underscores, and as the name of FFmpeg's output file.
struct CrossfadeCase {
    const char* Name;
    int Kind;
    // FFmpeg's name for the curve, given to acrossfade for the falling side (c1) and the rising
    // side (c2) alike.
    const char* Curve;
};

class CrossfadeAgainstAcrossfade : public testing::TestWithParam<CrossfadeCase> {};

// a.wav (2 s) at 0 and b.wav at 1.5 s, crossfading for 0.5 s from b's
// start: what acrossfade=d=0.5 makes of the two, 3.5 s in all.
TEST_P(CrossfadeAgainstAcrossfade, MatchesFfmpegWithinOneLsb)
{
    const CrossfadeCase& c = GetParam();
    const ct::CompositionPtr composition = ct::Create();
    const int track = CMAddTrack(composition.get(), CM_TRACK_AUDIO);
    const int a = ct::AddClip(composition.get(), track, "a.wav", ct::Placed(0.0));
    // a ends at 2 s, so the two clips overlap for exactly the 0.5 s that the transition lasts.
    const int b = ct::AddClip(composition.get(), track, "b.wav", ct::Placed(1.5));
    const CMTransitionParams through = ct::Through(c.Kind, 0.5);
    ASSERT_EQ(CMAddTransition(composition.get(), track, a, b, &through), CM_OK);
    const std::vector<std::int16_t> ours = ct::ReadAllAudio(composition.get(), 1000);
    const std::vector<std::int16_t> theirs =
        FfmpegAudio(c.Name, "-i " + ct::Media("a.wav") + " -i " + ct::Media("b.wav") +
                                " -filter_complex acrossfade=d=0.5:c1=" + c.Curve + ":c2=" + c.Curve);
    // 2 s + 2 s - 0.5 s = 3.5 s, and 3.5 * 48000 = 168000 sample frames. Checking against a number
    // first keeps two empty results from passing as equal.
    ASSERT_EQ(ours.size(), std::size_t(168000 * ct::kChannels));
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_LE(LargestDifference(ours, theirs), 1);
}

// Halfway through, the linear curve (tri) has both files at 0.5, while the quarter sine (qsin) has
// both at about 0.707, so that the squares of the two gains add up to 1.
INSTANTIATE_TEST_SUITE_P(Curves, CrossfadeAgainstAcrossfade,
                         testing::Values(CrossfadeCase{"linear", CM_CROSSFADE_LINEAR, "tri"},
                                         CrossfadeCase{"equalpower", CM_CROSSFADE_EQUAL_POWER, "qsin"}),
                         [](const testing::TestParamInfo<CrossfadeCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(AudioFade, InAndOutMatchFfmpegsAfade)
{
    const ct::CompositionPtr composition = ct::Create();
    const int track = CMAddTrack(composition.get(), CM_TRACK_AUDIO);
    CMClipParams params = ct::Placed(0.0);
    params.dFadeIn = 0.5;
    // The clip is 2 s long, so a fade-out of 0.25 s begins at 1.75 s, which is the st=1.75 given
    // to afade below.
    params.dFadeOut = 0.25;
    ASSERT_EQ(ct::AddClip(composition.get(), track, "a.wav", params), 0);
    const std::vector<std::int16_t> ours = ct::ReadAllAudio(composition.get(), 777);
    const std::vector<std::int16_t> theirs =
        FfmpegAudio("afade", "-i " + ct::Media("a.wav") + " -af afade=t=in:d=0.5,afade=t=out:st=1.75:d=0.25");
    ASSERT_EQ(ours.size(), std::size_t(96000 * ct::kChannels));
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_LE(LargestDifference(ours, theirs), 1);
    // The fade-in starts from gain 0, so the first sample must be exactly 0; the comparison above
    // would let a 1 through.
    EXPECT_EQ(ours[0], 0);
}

// Two audio tracks and a crossfade: a read from any sample frame after a
// seek gives what the continuous read gave there.
TEST(AudioSeek, GivesWhatTheContinuousReadGives)
{
    const ct::CompositionPtr composition = ct::Create();
    const int music = CMAddTrack(composition.get(), CM_TRACK_AUDIO);
    const int voice = CMAddTrack(composition.get(), CM_TRACK_AUDIO);
    const int a = ct::AddClip(composition.get(), music, "a.wav", ct::Placed(0.0));
    // b starts 0.8 s before a ends, which is longer than the 0.4 s crossfade: the transition must
    // be accepted with an overlap longer than itself.
    CMClipParams faded = ct::Placed(1.2);
    faded.dFadeOut = 0.3;
    const int b = ct::AddClip(composition.get(), music, "b.wav", faded);
    const CMTransitionParams through = ct::Through(CM_CROSSFADE_EQUAL_POWER, 0.4);
    ASSERT_EQ(CMAddTransition(composition.get(), music, a, b, &through), CM_OK);
    CMClipParams quiet = ct::Placed(0.7, 1.9);
    quiet.Volum = 40;
    // Clip indexes count per track: this is the third clip of the composition but the first on the
    // voice track, hence 0.
    ASSERT_EQ(ct::AddClip(composition.get(), voice, "b.wav", quiet), 0);
    const std::vector<std::int16_t> all = ct::ReadAllAudio(composition.get(), 4096);
    // The music track ends last, at 1.2 s + 2 s = 3.2 s, which makes 153600 sample frames.
    ASSERT_EQ(all.size(), std::size_t(48000 * 3.2 * ct::kChannels));
    std::vector<std::int16_t> block(999 * ct::kChannels);
    // The order jumps back and forth, so no read can lean on the state the one before it left.
    // 57600 is the first sample frame of the crossfade (1.2 s), 33611 lies just after the voice
    // comes in at 33600, 150000 is inside the fade-out that starts at 139200, and 153000 is close
    // to the end.
    for (const std::int64_t at : {150000LL, 0LL, 57600LL, 33611LL, 80001LL, 153000LL}) {
        ASSERT_EQ(CMSeekAudio(composition.get(), at), CM_OK);
        const int got = CMReadAudio(composition.get(), block.data(), 999);
        // A read that reaches the end gives only what is left: from 153000 that is 600 sample
        // frames, not 999.
        ASSERT_EQ(got, std::min<std::int64_t>(999, 153600 - at));
        // Positions count sample frames and the vectors hold single samples, hence the factor
        // kChannels. Only the part just read is compared, since after a short read the rest of
        // block still holds older samples.
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + got * ct::kChannels,
                               all.begin() + at * ct::kChannels))
            << "at " << at;
    }
}

// Pan is the whole FFmpeg audio filter for the case, not only a pan expression: the stereo case
// uses anull, which passes the audio through.
struct MonoCase {
    const char* Name;
    int Level;
    const char* File;
    const char* Pan;
};

class MonoLevel : public testing::TestWithParam<MonoCase> {};

// A mono file in stereo output at 0 dB or -3 dB on each channel, against
// FFmpeg's pan with the same factors; a stereo file as it is either way.
TEST_P(MonoLevel, MatchesPanWithinOneLsb)
{
    const MonoCase& c = GetParam();
    CMOutputFormat format = ct::Format();
    // The level belongs to the output format and so has to be set before CMCreate, which is why
    // this test makes its composition itself instead of through ct::Create.
    format.MonoLevel = c.Level;
    CMComposition* made = nullptr;
    ASSERT_EQ(CMCreate(&format, &made), CM_OK);
    const ct::CompositionPtr composition(made);
    const int track = CMAddTrack(composition.get(), CM_TRACK_AUDIO);
    ASSERT_EQ(ct::AddClip(composition.get(), track, c.File, ct::Placed(0.0)), 0);
    const std::vector<std::int16_t> ours = ct::ReadAllAudio(composition.get(), 1024);
    const std::vector<std::int16_t> theirs =
        FfmpegAudio(c.Name, "-i " + ct::Media(c.File) + " -af '" + c.Pan + "'");
    ASSERT_EQ(ours.size(), std::size_t(96000 * ct::kChannels));
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_LE(LargestDifference(ours, theirs), 1);
}

// -3 dB is a factor of 0.70710678, the square root of one half: a mono sample of 10000 becomes
// 7071 on each side. The last case asks for -3 dB with a stereo file and expects it unchanged,
// which shows that the level touches mono files only.
INSTANTIATE_TEST_SUITE_P(
    Levels, MonoLevel,
    testing::Values(MonoCase{"mono0db", CM_MONO_0DB, "mono.wav", "pan=stereo|c0=c0|c1=c0"},
                    MonoCase{"mono3db", CM_MONO_MINUS_3DB, "mono.wav",
                             "pan=stereo|c0=0.70710678*c0|c1=0.70710678*c0"},
                    MonoCase{"stereo3db", CM_MONO_MINUS_3DB, "b.wav", "anull"}),
    [](const testing::TestParamInfo<MonoCase>& info) { return std::string(info.param.Name); });

// A plain test that does not use the fixture above; the parameterized ones are registered under
// Levels/MonoLevel, so the two suites do not collide.
TEST(MonoLevel, AnUnknownLevelIsRefused)
{
    CMOutputFormat format = ct::Format();
    format.MonoLevel = 2;
    CMComposition* composition = nullptr;
    EXPECT_EQ(CMCreate(&format, &composition), CM_ERROR_ARGUMENT);
    // A refused CMCreate must leave the pointer null, so there is nothing for the caller to
    // release.
    EXPECT_EQ(composition, nullptr);
}

} // namespace
