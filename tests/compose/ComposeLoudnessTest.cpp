// A loudness target for the whole mix, measured by FFmpeg's ebur128
// filter on what the composition writes: integrated loudness within 0.5 LU
// of the target where the limiter takes little, the true peak below the
// ceiling always; and a seek against the continuous read with the limiter
// at work.
#include "ComposeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

struct Measured {
    double Integrated = NAN; // LUFS
    double TruePeak = NAN;   // dBFS
};

// FFmpeg's ebur128 filter (with true peaks) on 16-bit stereo samples.
Measured Ebur128(const std::vector<std::int16_t>& samples, const std::string& name)
{
    const std::string raw = ct::Output(name + ".loud.s16");
    const std::string log = ct::Output(name + ".loud.log");
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    }
    const std::string command = std::string(QM_TEST_FFMPEG) + " -nostdin -hide_banner -nostats -f s16le -ar 48000 -ac 2 -i " +
                                raw + " -af ebur128=peak=true:framelog=verbose -f null - 2> " + log;
    Measured measured;
    if (std::system(command.c_str()) != 0)
        return measured;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        double value = 0.0;
        if (!(words >> key >> value))
            continue;
        if (key == "I:")
            measured.Integrated = value;
        else if (key == "Peak:")
            measured.TruePeak = value;
    }
    return measured;
}

struct LoudnessCase {
    const char* Name;
    int MusicVolume;       // a.wav (noise) at 0 s, 0: none
    int VoiceVolume;       // b.wav (tones) at 1 s, 0: none
    CMLoudness Target;
    bool MeetsTarget;      // the limiter takes little
};

std::vector<std::int16_t> Mixed(const LoudnessCase& c, int block)
{
    const ct::CompositionPtr composition = ct::Create();
    if (c.MusicVolume > 0) {
        CMClipParams music = ct::Placed(0.0);
        music.Volum = c.MusicVolume;
        ct::AddClip(composition.get(), CMAddTrack(composition.get(), CM_TRACK_AUDIO), "a.wav", music);
    }
    if (c.VoiceVolume > 0) {
        CMClipParams voice = ct::Placed(1.0);
        voice.Volum = c.VoiceVolume;
        ct::AddClip(composition.get(), CMAddTrack(composition.get(), CM_TRACK_AUDIO), "b.wav", voice);
    }
    if (CMSetLoudness(composition.get(), &c.Target) != CM_OK)
        return {};
    return ct::ReadAllAudio(composition.get(), block);
}

class LoudnessTarget : public testing::TestWithParam<LoudnessCase> {};

TEST_P(LoudnessTarget, MeetsTheTargetBelowTheCeiling)
{
    const LoudnessCase& c = GetParam();
    const std::vector<std::int16_t> ours = Mixed(c, 3000);
    ASSERT_FALSE(ours.empty());
    const Measured measured = Ebur128(ours, c.Name);
    ASSERT_FALSE(std::isnan(measured.Integrated));
    ASSERT_FALSE(std::isnan(measured.TruePeak));
    RecordProperty("integrated_lufs", std::to_string(measured.Integrated));
    RecordProperty("true_peak_dbfs", std::to_string(measured.TruePeak));
    if (c.MeetsTarget) {
        EXPECT_NEAR(measured.Integrated, c.Target.dTarget, 0.5);
    }
    EXPECT_LT(measured.TruePeak, c.Target.dCeiling);
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, LoudnessTarget,
    testing::Values(
        // Noise and tones, both loud, brought down to broadcast loudness.
        LoudnessCase{"quieter", 100, 100, {-23.0, -1.0}, true},
        // Quiet tones brought up, their peaks far below the ceiling.
        LoudnessCase{"louder", 0, 20, {-14.0, -1.0}, true},
        // Tones with their peaks at -3.1 dBFS, brought up to -3 LUFS below
        // -4 dBTP: the limiter works on every block.
        LoudnessCase{"limited", 0, 100, {-3.0, -4.0}, false},
        // Noise and tones with the tones' peaks passing the ceiling where
        // they sound alone.
        LoudnessCase{"limitedinparts", 30, 100, {-6.0, -2.0}, false}),
    [](const testing::TestParamInfo<LoudnessCase>& info) { return std::string(info.param.Name); });

TEST(Loudness, SeekGivesWhatTheContinuousReadGives)
{
    const LoudnessCase c{"seek", 100, 60, {-8.0, -2.0}, false};
    const std::vector<std::int16_t> all = Mixed(c, 4096);
    ASSERT_EQ(all.size(), std::size_t(48000 * 3 * ct::kChannels));
    const ct::CompositionPtr composition = ct::Create();
    CMClipParams music = ct::Placed(0.0);
    ct::AddClip(composition.get(), CMAddTrack(composition.get(), CM_TRACK_AUDIO), "a.wav", music);
    CMClipParams voice = ct::Placed(1.0);
    voice.Volum = 60;
    ct::AddClip(composition.get(), CMAddTrack(composition.get(), CM_TRACK_AUDIO), "b.wav", voice);
    ASSERT_EQ(CMSetLoudness(composition.get(), &c.Target), CM_OK);
    std::vector<std::int16_t> block(777 * ct::kChannels);
    for (const std::int64_t at : {100000LL, 0LL, 47990LL, 12345LL, 143900LL}) {
        ASSERT_EQ(CMSeekAudio(composition.get(), at), CM_OK);
        const int got = CMReadAudio(composition.get(), block.data(), 777);
        ASSERT_EQ(got, std::min<std::int64_t>(777, 144000 - at));
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + got * ct::kChannels, all.begin() + at * ct::kChannels))
            << "at " << at;
    }
}

TEST(Loudness, AnswersEachRefusalWithItsError)
{
    const ct::CompositionPtr composition = ct::Create();
    const CMLoudness cases[] = {{5.0, -1.0}, {-80.0, -1.0}, {-23.0, 1.0}, {-23.0, -30.0}, {NAN, -1.0}};
    for (const CMLoudness& bad : cases)
        EXPECT_EQ(CMSetLoudness(composition.get(), &bad), CM_ERROR_ARGUMENT) << bad.dTarget << " " << bad.dCeiling;
    EXPECT_EQ(CMSetLoudness(composition.get(), nullptr), CM_ERROR_ARGUMENT);
    const CMLoudness good{-23.0, -1.0};
    EXPECT_EQ(CMSetLoudness(nullptr, &good), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMSetLoudness(composition.get(), &good), CM_OK);
    // Silence throughout keeps its level.
    ct::AddClip(composition.get(), CMAddTrack(composition.get(), CM_TRACK_VIDEO), "a.mp4", ct::Placed(0.0));
    std::int16_t samples[4] = {1, 1, 1, 1};
    EXPECT_EQ(CMReadAudio(composition.get(), samples, 2), 0);
    EXPECT_EQ(CMSetLoudness(composition.get(), &good), CM_ERROR_FIXED);
}

} // namespace
