// The audio decoders of the manager, driven directly.
#include "DecoderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace dmtest;

namespace {

struct AudioCase {
    const char* file;
    std::int32_t rate;
    std::int32_t channels;
    double duration;
    // How far a sample after a seek may be from the continuous decode's.
    // AAC's noise substitution draws from a generator that runs through
    // the whole stream, so after a seek the noise differs in the last bit;
    // a sample off by one position would be off by hundreds.
    int tolerance = 0;
};

// Lossy coders pad a little; the containers say how much they keep.
constexpr double kDurationSlack = 0.06;

const AudioCase kAudioFiles[] = {
    {"tone.wav", 44100, 2, 4.0},     {"tone.mp3", 44100, 2, 4.0},  {"tone.m4a", 44100, 2, 4.0, 8},
    {"tone.aac", 44100, 2, 4.0, 8},     {"tone.ogg", 48000, 2, 4.0},  {"tone.webm", 48000, 2, 4.0},
    {"tone.mkv", 44100, 2, 4.0},     {"noise.wav", 48000, 2, 4.0}, {"noise.flac", 48000, 2, 4.0},
    {"mono.wav", 22050, 1, 2.0},     {"surround.flac", 48000, 2, 2.0}, {"tone.avi", 44100, 2, 2.0},
    {"tone_noinfo.mp3", 44100, 2, 4.0},
};

class AudioFiles : public testing::TestWithParam<AudioCase> {};

TEST_P(AudioFiles, InfoDescribesWhatTheDecoderDelivers)
{
    const AudioCase& c = GetParam();
    AudioInfo info{};
    ASSERT_EQ(GetAudioFileInfo(Media(c.file).c_str(), &info, 0), 0);
    EXPECT_EQ(info.SampleRate, c.rate);
    EXPECT_EQ(info.Channels, c.channels);
    EXPECT_EQ(info.BitsPerSample, 16);
    EXPECT_EQ(info.BytesPerSecond, c.rate * c.channels * 2);
    EXPECT_NEAR(info.Duration, c.duration, kDurationSlack);
    EXPECT_EQ(info.CapsFlag, 0);
    EXPECT_EQ(info.Reserved, 0);

    AudioPtr decoder = OpenAudio(Media(c.file));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(std::memcmp(decoder->GetAudioInfo(), &info, sizeof info), 0);
    const std::vector<std::int16_t> all = ReadAll(*decoder);
    EXPECT_NEAR(static_cast<double>(all.size()) / c.channels / c.rate, c.duration, kDurationSlack);
    EXPECT_DOUBLE_EQ(decoder->GetOffset(), static_cast<double>(all.size()) / c.channels / c.rate);
    // The description is what is delivered, measured lengths included (raw
    // AAC and an MP3 without an info tag are counted from their first
    // packet, which is one packet, 23 ms, more than was counted before):
    // exactly, or to the millisecond where the container's clock counts
    // milliseconds (Matroska, WebM).
    EXPECT_NEAR(static_cast<double>(all.size()) / c.channels, info.Duration * c.rate, c.rate / 1000.0 + 1);
}

// The next sample after Seek(t) is sample frame trunc(t * rate + 0.5) of a
// decode from the start, whichever way the seek goes.
TEST_P(AudioFiles, SeekIsSampleExact)
{
    const AudioCase& c = GetParam();
    AudioPtr continuous = OpenAudio(Media(c.file));
    ASSERT_TRUE(continuous);
    const std::vector<std::int16_t> all = ReadAll(*continuous, 1000);

    AudioPtr decoder = OpenAudio(Media(c.file));
    ASSERT_TRUE(decoder);
    const double times[] = {1.7, 0.3, 0.0, 1.23456, 1.9, 0.00001, 1.5, 0.7512, 3.6, 2.5, 3.61};
    for (double t : times) {
        if (t > c.duration - 0.1)
            continue;
        const std::int64_t frame = static_cast<std::int64_t>(t * c.rate + 0.5);
        EXPECT_DOUBLE_EQ(decoder->Seek(t), static_cast<double>(frame) / c.rate) << t;
        std::vector<std::int16_t> got(2000);
        ASSERT_EQ(decoder->GetNextSamples(got.data(), 2000), 2000) << t;
        const auto from = all.begin() + frame * c.channels;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), from, [&c](std::int16_t a, std::int16_t b) {
            return std::abs(a - b) <= c.tolerance;
        })) << c.file << " at " << t;
    }
}

TEST_P(AudioFiles, ReadsAreShortOnlyAtTheEnd)
{
    const AudioCase& c = GetParam();
    AudioPtr decoder = OpenAudio(Media(c.file));
    ASSERT_TRUE(decoder);
    const std::vector<std::int16_t> whole = ReadAll(*decoder, 1 << 16);
    ASSERT_EQ(decoder->Seek(0.0), 0.0);
    // An odd count splits stereo frames; nothing is lost or repeated.
    const std::vector<std::int16_t> pieces = ReadAll(*decoder, 777);
    EXPECT_EQ(pieces, whole);
    std::int16_t one = 0;
    EXPECT_EQ(decoder->GetNextSamples(&one, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioFiles, testing::ValuesIn(kAudioFiles),
                         [](const testing::TestParamInfo<AudioCase>& p) {
                             std::string name = p.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// 5.000 s of tone at 48 kHz through coders that add delay and padding; the
// reference is FFmpeg's own decode of the same file.
struct GaplessCase {
    const char* file;
    // As in AudioCase; Opus's decoder, too, can differ in the last bit
    // after a seek.
    int seekTolerance;
};

class Gapless : public testing::TestWithParam<GaplessCase> {};

constexpr int kGaplessRate = 48000;
constexpr double kPi = 3.14159265358979323846;
constexpr long kGaplessFrames = 5 * kGaplessRate;

TEST_P(Gapless, LengthIsTheAudioWithoutItsPadding)
{
    const GaplessCase& c = GetParam();
    AudioInfo info{};
    ASSERT_EQ(GetAudioFileInfo(Media(c.file).c_str(), &info, 0), 0);
    EXPECT_NEAR(info.Duration, 5.0, 0.001);
    AudioPtr decoder = OpenAudio(Media(c.file));
    ASSERT_TRUE(decoder);
    const std::vector<std::int16_t> all = ReadAll(*decoder);
    EXPECT_EQ(static_cast<double>(all.size()) / 2, info.Duration * kGaplessRate);
    // FFmpeg's decode of an MP4 keeps the padding after the edit list's
    // end: it is compared as far as the audio goes.
    std::vector<std::int16_t> reference = RawSamples(MediaUtf8(std::string(c.file) + ".s16"));
    ASSERT_GE(reference.size(), 2u * kGaplessFrames);
    reference.resize(std::min(reference.size(), all.size()));
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), all.begin())) << c.file;
    // And against the tone itself, past the coders' start-up: sample i is
    // the tone at i / rate, not a sample earlier or later.
    const auto toneError = [&all](int shift) {
        double sum = 0.0;
        for (int i = 4800; i < 7200; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                const double f = ch == 0 ? 440.0 : 660.0;
                const double d = all[2 * i + ch] - 16384.0 * std::sin(2.0 * kPi * f * (i - shift) / kGaplessRate);
                sum += d * d;
            }
        return std::sqrt(sum / 4800) / 16384.0;
    };
    EXPECT_LT(toneError(0), 0.02) << c.file;
    EXPECT_GT(toneError(1), 0.04) << c.file;
    EXPECT_GT(toneError(-1), 0.04) << c.file;
}

TEST_P(Gapless, SeeksLandWhereFfmpegsDecodeHasTheSample)
{
    const GaplessCase& c = GetParam();
    const std::vector<std::int16_t> reference = RawSamples(MediaUtf8(std::string(c.file) + ".s16"));
    AudioPtr decoder = OpenAudio(Media(c.file));
    ASSERT_TRUE(decoder);
    for (double t : {2.5, 0.7, 4.9, 0.0, 3.30001, 0.05, 4.99}) {
        const long frame = static_cast<long>(t * kGaplessRate + 0.5);
        EXPECT_DOUBLE_EQ(decoder->Seek(t), static_cast<double>(frame) / kGaplessRate);
        const long count = std::min(2400L, kGaplessFrames - frame);
        std::vector<std::int16_t> got(2 * static_cast<std::size_t>(count));
        ASSERT_EQ(decoder->GetNextSamples(got.data(), 2 * count), 2 * count) << t;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + 2 * frame,
                               [&c](std::int16_t a, std::int16_t b) { return std::abs(a - b) <= c.seekTolerance; }))
            << c.file << " at " << t;
    }
    // Nothing after the end: the padding is not part of the audio.
    EXPECT_DOUBLE_EQ(decoder->Seek(6.0), 5.0);
    std::int16_t sample = 0;
    EXPECT_EQ(decoder->GetNextSamples(&sample, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Coders, Gapless,
                         testing::Values(GaplessCase{"gapless.mp3", 0}, GaplessCase{"gapless_vbr.mp3", 0},
                                         GaplessCase{"gapless.m4a", 8}, GaplessCase{"gapless.ogg", 1}),
                         [](const testing::TestParamInfo<GaplessCase>& p) {
                             std::string name = p.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(AudioDecoder, WavComesThroughBitExact)
{
    AudioPtr decoder = OpenAudio(Media("noise.wav"));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(ReadAll(*decoder), WavSamples(MediaUtf8("noise.wav")));
}

TEST(AudioDecoder, FlacDecodesToTheSamplesItWasMadeFrom)
{
    AudioPtr flac = OpenAudio(Media("noise.flac"));
    ASSERT_TRUE(flac);
    EXPECT_EQ(ReadAll(*flac), WavSamples(MediaUtf8("noise.wav")));
}

TEST(AudioDecoder, SeekBeyondTheEndStopsThereAndReadsNothing)
{
    AudioPtr decoder = OpenAudio(Media("mono.wav"));
    ASSERT_TRUE(decoder);
    EXPECT_DOUBLE_EQ(decoder->Seek(10.0), 2.0);
    std::int16_t sample = 0;
    EXPECT_EQ(decoder->GetNextSamples(&sample, 1), 0);
    EXPECT_DOUBLE_EQ(decoder->Seek(-3.0), 0.0);
    EXPECT_EQ(decoder->GetNextSamples(&sample, 1), 1);
    EXPECT_DOUBLE_EQ(decoder->Seek(std::numeric_limits<double>::infinity()), 2.0);
    EXPECT_DOUBLE_EQ(decoder->Seek(1e300), 2.0);
    EXPECT_DOUBLE_EQ(decoder->Seek(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(decoder->GetNextSamples(&sample, 1), 1);
}

TEST(AudioDecoder, SurroundIsMixedDownToStereo)
{
    AudioPtr decoder = OpenAudio(Media("surround.flac"));
    ASSERT_TRUE(decoder);
    const std::vector<std::int16_t> all = ReadAll(*decoder);
    ASSERT_EQ(all.size(), 2u * 96000);
    int peak = 0;
    for (std::size_t i = 0; i < all.size(); i += 2) {
        ASSERT_EQ(all[i], all[i + 1]) << i; // every source channel carries the same tone
        peak = std::max(peak, std::abs(static_cast<int>(all[i])));
    }
    EXPECT_GT(peak, 3500); // the source tone peaks at 4096
}

TEST(AudioDecoder, TrackSelectsTheStream)
{
    AudioPtr first = OpenAudio(Media("two_tracks.mkv"), 0);
    AudioPtr second = OpenAudio(Media("two_tracks.mkv"), 1);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->GetAudioInfo()->SampleRate, 44100);
    EXPECT_EQ(second->GetAudioInfo()->SampleRate, 32000);
    EXPECT_FALSE(OpenAudio(Media("two_tracks.mkv"), 2));
    EXPECT_FALSE(OpenAudio(Media("two_tracks.mkv"), -1));
    // Type is reserved: any value opens the file, Track still counts.
    std::int32_t typeAndTrack[2] = {7, 1};
    AudioPtr typed(CreateAudioDecoder(Media("two_tracks.mkv").c_str(), typeAndTrack, 0, 0));
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->GetAudioInfo()->SampleRate, 32000);
    EXPECT_FALSE(OpenAudio(Media("frames25.mkv"))); // no audio at all
}

TEST(AudioDecoder, SingleThreadedModeDecodesTheSame)
{
    AudioPtr threaded = OpenAudio(Media("tone.m4a"), 0, 0);
    AudioPtr single = OpenAudio(Media("tone.m4a"), 0, 1);
    ASSERT_TRUE(threaded);
    ASSERT_TRUE(single);
    EXPECT_EQ(ReadAll(*threaded), ReadAll(*single));
}

// Signal to noise ratio of ours against FFmpeg's, in dB.
double SnrDb(const std::vector<std::int16_t>& ours, const std::vector<std::int16_t>& ffmpeg)
{
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t i = 0; i < ffmpeg.size() && i < ours.size(); ++i) {
        signal += static_cast<double>(ffmpeg[i]) * ffmpeg[i];
        noise += (static_cast<double>(ours[i]) - ffmpeg[i]) * (static_cast<double>(ours[i]) - ffmpeg[i]);
    }
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

// hot.wav peaks at 1.4 on the left: clipped to 16 bits before it is
// averaged, its mono would be 9.5 dB from FFmpeg's -ac 1.
TEST(AudioDecoder, MonoIsMixedBeforeTheSamplesBecome16Bit)
{
    AudioInfo described{};
    ASSERT_EQ(GetAudioFileInfo(Media("hot.wav").c_str(), &described, 0), 0);
    EXPECT_EQ(described.Channels, 2);
    const std::vector<std::int16_t> ffmpeg = RawSamples(MediaUtf8("hot.wav.mono.s16"));
    ASSERT_EQ(ffmpeg.size(), 96000u);

    AudioPtr decoder = OpenAudio(Media("hot.wav"));
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->Control(SD_AUDIO_CONTROL_MONO, 0, 0), 1);
    const AudioInfo& info = *decoder->GetAudioInfo();
    EXPECT_EQ(info.Channels, 1);
    EXPECT_EQ(info.BytesPerSecond, 48000 * 2);
    EXPECT_EQ(info.Duration, described.Duration);
    const std::vector<std::int16_t> mono = ReadAll(*decoder);
    ASSERT_EQ(mono.size(), ffmpeg.size());
    EXPECT_GT(SnrDb(mono, ffmpeg), 75.0);
    // Positions count mono samples from then on.
    EXPECT_DOUBLE_EQ(decoder->GetOffset(), 2.0);
    EXPECT_DOUBLE_EQ(decoder->Seek(0.5), 0.5);
    std::vector<std::int16_t> after(4800);
    ASSERT_EQ(decoder->GetNextSamples(after.data(), 4800), 4800);
    EXPECT_GT(SnrDb(after, std::vector<std::int16_t>(ffmpeg.begin() + 24000, ffmpeg.begin() + 28800)), 75.0);
}

// Sixteen-bit sources lose nothing to clipping: the caller averages them.
// A mono source is mono already; once read, a decoder stays as it is.
TEST(AudioDecoder, MonoIsAskedOfWiderSourcesBeforeTheFirstRead)
{
    struct Case {
        const char* file;
        bool read;
        std::int32_t answer;
        std::int32_t channels;
    };
    for (const Case& c : {Case{"tone.wav", false, 0, 2}, Case{"mono.wav", false, 1, 1}, Case{"tone.ogg", false, 1, 1},
                          Case{"noise24.wav", false, 1, 1}, Case{"hot.wav", true, 0, 2}}) {
        AudioPtr decoder = OpenAudio(Media(c.file));
        ASSERT_TRUE(decoder) << c.file;
        std::int16_t sample[2] = {};
        if (c.read)
            decoder->GetNextSamples(sample, 2);
        EXPECT_EQ(decoder->Control(SD_AUDIO_CONTROL_MONO, 0, 0), c.answer) << c.file;
        EXPECT_EQ(decoder->GetAudioInfo()->Channels, c.channels) << c.file;
        EXPECT_EQ(decoder->Control(SD_AUDIO_CONTROL_MONO, 1, 0), 0) << c.file;
    }
}

TEST(AudioDecoder, AfterCloseNothingMoves)
{
    AudioPtr decoder = OpenAudio(Media("tone.wav"));
    ASSERT_TRUE(decoder);
    decoder->Close();
    std::int16_t sample = 0;
    EXPECT_EQ(decoder->GetNextSamples(&sample, 1), 0);
    EXPECT_EQ(decoder->Seek(1.0), 0.0);
    EXPECT_EQ(decoder->GetAudioInfo()->SampleRate, 44100);
    decoder->Close();
}

} // namespace
