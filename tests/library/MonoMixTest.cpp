// A mono timeline of a stereo source wider than 16 bits, through the whole
// library: the decoder mixes it before its samples become 16-bit, so a
// channel above full scale is not clipped before the average.
#include "DecoderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dmtest;

namespace {

TEST(MonoMix, AFloatSourceAboveFullScaleMixesAsFfmpegMixesIt)
{
    const AudioOutputFormat format{48000, 1, 16, 0};
    SDAudioDecoder* slide = SDAudioCreate(&format);
    ASSERT_NE(slide, nullptr);
    AudioSourceParams params{};
    params.Volum = 100;
    ASSERT_EQ(SDAddAudioSource(slide, Media("hot.wav").c_str(), &params), 1);
    std::vector<std::int16_t> ours;
    std::vector<std::int16_t> block(4096);
    while (const std::int32_t n = SDGetNextSamples(slide, block.data(), 4096))
        ours.insert(ours.end(), block.begin(), block.begin() + n);
    SDAudioDestroy(slide);

    const std::vector<std::int16_t> ffmpeg = RawSamples(MediaUtf8("hot.wav.mono.s16"));
    ASSERT_EQ(ours.size(), ffmpeg.size());
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t i = 0; i < ffmpeg.size(); ++i) {
        signal += static_cast<double>(ffmpeg[i]) * ffmpeg[i];
        noise += (static_cast<double>(ours[i]) - ffmpeg[i]) * (static_cast<double>(ours[i]) - ffmpeg[i]);
    }
    // Averaged after clipping, 9.5 dB.
    EXPECT_GT(10.0 * std::log10(signal / std::max(noise, 1.0)), 75.0);
}

} // namespace
