// Chained Ogg, in Vorbis and in Opus: the chains of one stream play one
// after the other in the first chain's rate and channels, as FFmpeg's decode
// of the whole file gives them, stepping and seeking; a chain FFmpeg cannot
// switch to ends the audio after what came before it.
#include "CapturedLog.h"
#include "DecoderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace dmtest;

namespace {


struct ChainCase {
    const char* file;
    int rate; // the first chain's, which the whole stream keeps
    double seconds; // how long FFmpeg's decode plays, about
};

class ChainedOgg : public testing::TestWithParam<ChainCase> {};

TEST_P(ChainedOgg, EveryChainPlaysInTheFirstOnesFormat)
{
    const ChainCase& c = GetParam();
    const std::vector<std::int16_t> reference = RawSamples(MediaUtf8(std::string(c.file) + ".s16"));
    ASSERT_NEAR(static_cast<double>(reference.size()) / c.rate, c.seconds, 0.03);
    AudioPtr decoder = OpenAudio(Media(c.file));
    ASSERT_TRUE(decoder);
    const AudioInfo& info = *decoder->GetAudioInfo();
    EXPECT_EQ(info.SampleRate, c.rate);
    EXPECT_EQ(info.Channels, 1);
    const std::vector<std::int16_t> all = ReadAll(*decoder);
    EXPECT_EQ(static_cast<double>(all.size()) / c.rate, info.Duration);
    ASSERT_EQ(all.size(), reference.size()) << c.file;
    // Bit-exact: the second chain goes through the resampler FFmpeg's decode
    // reconfigures its own to.
    const auto miss = std::mismatch(all.begin(), all.end(), reference.begin());
    EXPECT_TRUE(miss.first == all.end()) << c.file << ": sample " << (miss.first - all.begin()) << " is "
                                         << *miss.first << ", FFmpeg's " << *miss.second;
    AudioInfo described{};
    ASSERT_EQ(GetAudioFileInfo(Media(c.file).c_str(), &described, 0), 0);
    EXPECT_EQ(described.Duration, info.Duration);
}

TEST_P(ChainedOgg, SeeksLandWhereFfmpegsDecodeHasTheSample)
{
    const ChainCase& c = GetParam();
    const std::vector<std::int16_t> reference = RawSamples(MediaUtf8(std::string(c.file) + ".s16"));
    AudioPtr decoder = OpenAudio(Media(c.file));
    ASSERT_TRUE(decoder);
    const long total = static_cast<long>(reference.size());
    for (double t : {1.5, 0.3, 1.99, 1.0, 0.0, 1.00002, 0.99, 2.5}) {
        const long frame = std::min(static_cast<long>(t * c.rate + 0.5), total);
        EXPECT_DOUBLE_EQ(decoder->Seek(t), static_cast<double>(frame) / c.rate) << t;
        const long count = std::min(1000L, total - frame);
        std::vector<std::int16_t> got(static_cast<std::size_t>(count));
        ASSERT_EQ(decoder->GetNextSamples(got.data(), static_cast<std::int32_t>(count)), count) << t;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + frame)) << c.file << " at " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ChainedOgg,
                         testing::Values(ChainCase{"chained.ogg", 22050, 2.0}, ChainCase{"chained_opus.ogg", 22050, 1.0},
                                         ChainCase{"chained.opus", 48000, 2.0}),
                         [](const testing::TestParamInfo<ChainCase>& p) {
                             std::string name = p.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(ChainedOgg, AChainInAnotherCodecEndsTheAudioAndSaysSo)
{
    ClearLoggedLines();
    AudioPtr decoder = OpenAudio(Media("chained_opus.ogg"));
    ASSERT_TRUE(decoder);
    ReadAll(*decoder);
    // A trace line: the file opened, and nothing was refused.
    const std::vector<LoggedLine>& logged = LoggedLines();
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const LoggedLine& line) {
        return !line.error &&
               line.text.find(u"the audio ends where the file cannot be read further") != std::u16string::npos;
    }));
}

} // namespace
