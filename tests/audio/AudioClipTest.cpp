// The audio clip on its own (its sources are compiled into this test),
// against the decoder manager and log doubles.
#include "AudioTestSupport.h"

#include "audio/AudioClip.h"
#include "audio/VolumeKernel.h"
#include "audio/AudioMath.h"
#include "audio/AudioClipSource.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace audiotest;
using qm::AudioClip;
using qm::AudioClipSource;

// These tests script a file in the decoder double, have its parameters turned into a source
// description and build a clip on that description. They then read or seek and compare the
// returned samples, positions and log lines with worked-out values, while the records of the
// decoder double show what the clip asked of its decoder. The clip refers to the description it
// was built from, so the description must outlive the clip, and the tests create it first for that
// reason. Describe reports a null description but still returns it, because a fatal gtest
// assertion cannot be used in a function that returns a value.
std::unique_ptr<AudioClipSource> Describe(const AudioSourceParams& p, const AudioOutputFormat& format,
                                          const char16_t* path = u"x.wav")
{
    auto source = qm::DescribeAudioClipSource(path, p, format);
    EXPECT_NE(source, nullptr);
    return source;
}

TEST(AudioMath, BytesPerSecondClampsInsteadOfWrapping)
{
    struct Case {
        std::int32_t rate, channels, bits, bytes;
    };
    // Bytes are rate * channels * bits / 8, so 44100 * 2 * 16 / 8 gives 176400. At 2000000000 Hz
    // the result would be 8000000000, which has to stop at the int32 limit. In the last row the
    // product of the three factors is beyond even an int64, so widening the multiplication once is
    // not enough to get the sign and the limit right.
    const Case cases[] = {
        {44100, 2, 16, 176400},
        {48000, 1, 16, 96000},
        {-44100, 2, 16, -176400},  // truncates toward zero like the 32-bit formula
        {2000000000, 2, 16, 2147483647},
        {-2000000000, 2, 16, -2147483647 - 1},
        {2147483647, 2147483647, -2147483647, -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::BytesPerSecond(c.rate, c.channels, c.bits), c.bytes) << c.rate << " " << c.channels << " " << c.bits;
}

// An end and a trim end of 0.0 leave both spans open, so the length comes from the file: 61.5 -
// 1.5 = 60 s. The start of -3.0 must not add three seconds to it. In samples that is 60 * 48000 *
// 2 = 5760000, counted at the output rate and not at the file's 44100 Hz.
TEST(AudioClip, ANegativeStartBecomesZeroAndTheTrimShortensTheSpan)
{
    fake::AddAudioFile(u"x.wav", File(44100, 2, 61.5));
    const auto s = Describe(Source(-3.0, 0.0, 1.5, 0.0), Format(48000, 2));
    EXPECT_EQ(s->Params.dStart, 0.0);
    EXPECT_EQ(s->OutputLen, 60.0);
    EXPECT_EQ(s->OriginalLen, 60.0);
    EXPECT_EQ(s->OutputSamples, 5760000);
    EXPECT_EQ(s->Info.Duration, 60.0);
    EXPECT_EQ(s->Info.BytesPerSecond, 192000);
    EXPECT_EQ(fake::LogTexts().back(), "AudioClip::OutputLen[60.0], OriginalLen[60.0].\r\n");
}

TEST(AudioClip, ASourceWithoutALengthPlaysTenHoursUnlessGivenAnEnd)
{
    struct Case {
        double start, end, length;
    };
    for (const Case& c : {Case{0.0, 0.0, 36000.0}, Case{2.0, 12.0, 10.0}}) {
        fake::AudioFile f = File(44100, 2, 0.5);
        // This flag value marks the source as having no length, so the 0.5 s the file reports must
        // not be used. Without an end the clip gets 10 * 3600 = 36000 s, otherwise end minus
        // start, 12 - 2 = 10 s. OriginalLen follows OutputLen, so no stretch arises.
        f.CapsFlag = 2;
        fake::AddAudioFile(u"x.wav", f);
        const auto s = Describe(Source(c.start, c.end), Format(44100, 2));
        EXPECT_EQ(s->OutputLen, c.length);
        EXPECT_EQ(s->OriginalLen, c.length);
        EXPECT_EQ(s->Info.CapsFlag, 2);
    }
}

// Five seconds played over ten, with the linear converter: its reads and
// seeks show the grid without the filter's reach.
class StretchedClip : public ::testing::Test {
protected:
    // The clip runs from 2.0 to 12.0 on the timeline but plays source seconds 0.0 to 5.0. File and
    // output share one rate, so the stretch is the sole reason for a converter.
    void SetUp() override
    {
        fake::AudioFile f = File(44100, 2, 20.0);
        f.DecoderSamples = decoderSamples;
        id = fake::AddAudioFile(u"x.wav", f);
        source = Describe(Source(2.0, 12.0, 0.0, 5.0), Format(44100, 2));
        clip = std::make_unique<AudioClip>(*source, qm::ConverterMode::Linear);
    }
    Samples Read(std::int32_t count, std::int32_t* produced = nullptr)
    {
        // The fill pattern is not silence, so samples that the clip counts as produced but does
        // not write will fail the comparisons with zero.
        Samples out(static_cast<std::size_t>(count), 0x5555);
        const std::int32_t n = clip->GetNextSamples(out.data(), count);
        if (produced != nullptr)
            *produced = n;
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    // Read by SetUp. A derived fixture has to change it in its constructor, which gtest runs
    // before SetUp.
    std::int64_t decoderSamples = -1;
    std::int32_t id = 0;
    // Declared before the clip, since members are destroyed in reverse order and the clip must go
    // first.
    std::unique_ptr<AudioClipSource> source;
    std::unique_ptr<AudioClip> clip;
};

TEST_F(StretchedClip, PlaysFiveSecondsOverTen)
{
    EXPECT_EQ(source->OutputLen, 10.0);
    EXPECT_EQ(source->OriginalLen, 5.0);
    EXPECT_EQ(source->OutputSamples, 882000);
    EXPECT_EQ(source->SourceSamples, 441000);
    // 4096 samples are 2048 stereo frames, the last one at source position 2047 * 0.5 = 1023.5.
    // Interpolating there takes source frames 0 to 1024, which are 1025 frames or the 2050 samples
    // checked below.
    EXPECT_EQ(Read(4096).size(), 4096u);
    EXPECT_TRUE(clip->HasConverter());
    EXPECT_EQ(clip->SampleRatio(), 0.5);
    ASSERT_EQ(fake::AudioDecoders().size(), 1u);
    // Output frame 2047 lies halfway between source frames 1023 and 1024.
    EXPECT_EQ(fake::AudioDecoders()[0].reads, std::vector<std::int32_t>{2050});
}

TEST_F(StretchedClip, SeeksMapTheClipTimeOntoTheSource)
{
    // Seek takes time from the clip's own start, so the dStart of 2.0 plays no part. Four clip
    // seconds at ratio 0.5 are 2.0 source seconds: 4 * 88200 = 352800 output samples against
    // 176400 source samples. No read came before, so the seek itself opens the decoder.
    EXPECT_EQ(clip->Seek(4.0), 4.0);
    EXPECT_EQ(fake::AudioDecoders()[0].seeks, std::vector<double>{2.0});
    EXPECT_EQ(clip->OutputPosition(), 352800);
    EXPECT_EQ(clip->SourcePosition(), 176400);
    EXPECT_EQ(clip->GetOffset(), 4.0);
    EXPECT_EQ(clip->Seek(10.0), 10.0);
    EXPECT_EQ(clip->Seek(12.0), 10.0);
    EXPECT_EQ(fake::AudioDecoders()[0].seeks.size(), 1u);  // the end does not move the decoder
    EXPECT_TRUE(Read(4096).empty());
}

class DryStretchedClip : public StretchedClip {
public:
    // 1000 samples are 500 source frames. At half speed they cover 1000 output frames, which is
    // why sound stops after 2000 samples of the first block.
    DryStretchedClip() { decoderSamples = 1000; }
};

TEST_F(DryStretchedClip, PadsWithSilenceToItsFullLength)
{
    const Samples first = Read(4096);
    ASSERT_EQ(first.size(), 4096u);
    EXPECT_NE(Slice(first, 0, 2000), Samples(2000, 0));
    EXPECT_EQ(Slice(first, 2000, 2096), Samples(2096, 0));
    std::int64_t total = 4096;
    for (;;) {
        std::int32_t n = 0;
        const Samples block = Read(4096, &n);
        EXPECT_EQ(block, Samples(block.size(), 0));
        total += n;
        // The first short block marks the end of the clip. 882000 samples are 215 full blocks of
        // 4096 and a rest of 1360, so the silence must stop exactly at the described length.
        if (n < 4096) {
            EXPECT_EQ(n, 882000 % 4096);
            break;
        }
    }
    EXPECT_EQ(total, 882000);
    EXPECT_TRUE(Read(4096).empty());
    EXPECT_EQ(fake::AudioDecoders()[0].reads.size(), 1u);  // a dry source is not asked again
}

TEST(AudioClip, ANegativeSeekRestartsTheSourceFromItsTrimStart)
{
    fake::AudioFile f = File(8000, 1, 2.0);
    f.DecoderSamples = 4100;  // 100 samples after the trim start
    const std::int32_t id = fake::AddAudioFile(u"x.wav", f);
    const auto s = Describe(Source(0.0, 0.0, 0.5), Format(8000, 1));
    AudioClip clip(*s);
    Samples buffer(8000);
    // The trim leaves 1.5 s, or 12000 samples, so a request for 8000 lies inside the clip and is
    // filled completely, although the decoder runs dry after 100.
    ASSERT_EQ(clip.GetNextSamples(buffer.data(), 8000), 8000);
    EXPECT_EQ(Slice(buffer, 0, 100), FileSamples(id, 4000, 100));
    EXPECT_EQ(Slice(buffer, 100, 7900), Samples(7900, 0));

    // The answer is the requested -1.0, yet both positions stop at 0. The source had run dry, so
    // the seek must also clear that state, or the next read would deliver silence. The two decoder
    // seeks to 0.5 are the one on opening and this one.
    EXPECT_EQ(clip.Seek(-1.0), -1.0);
    EXPECT_EQ(clip.OutputPosition(), 0);
    EXPECT_EQ(clip.SourcePosition(), 0);
    EXPECT_EQ(fake::AudioDecoders()[0].seeks, (std::vector<double>{0.5, 0.5}));
    ASSERT_EQ(clip.GetNextSamples(buffer.data(), 50), 50);
    EXPECT_EQ(Slice(buffer, 0, 50), FileSamples(id, 4000, 50));

    // 0.005 s is 40 samples at 8000 Hz, counted from the trim start at 4000, hence file sample
    // 4040.
    EXPECT_EQ(clip.Seek(0.005), 0.005);  // inside the clip: the source resumes there
    ASSERT_EQ(clip.GetNextSamples(buffer.data(), 10), 10);
    EXPECT_EQ(Slice(buffer, 0, 10), FileSamples(id, 4040, 10));
}

TEST(AudioClip, ZeroOrNegativeCountsDoNotOpenTheDecoder)
{
    fake::AddAudioFile(u"x.wav", File(8000, 1, 2.0));
    const auto s = Describe(Source(0.0), Format(8000, 1));
    AudioClip clip(*s);
    Samples buffer(4);
    EXPECT_EQ(clip.GetNextSamples(buffer.data(), 0), 0);
    EXPECT_EQ(clip.GetNextSamples(buffer.data(), -3), 0);
    EXPECT_TRUE(fake::AudioDecoders().empty());
}

TEST(AudioClip, OpensTheDecoderWithTheTypeFieldOfItsRecord)
{
    fake::AddAudioFile(u"x.wav", File(8000, 1, 2.0));
    AudioSourceParams p = Source(0.0);
    p.Type = 6;
    p.Track = 9;
    p.DecMod = 4;
    const auto s = Describe(p, Format(8000, 1));
    AudioClip clip(*s);
    Samples buffer(10);
    // The decoder is opened by the first read that asks for samples, so this call is needed even
    // though its result is not used.
    clip.GetNextSamples(buffer.data(), 10);
    ASSERT_EQ(fake::AudioDecoders().size(), 1u);
    const auto& d = fake::AudioDecoders()[0];
    // Compares addresses: the decoder is handed a pointer into the description, not to a copy of
    // the type.
    EXPECT_EQ(d.type, &s->Params.Type);
    EXPECT_EQ(d.typeValue, 6);
    EXPECT_EQ(d.track, 9);
    EXPECT_EQ(d.reserved, 0);
    EXPECT_EQ(d.mode, 4);
    EXPECT_EQ(clip.GetOffset(), 5.0 / 8000.0 * 2.0);
}

TEST(AudioClip, CreateFailuresAreLoggedOnceAndLeaveTheClipSilent)
{
    struct Case {
        const char* what;
        fake::AudioFile file;
        AudioOutputFormat format;
        const char* line;
    };
    fake::AudioFile noDecoder = File(44100, 2, 2.0);
    noDecoder.CreateFails = true;
    fake::AudioFile threeChannels = File(44100, 2, 2.0);
    threeChannels.DecoderChannels = 3;
    fake::AudioFile negativeRate = File(44100, 2, 2.0);
    negativeRate.DecoderRate = -1;
    const Case cases[] = {
        {"no decoder", noDecoder, Format(44100, 2), "AudioClip::Create audio decoder faild. file name[x.wav]"},
        {"3 channels", threeChannels, Format(44100, 2),
         "AudioClip::Create unsupported audio format[44100Hz 3channels]. file name[x.wav]"},
        {"rate -1", negativeRate, Format(44100, 2),
         "AudioClip::Create unsupported audio format[-1Hz 2channels]. file name[x.wav]"},
        {"output channels 0", File(44100, 2, 2.0), Format(44100, 0),
         "AudioClip::Create unsupported output format[44100Hz 0channels]. file name[x.wav]"},
        {"output rate 0", File(44100, 2, 2.0), Format(0, 2),
         "AudioClip::Create unsupported output format[0Hz 2channels]. file name[x.wav]"},
    };
    for (const Case& c : cases) {
        fake::AddAudioFile(u"x.wav", c.file);
        const auto s = Describe(Source(0.0, 2.0), c.format);
        AudioClip clip(*s);
        // Describing the source logs lines of its own. Clearing here leaves just those written
        // when the clip tries to open.
        fake::ClearLog();
        Samples buffer(100);
        // The seek is the first call that needs the decoder, so it meets the failure and logs it.
        // The read that follows must neither try again nor log again, and it returns 0 instead of
        // a block of silence.
        EXPECT_EQ(clip.Seek(0.5), 0.0) << c.what;
        EXPECT_EQ(clip.GetNextSamples(buffer.data(), 100), 0) << c.what;
        EXPECT_EQ(fake::LogTexts(), std::vector<std::string>{c.line}) << c.what;
        EXPECT_EQ(fake::AudioDecoderTally().live, 0) << c.what;  // handed back at once
    }
    // Across the five rounds just one create failed in the decoder manager, and it was tried once.
    // The cases with 3 channels and rate -1 got a decoder and gave it back after its format was
    // checked.
    EXPECT_EQ(fake::FailedAudioCreates(), std::vector<std::string>{"x.wav"});
}

TEST(AudioClip, AStretchThatCannotBeConvertedPlaysSilence)
{
    struct Case {
        double end, trimTo;
        const char* line;
    };
    // The first row has the ratio 0.5 / 10000 = 1/20000. In the second, 1e-5 s at 44101 Hz is 0.44
    // of a frame, which the log's three decimals show as 0.000.
    const Case cases[] = {
        // The played span is shorter than 1/8192 of the clip.
        {10000.0, 0.5,
         "AudioClip::Create stretch OutputLen[10000.000], OriginalLen[0.500] cannot be converted, playing silence. "
         "file name[x.wav]"},
        // A played span of less than half a source frame.
        {1.0, 1e-5,
         "AudioClip::Create stretch OutputLen[1.000], OriginalLen[0.000] cannot be converted, playing silence. "
         "file name[x.wav]"},
        // 2000 times faster: in lowest terms 44101 / 24, which fits, but a read would decode
        // about 1838 source samples per output sample.
        {1.0, 2000.0,
         "AudioClip::Create stretch OutputLen[1.000], OriginalLen[2000.000] cannot be converted, playing silence. "
         "file name[x.wav]"},
    };
    for (const Case& c : cases) {
        fake::AddAudioFile(u"x.wav", File(44101, 1, 200.0));
        const auto s = Describe(Source(0.0, c.end, 0.0, c.trimTo), Format(48000, 1));
        AudioClip clip(*s);
        fake::ClearLog();
        Samples buffer(4800, 7);
        // Unlike a failed create, this clip keeps its length: reads return the full count as
        // silence, and seeks still move the position.
        EXPECT_EQ(clip.GetNextSamples(buffer.data(), 4800), 4800);
        EXPECT_EQ(buffer, Samples(4800, 0));
        EXPECT_EQ(clip.Seek(0.5), 0.5);
        EXPECT_EQ(clip.GetNextSamples(buffer.data(), 4800), 4800);
        EXPECT_EQ(buffer, Samples(4800, 0));
        EXPECT_EQ(fake::LogTexts(), std::vector<std::string>{c.line});
        // A decoder was opened but is neither read nor moved. The double keeps the decoders of
        // earlier rounds, so the current one is the last.
        EXPECT_TRUE(fake::AudioDecoders().back().reads.empty());
        EXPECT_TRUE(fake::AudioDecoders().back().seeks.empty());
        clip.Close();
    }
}

TEST(AudioClip, StretchRatesAreReducedBeforeTheyCouldWrap)
{
    // 44100 * 81920 does not fit an int32; in lowest terms the ratio is 147 / 8.
    fake::AddAudioFile(u"x.wav", File(44100, 2, 30.0));
    const auto s = Describe(Source(0.0, 1.0, 0.0, 20.0), Format(48000, 2));
    AudioClip clip(*s, qm::ConverterMode::Linear);
    Samples buffer(480);
    EXPECT_EQ(clip.GetNextSamples(buffer.data(), 480), 480);
    // Twenty seconds at 44100 Hz go into one second at 48000 Hz: 882000 / 48000 = 18.375.
    EXPECT_EQ(clip.SampleRatio(), 147.0 / 8.0);
    // Output frame 239 sits at source frame 239 * 147 / 8 = 4391.625.
    EXPECT_EQ(fake::AudioDecoders()[0].reads, std::vector<std::int32_t>{2 * 4393});
}

// 50 s played in 0.1 s: one read of it all would need 2.2 million source
// samples at once; the clip converts it in parts that fit its read buffer
// instead.
TEST(AudioClip, AFastStretchReadsItsSourceInPartsThatFitTheReadBuffer)
{
    fake::AddAudioFile(u"x.wav", File(44100, 1, 60.0));
    const auto s = Describe(Source(0.0, 0.1, 0.0, 50.0), Format(44100, 1));
    AudioClip clip(*s);
    Samples buffer(4410, 7);
    EXPECT_EQ(clip.GetNextSamples(buffer.data(), 4410), 4410);
    const auto& reads = fake::AudioDecoders()[0].reads;
    std::int64_t total = 0;
    for (std::int32_t r : reads) {
        // The ratio is 500, so 4410 output samples take 2205000 source samples, and no single
        // request may exceed the read buffer.
        EXPECT_LE(r, AudioClip::kReadBufferSamples);
        total += r;
    }
    // The whole span, and the filter's reach past its end.
    EXPECT_GE(total, 4410 * 500);
    // The limit is 2205000 + 64000 + 500 = 2269500. Source read twice between parts would push the
    // total towards it or beyond.
    EXPECT_LE(total, 4410 * 500 + 2 * 64 * 500 + 500);
}

TEST(AudioClip, ANegativeDecoderResultCountsAsNothing)
{
    fake::AudioFile f = File(8000, 1, 2.0);
    f.NegativeReads = true;
    fake::AddAudioFile(u"x.wav", f);
    const auto s = Describe(Source(0.0), Format(8000, 1));
    AudioClip clip(*s);
    Samples buffer(100, 7);
    // The negative result must not move the position back. It counts as a source that has run dry,
    // so the block is filled with silence and the second read does not ask the decoder again.
    EXPECT_EQ(clip.GetNextSamples(buffer.data(), 100), 100);
    EXPECT_EQ(buffer, Samples(100, 0));
    EXPECT_EQ(clip.GetNextSamples(buffer.data(), 100), 100);
    EXPECT_EQ(fake::AudioDecoders()[0].reads.size(), 1u);
}

TEST(AudioClip, VolumeScalesIn64BitsAndClampsSymmetrically)
{
    struct Case {
        std::int32_t percent;
        std::int16_t in, out;
    };
    // Results are truncated toward zero: 1001 at 50% is 500.5 and becomes 500, and -1001 becomes
    // -500. Scaled values stop at 32767 and -32767, while -32768 at 100% passes unchanged. 32767 *
    // 100000 is 3276700000, more than an int32 holds.
    const Case cases[] = {{50, 1001, 500},     {50, -1001, -500},      {200, 20000, 32767}, {200, -20000, -32767},
                          {100, -32768, -32768}, {100000, 32767, 32767}, {-100, -32768, 32767}, {-50, 1001, -500},
                          {0, 1234, 0}};
    for (const Case& c : cases) {
        std::int16_t s = c.in;
        qm::ApplyVolume(&s, 1, c.percent);
        EXPECT_EQ(s, c.out) << c.in << " at " << c.percent << "%";
    }
}

} // namespace
