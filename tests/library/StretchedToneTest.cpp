// A stretched clip through the whole library against FFmpeg's own speed
// change of the same file (asetrate, then aresample back to the output
// rate): a tone keeps its phase to the clip's end only when the stretch is
// exact, so the two agree there.
#include "DecoderSupport.h"
#include "PictureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace dmtest;

namespace {

constexpr int kRate = 48000;

std::string Quote(const std::string& path) { return "'" + path + "'"; }

struct StretchCase {
    const char* name;
    double played;        // seconds of the source
    double output;        // seconds on the timeline
    int stretchedRate;    // the source's rate that plays it at the clip's speed
};

std::ostream& operator<<(std::ostream& os, const StretchCase& c) { return os << c.name; }

std::vector<std::int16_t> RenderClip(const std::string& wav, const StretchCase& c)
{
    const AudioOutputFormat format{kRate, 1, 16, 0};
    SDAudioDecoder* slide = SDAudioCreate(&format);
    std::vector<std::int16_t> out;
    if (slide == nullptr)
        return out;
    AudioSourceParams params{};
    params.dEnd = c.output;
    params.dTrimTo = c.played;
    params.Volum = 100;
    const std::u16string path(wav.begin(), wav.end());
    if (SDAddAudioSource(slide, path.c_str(), &params) == 1) {
        std::vector<std::int16_t> block(4096);
        while (const std::int32_t n = SDGetNextSamples(slide, block.data(), 4096))
            out.insert(out.end(), block.begin(), block.begin() + n);
    }
    SDAudioDestroy(slide);
    return out;
}

double SnrDb(const std::vector<std::int16_t>& ours, const std::vector<std::int16_t>& theirs, std::size_t from,
             std::size_t to)
{
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double d = static_cast<double>(ours[i]) - theirs[i];
        signal += static_cast<double>(theirs[i]) * theirs[i];
        noise += d * d;
    }
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

class StretchedTone : public ::testing::TestWithParam<StretchCase> {};

TEST_P(StretchedTone, KeepsItsPhaseToTheClipsEndAsFfmpegsSpeedChangeDoes)
{
    if (!kFfmpegToolRuns)
        GTEST_SKIP() << "no ffmpeg tool";
    const StretchCase c = GetParam();
    const std::string wav = WorkFile("tone.wav");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=997:sample_rate=48000:duration=" +
                       std::to_string(c.played + 1.0) + " -c:a pcm_s16le " + Quote(wav)));
    const std::string reference = WorkFile(std::string("stretched-") + std::to_string(c.stretchedRate) + ".s16");
    ASSERT_TRUE(Ffmpeg("-i " + Quote(wav) + " -af atrim=end_sample=" +
                       std::to_string(std::lround(c.played * kRate)) + ",asetrate=" +
                       std::to_string(c.stretchedRate) + ",aresample=" + std::to_string(kRate) +
                       " -f s16le -c:a pcm_s16le " + Quote(reference)));
    const std::vector<std::int16_t> ours = RenderClip(wav, c);
    const std::vector<std::int16_t> ffmpeg = RawSamples(reference);
    ASSERT_EQ(ours.size(), static_cast<std::size_t>(std::lround(c.output * kRate)));
    ASSERT_GE(ffmpeg.size() + 64, ours.size());
    // The last second but its final filter length, where an error of the
    // speed has grown the most: 78 ppm there is 4 ms, half a period and
    // more of the tone.
    const std::size_t to = std::min(ours.size(), ffmpeg.size()) - 256;
    EXPECT_GT(SnrDb(ours, ffmpeg, to - kRate, to), 40.0);
}

INSTANTIATE_TEST_SUITE_P(Ratios, StretchedTone,
                         ::testing::Values(StretchCase{"SpedUp25Over24", 60.0, 57.6, 50000},
                                           StretchCase{"Slowed24Over25", 60.0, 62.5, 46080},
                                           StretchCase{"SpedUp1001Over1000", 60.06, 60.0, 48048}),
                         [](const ::testing::TestParamInfo<StretchCase>& info) { return info.param.name; });

} // namespace
