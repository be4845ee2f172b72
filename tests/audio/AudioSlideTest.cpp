// The audio slide through the exported functions, against the decoder
// manager and log doubles.
#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace audiotest;

// These tests drive a slide the way a host does: create it with an output format, add sources,
// then read or seek. The first read or seek that is carried out starts the timeline, and from then
// on sources are refused, so tests finish adding before they read. Most expectations are exact
// samples of a scripted file, which works because file and output formats match and no converter
// steps in. The doubles also record log lines, format queries and decoders, which shows when a
// clip opens its decoder and when it gives it back.
TEST(AudioSlide, NullFormatOrHandleIsRefusedWithoutALogLine)
{
    EXPECT_EQ(SDAudioCreate(nullptr), nullptr);
    const AudioSourceParams p = Source(0.0);
    EXPECT_EQ(SDAddAudioSource(nullptr, u"a.wav", &p), 0);
    EXPECT_TRUE(fake::LogTexts().empty());
}

TEST(AudioSlide, AChannelCountTheSlideCannotMixIsRefusedWithALogLine)
{
    for (std::int32_t channels : {-1, 3, 6, std::numeric_limits<std::int32_t>::max()}) {
        // Cleared in every round, so the comparison below proves exactly one line per refusal.
        fake::ClearLog();
        const AudioOutputFormat format = Format(48000, channels);
        EXPECT_EQ(SDAudioCreate(&format), nullptr) << channels;
        EXPECT_EQ(fake::LogTexts(), std::vector<std::string>{"SDAudioCreate unsupported output format[" +
                                                             std::to_string(channels) +
                                                             "channels], only 1 or 2 (0 = the first source's)."});
    }
    for (std::int32_t channels : {0, 1, 2}) {
        const AudioOutputFormat format = Format(48000, channels);
        SDAudioDecoder* slide = SDAudioCreate(&format);
        EXPECT_NE(slide, nullptr) << channels;
        // This handle is not held by the Slide helper, so the test has to destroy it itself.
        SDAudioDestroy(slide);
    }
}

TEST(AudioSlide, InfoDescribesTheOutputFormat)
{
    Slide slide(44100, 2);
    const AudioInfo* info = SDGetAudioInfo(slide.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->SampleRate, 44100);
    EXPECT_EQ(info->Channels, 2);
    EXPECT_EQ(info->BitsPerSample, 16);
    EXPECT_EQ(info->BytesPerSecond, 176400);
    // The duration comes from the sources, so a slide without any reports 0.
    EXPECT_EQ(info->Duration, 0.0);
    EXPECT_EQ(info->CapsFlag, 0);
    EXPECT_EQ(info->Reserved, 0);
}

TEST(AudioSlide, ZeroFormatFieldsComeFromTheFirstSource)
{
    fake::AddAudioFile(u"a.wav", File(48000, 1, 2.0));
    fake::AddAudioFile(u"b.wav", File(22050, 2, 2.0));
    // A zero field means the format is still open, and the first source added settles it. The
    // second file has another rate and channel count and must not change what a.wav set.
    Slide slide(Format(0, 0, 0));
    AudioSourceParams p = Source(0.0);
    p.DecMod = 5;
    EXPECT_EQ(slide.Add(u"a.wav", p), 1);
    EXPECT_EQ(slide.Add(u"b.wav", p), 1);
    const AudioInfo* info = SDGetAudioInfo(slide.get());
    EXPECT_EQ(info->SampleRate, 48000);
    EXPECT_EQ(info->Channels, 1);
    EXPECT_EQ(info->BitsPerSample, 16);
    EXPECT_EQ(info->BytesPerSecond, 96000);
    const auto& q = fake::AudioInfoQueries();
    // The first query fills in the slide's format. The other two come from describing the sources,
    // which passes on the DecMod of the record.
    ASSERT_EQ(q.size(), 3u);  // the slide asks about a.wav only, with mode 0
    EXPECT_EQ(q[0].path, "a.wav");
    EXPECT_EQ(q[0].mode, 0);
    EXPECT_EQ(q[1].path, "a.wav");
    EXPECT_EQ(q[1].mode, 5);
    EXPECT_EQ(q[2].path, "b.wav");
    EXPECT_EQ(q[2].mode, 5);
}

TEST(AudioSlide, AddingLogsTheParametersAndTheSourceDescription)
{
    fake::AddAudioFile(u"a.wav", File(44100, 2, 10.0));
    Slide slide(44100, 2);
    AudioSourceParams p = Source(1.5, 0.0, 0.5, 0.0, 80);
    p.Track = 3;
    p.Type = 4;
    p.DecMod = 2;
    EXPECT_EQ(slide.Add(u"a.wav", p), 1);
    EXPECT_EQ(slide.Add(u"a.wav", Source(0.0)), 1);
    // Each accepted source logs three lines: its record, the file's format and the resulting
    // lengths. With end and trim end open, the first source lasts 10.0 - 0.5 = 9.5 s.
    const std::vector<std::string> expected = {
        "AddAudioSource[0]:file[a.wav];\r\n\tdStart[1.500], dEnd[0.000], dTrimFrom[0.500], dTrimTo[0.000];"
        "\r\n\tVolum[80], Track[3], Type[4], DecMod[2].\r\n",
        "AudioClip::Source Audio Info: 44100Hz 2channels, 176400Bps 16bit 1.000000e+01second, CapsFlag[0].",
        "AudioClip::OutputLen[9.5], OriginalLen[9.5].\r\n",
        "AddAudioSource[1]:file[a.wav];\r\n\tdStart[0.000], dEnd[0.000], dTrimFrom[0.000], dTrimTo[0.000];"
        "\r\n\tVolum[100], Track[0], Type[0], DecMod[0].\r\n",
        "AudioClip::Source Audio Info: 44100Hz 2channels, 176400Bps 16bit 1.000000e+01second, CapsFlag[0].",
        "AudioClip::OutputLen[10.0], OriginalLen[10.0].\r\n",
    };
    EXPECT_EQ(fake::LogTexts(), expected);
    // The duration is the latest end among the sources, not that of the last one added: 1.5 + 9.5
    // = 11.0 against 0.0 + 10.0.
    EXPECT_EQ(SDGetAudioInfo(slide.get())->Duration, 11.0);
    EXPECT_TRUE(fake::AudioDecoders().empty());  // nothing is opened before it is reached
}

TEST(AudioSlide, FormatQueryFailureRefusesTheSource)
{
    // With an open format the slide has to query the file before any clip is described, so the
    // failure is reported by the slide and not by the clip.
    Slide slide(Format(0, 0, 0));
    EXPECT_EQ(slide.Add(u"missing.wav", Source(0.0)), 0);
    const auto lines = fake::LogTexts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "AudioSlide::Get audio info failure[missing.wav].");
    // The record is a trace line, the reason an error.
    EXPECT_FALSE(fake::LogLines()[0].error);
    EXPECT_TRUE(fake::LogLines()[1].error);
}

TEST(AudioSlide, RefusalsLeaveDurationAndCapsFlagAlone)
{
    fake::AddAudioFile(u"long.wav", [] { auto f = File(8000, 1, 2.0); f.CapsFlag = 4; return f; }());
    fake::AddAudioFile(u"short.wav", [] { auto f = File(8000, 1, 0.0009); f.CapsFlag = 8; return f; }());
    fake::AddAudioFile(u"broken.wav", [] { auto f = File(8000, 1, 2.0); f.InfoResult = 7; f.CapsFlag = 8; return f; }());
    Slide slide(8000, 1);
    ASSERT_EQ(slide.Add(u"long.wav", Source(1.0)), 1);
    fake::ClearLog();

    // 0.0009 s is about 7 samples at 8000 Hz, and the source is refused as it stands. The log ends
    // after the format line, with no line about lengths.
    EXPECT_EQ(slide.Add(u"short.wav", Source(5.0)), 0);
    auto lines = fake::LogTexts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "AudioClip::Source Audio Info: 8000Hz 1channels, 16000Bps 16bit 9.000000e-04second, CapsFlag[8].");

    fake::ClearLog();
    AudioSourceParams p = Source(5.0);
    p.DecMod = 3;
    // Here the query itself fails. The format line then shows zeros, and neither the scripted
    // format nor CapsFlag 8 gets through.
    EXPECT_EQ(slide.Add(u"broken.wav", p), 0);
    lines = fake::LogTexts();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "AudioClip::GetAudioInfo faild with DecMod[3].");
    EXPECT_EQ(lines[2], "AudioClip::Source Audio Info: 0Hz 0channels, 0Bps 0bit 0.000000e+00second, CapsFlag[0].");
    EXPECT_TRUE(fake::LogLines()[1].error);
    EXPECT_FALSE(fake::LogLines()[2].error);

    // Just long.wav counts: 1.0 + 2.0 = 3.0 s and flag 4. Both refused sources were to start at
    // 5.0, so any trace of them would show as a later end.
    EXPECT_EQ(SDGetAudioInfo(slide.get())->Duration, 3.0);
    EXPECT_EQ(SDGetAudioInfo(slide.get())->CapsFlag, 4);
}

TEST(AudioSlide, EmptySlideReadsSilenceAndZero)
{
    Slide slide(44100, 2);
    Samples buffer(4096, 77);
    // The return value is 0, but the requested block is still cleared, so a host that plays the
    // buffer anyway hears silence.
    EXPECT_EQ(SDGetNextSamples(slide.get(), buffer.data(), 4096), 0);
    EXPECT_EQ(buffer, Samples(4096, 0));
}

TEST(AudioSlide, AClipStartsAtItsSamplePositionWithinTheBlock)
{
    const std::int32_t id = fake::AddAudioFile(u"a.wav", File(44100, 2, 10.0));
    Slide slide(44100, 2);
    ASSERT_EQ(slide.Add(u"a.wav", Source(1.5)), 1);
    // The clip starts at sample 1.5 * 44100 * 2 = 132300. These 32 blocks end at 131072, just
    // before it.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(slide.Read(4096), Samples(4096, 0));
    EXPECT_TRUE(fake::AudioDecoders().empty());
    const Samples block = slide.Read(4096);  // Position 131072, the clip starts at 132300
    // 132300 - 131072 = 1228 samples of silence come first. The decoder is then asked for the
    // remaining 4096 - 1228 = 2868 and not for a full block.
    EXPECT_EQ(Slice(block, 0, 1228), Samples(1228, 0));
    EXPECT_EQ(Slice(block, 1228, 2868), FileSamples(id, 0, 2868));
    ASSERT_EQ(fake::AudioDecoders().size(), 1u);
    EXPECT_EQ(fake::AudioDecoders()[0].reads, std::vector<std::int32_t>{2868});
}

TEST(AudioSlide, AClipDueAtTheBlockEndStartsTheNextBlock)
{
    const std::int32_t id = fake::AddAudioFile(u"a.wav", File(8000, 1, 1.0));
    Slide slide(8000, 1);
    ASSERT_EQ(slide.Add(u"a.wav", Source(0.5)), 1);
    // The clip is due at sample 0.5 * 8000 = 4000, which is the end of this block, so its share of
    // the block is zero samples.
    EXPECT_EQ(slide.Read(4000), Samples(4000, 0));
    EXPECT_TRUE(fake::AudioDecoders().empty());  // activated, asked for nothing
    EXPECT_EQ(slide.Read(100), FileSamples(id, 0, 100));
}

// Each file plays a constant; clips are mixed in start order (equal starts
// in the order added) and clamped after each one.
std::int16_t gLevels[32];
std::int16_t Level(std::int32_t file, std::int64_t)
{
    // Indexed by the id that AddAudioFile returns. The level sits in a global because this
    // function is given nothing but the file id and a position.
    return gLevels[file];
}

TEST(AudioSlide, MixSaturatesAfterEachClipInOrder)
{
    struct Case {
        std::vector<std::int16_t> levels;
        std::int16_t mixed;
    };
    // In the second row 30000 + 30000 stops at 32767, and adding -30000 leaves 2767. A sum clamped
    // once at the end would give 30000. The third row holds the same values in another order and
    // stays in range throughout, so the order of mixing decides the result.
    const Case cases[] = {
        {{30000, 30000}, 32767},
        {{30000, 30000, -30000}, 2767},
        {{-30000, 30000, 30000}, 30000},
        {{-30000, -30000}, -32768},
        {{1000}, 1000},
    };
    for (const Case& c : cases) {
        Slide slide(8000, 1);
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            fake::AudioFile f = File(8000, 1, 1.0);
            f.Sample = &Level;
            const std::u16string name = u"level" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            // The id is known only after the file is added. Setting the level now is early enough,
            // because samples are not fetched before the read below.
            gLevels[fake::AddAudioFile(name, f)] = c.levels[i];
            ASSERT_EQ(slide.Add(name, Source(0.25)), 1);
        }
        const Samples block = slide.Read(4000);
        // A start of 0.25 s is sample 2000, so 1999 is the last silent one.
        EXPECT_EQ(block[1999], 0);
        EXPECT_EQ(Slice(block, 2000, 2000), Samples(2000, c.mixed)) << c.levels.size() << " clips";
    }
}

TEST(AudioSlide, AClipWhoseDecoderCannotOpenIsSilentAndLoggedOnce)
{
    fake::AudioFile broken = File(8000, 1, 1.0);
    broken.CreateFails = true;
    fake::AddAudioFile(u"broken.wav", broken);
    const std::int32_t id = fake::AddAudioFile(u"a.wav", File(8000, 1, 1.0));
    Slide slide(8000, 1);
    // Adding succeeds because it only queries the format. The decoder is opened at the first read,
    // and that is where this file fails.
    ASSERT_EQ(slide.Add(u"broken.wav", Source(0.0)), 1);
    ASSERT_EQ(slide.Add(u"a.wav", Source(0.0)), 1);
    fake::ClearLog();
    EXPECT_EQ(slide.Read(100), FileSamples(id, 0, 100));
    // The second read checks that the failed clip is not opened again, which would log a second
    // line.
    EXPECT_EQ(slide.Read(100), FileSamples(id, 100, 100));
    EXPECT_EQ(fake::LogTexts(), std::vector<std::string>{"AudioClip::Create audio decoder faild. file name[broken.wav]"});
}

TEST(AudioSlide, SourcesAreRefusedSilentlyOnceReadingStarted)
{
    fake::AddAudioFile(u"a.wav", File(8000, 1, 1.0));
    Slide slide(8000, 1);
    // The slide is empty and delivers nothing here, yet the read still starts the timeline.
    slide.Read(100);
    fake::ClearLog();
    EXPECT_EQ(slide.Add(u"a.wav", Source(0.0)), 0);
    EXPECT_TRUE(fake::LogTexts().empty());
}

TEST(AudioSlide, OffsetCountsWholeFrames)
{
    fake::AddAudioFile(u"a.wav", File(44100, 2, 10.0));
    Slide slide(44100, 2);
    ASSERT_EQ(slide.Add(u"a.wav", Source(0.0)), 1);
    slide.Read(1001);
    // 1001 samples are 500 stereo frames and half of another, and the half is not counted.
    EXPECT_EQ(SDGetOffset(slide.get()), 500.0 / 44100.0);
}

TEST(AudioSlide, ShortReadAtTheEndThenZero)
{
    const std::int32_t id = fake::AddAudioFile(u"a.wav", File(8000, 1, 1.0));
    Slide slide(8000, 1);
    ASSERT_EQ(slide.Add(u"a.wav", Source(0.0)), 1);
    // 8000 samples in blocks of 3000 end with a short block of 2000.
    EXPECT_EQ(slide.ReadToEnd(3000), FileSamples(id, 0, 8000));
    EXPECT_TRUE(slide.Read(3000).empty());
}

TEST(AudioSlide, SeekPastTheEndStopsAtTheEndAndDropsTheClip)
{
    fake::AddAudioFile(u"a.wav", File(8000, 1, 1.0));
    Slide slide(8000, 1);
    ASSERT_EQ(slide.Add(u"a.wav", Source(0.0)), 1);
    slide.Read(100);
    // The target is cut to the duration of 1.0. No clip covers that point, so the decoder is
    // handed back during the seek and does not wait for the next read.
    EXPECT_EQ(SDSeek(slide.get(), 5.0), 1.0);
    EXPECT_EQ(fake::AudioDecoderTally().live, 0);
    EXPECT_TRUE(slide.Read(100).empty());
}

TEST(AudioSlide, ANonZeroCapsFlagMakesSeekANoOp)
{
    fake::AudioFile f = File(8000, 1, 1.0);
    f.CapsFlag = 2;
    const std::int32_t id = fake::AddAudioFile(u"live.wav", f);
    Slide slide(8000, 1);
    // The end is given because a source with this flag would otherwise last ten hours.
    ASSERT_EQ(slide.Add(u"live.wav", Source(0.0, 1.0)), 1);
    slide.Read(800);
    // The answer is the unchanged position, 800 / 8000 = 0.1, and the next read goes on at sample
    // 800.
    EXPECT_EQ(SDSeek(slide.get(), 0.5), 0.1);
    EXPECT_EQ(SDGetOffset(slide.get()), 0.1);
    EXPECT_EQ(slide.Read(100), FileSamples(id, 800, 100));
}

TEST(AudioSlide, CloseReleasesOnceAndThenPlaysSilenceToTheEnd)
{
    fake::AddAudioFile(u"a.wav", File(8000, 1, 1.0));
    Slide slide(8000, 1);
    ASSERT_EQ(slide.Add(u"a.wav", Source(0.0)), 1);
    slide.Read(100);
    slide.get()->lpVtbl->Close(slide.get());
    EXPECT_EQ(fake::AudioDecoderTally().handedBack, 1);
    slide.get()->lpVtbl->Close(slide.get());
    EXPECT_EQ(fake::AudioDecoders()[0].closes, 1);
    // Closing gives up the decoder but keeps the timeline. Of its 8000 samples 100 were read, so
    // 7900 remain and come out as silence.
    EXPECT_EQ(slide.Read(8000), Samples(7900, 0));
    EXPECT_TRUE(slide.Read(8000).empty());
    fake::ClearLog();
    EXPECT_EQ(slide.Add(u"a.wav", Source(0.0)), 0);  // a closed slide takes nothing more
    EXPECT_TRUE(fake::LogTexts().empty());
}

TEST(AudioSlide, ASeekBeforeTheFirstReadStartsTheTimeline)
{
    const std::int32_t id = fake::AddAudioFile(u"a.wav", File(8000, 1, 2.0));
    Slide slide(8000, 1);
    ASSERT_EQ(slide.Add(u"a.wav", Source(0.0)), 1);
    EXPECT_EQ(SDGetOffset(slide.get()), 0.0);
    // One second is sample 8000 of the file. The seek alone counts as a start, so the add that
    // follows is refused.
    EXPECT_EQ(SDSeek(slide.get(), 1.0), 1.0);
    EXPECT_EQ(slide.Add(u"a.wav", Source(0.0)), 0);
    EXPECT_EQ(slide.Read(100), FileSamples(id, 8000, 100));
    EXPECT_EQ(SDGetOffset(slide.get()), 8100.0 / 8000.0);
}

TEST(AudioSlide, NegativeCountReadsNothingAndStartsNothing)
{
    fake::AddAudioFile(u"a.wav", File(8000, 1, 2.0));
    Slide slide(8000, 1);
    Samples buffer(4, 9);
    // Unlike a read from an empty slide, a negative count leaves the buffer untouched and the
    // timeline unstarted.
    EXPECT_EQ(SDGetNextSamples(slide.get(), buffer.data(), -4), 0);
    EXPECT_EQ(buffer, Samples(4, 9));
    EXPECT_EQ(slide.Add(u"a.wav", Source(0.0)), 1);
}

TEST(AudioSlide, AMixBufferThatCannotGrowFailsTheReadAndChangesNothing)
{
    fake::AddAudioFile(u"a.wav", File(8000, 1, 2.0));
    Slide slide(8000, 1);
    Samples buffer(4, 9);
    // The buffer holds four samples, so the read must fail before it writes anything. Twice 1 <<
    // 30 is 2147483648, one more than an int32 can hold.
    EXPECT_EQ(SDGetNextSamples(slide.get(), buffer.data(), 1 << 30), 0);
    EXPECT_EQ(fake::LogTexts(), std::vector<std::string>{"AudioSlide::GetNextSamples[1073741824] with ERROR : Out of memory!"});
    EXPECT_EQ(buffer, Samples(4, 9));
    EXPECT_EQ(slide.Add(u"a.wav", Source(0.0)), 1);  // not started
}

TEST(AudioSlide, IncompleteFormatAnswersZeroAndDoesNotMove)
{
    // No source was added that could fill the zero fields. Without a rate or a channel count,
    // samples cannot be turned into seconds, so offsets and seeks answer 0.
    for (const AudioOutputFormat& format : {Format(0, 0, 0), Format(44100, 0, 16), Format(0, 2, 16)}) {
        Slide slide(format);
        EXPECT_EQ(SDGetOffset(slide.get()), 0.0);
        EXPECT_EQ(SDSeek(slide.get(), 1.0), 0.0);
        EXPECT_EQ(SDGetOffset(slide.get()), 0.0);
        EXPECT_TRUE(slide.Read(100).empty());
    }
}

TEST(AudioSlide, SeekToNaNAnswersTheCurrentOffset)
{
    const std::int32_t id = fake::AddAudioFile(u"a.wav", File(8000, 1, 2.0));
    Slide slide(8000, 1);
    ASSERT_EQ(slide.Add(u"a.wav", Source(0.0)), 1);
    slide.Read(800);
    // NaN compares false with every number and would slip through a plain range check, so it must
    // leave the position at 800 / 8000 = 0.1.
    EXPECT_EQ(SDSeek(slide.get(), std::numeric_limits<double>::quiet_NaN()), 0.1);
    EXPECT_EQ(slide.Read(100), FileSamples(id, 800, 100));
}

TEST(AudioSlide, ExtremeSeekTargetsStayDefined)
{
    const std::int32_t id = fake::AddAudioFile(u"a.wav", File(8000, 1, 1.0));
    Slide slide(8000, 1);
    ASSERT_EQ(slide.Add(u"a.wav", Source(0.5)), 1);
    // Converting an infinite double to an integer is undefined in C++, so the target has to be
    // limited first. Above, the limit is the duration, 0.5 + 1.0 = 1.5. Below, the position may go
    // far under zero and is not pulled up to the start.
    EXPECT_EQ(SDSeek(slide.get(), std::numeric_limits<double>::infinity()), 1.5);
    EXPECT_LT(SDSeek(slide.get(), -std::numeric_limits<double>::infinity()), -1e14);
    EXPECT_EQ(slide.Read(1000), Samples(1000, 0));  // before the timeline: silence
    // trunc(8000 * -0.25 + 0.5) = -1999: the rounding rule holds below 0 too.
    EXPECT_EQ(SDSeek(slide.get(), -0.25), -1999.0 / 8000.0);
    // The read begins at sample -1999 and the clip at 4000, so 5999 samples of silence come first
    // and 2001 of the file follow.
    const Samples block = slide.Read(8000);
    EXPECT_EQ(Slice(block, 0, 5999), Samples(5999, 0));
    EXPECT_EQ(Slice(block, 5999, 2001), FileSamples(id, 0, 2001));
}

// A timeline with overlaps, a gap, a trimmed source, a quieter source and
// one that runs dry early; every start and seek lies on a sample boundary
// and no conversion is involved.
class SeekBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Scripted once for the whole test, so that several slides built from these files deliver
        // the same samples.
        fake::AddAudioFile(u"a.wav", File(8000, 2, 3.0));
        fake::AddAudioFile(u"b.wav", File(8000, 2, 1.0));
        fake::AddAudioFile(u"c.wav", File(8000, 2, 3.0));
        fake::AudioFile dry = File(8000, 2, 2.0);
        dry.DecoderSamples = 8000;  // half a second of the two described
        fake::AddAudioFile(u"d.wav", dry);
        fake::AddAudioFile(u"e.wav", File(8000, 2, 0.5));
    }
    void Build(Slide& slide)
    {
        // On the timeline a.wav covers 0 to 3 s, b.wav 0.5 to 1.5, c.wav 1 to 3, d.wav 2 to 4 and
        // e.wav 3.5 to 4. d.wav runs dry at 2.5 s, so 3.0 to 3.5 is silent although a clip is
        // still in place.
        ASSERT_EQ(slide.Add(u"a.wav", Source(0.0)), 1);
        ASSERT_EQ(slide.Add(u"b.wav", Source(0.5, 0.0, 0.0, 0.0, 50)), 1);
        ASSERT_EQ(slide.Add(u"c.wav", Source(1.0, 0.0, 0.25, 2.25)), 1);
        ASSERT_EQ(slide.Add(u"d.wav", Source(2.0)), 1);
        ASSERT_EQ(slide.Add(u"e.wav", Source(3.5)), 1);
    }
    // 8000 frames of two channels, which turns a time into an index into the interleaved stream.
    static constexpr std::size_t kPerSecond = 16000;
};

TEST_F(SeekBack, SamplesAfterASeekEqualTheContinuousStream)
{
    Slide reference(8000, 2);
    Build(reference);
    const Samples continuous = reference.ReadToEnd(1000);
    ASSERT_EQ(continuous.size(), 4 * kPerSecond);

    Slide slide(8000, 2);
    Build(slide);
    // The slide is first played to its end, so the first seek must bring back clips that have
    // already finished.
    EXPECT_EQ(slide.ReadToEnd(1000), continuous);
    struct Step {
        double seek;
        int blocks;  // blocks of 1000 read after the seek; -1 reads to the end
    };
    // Steps that stop after a few blocks leave clips live for the next seek, while those that read
    // to the end leave none. Both states have to lead to the same samples, forwards and backwards.
    const Step steps[] = {{0.25, -1}, {1.25, 3}, {2.25, -1}, {0.0, 20}, {3.75, -1}, {1.0, 9}, {0.5, -1}, {2.125, 2}};
    for (const Step& step : steps) {
        EXPECT_EQ(SDSeek(slide.get(), step.seek), step.seek);
        // Exact, because the targets are multiples of 1/8 s: 2.125 * 16000 = 34000.
        const auto from = static_cast<std::size_t>(step.seek * kPerSecond);
        if (step.blocks < 0) {
            EXPECT_EQ(slide.ReadToEnd(1000), Slice(continuous, from, continuous.size() - from)) << "seek " << step.seek;
        } else {
            Samples part;
            for (int i = 0; i < step.blocks; ++i) {
                const Samples block = slide.Read(1000);
                part.insert(part.end(), block.begin(), block.end());
            }
            EXPECT_EQ(part, Slice(continuous, from, part.size())) << "seek " << step.seek;
        }
    }
}

TEST_F(SeekBack, ASourceThatStartsAfterTheTargetIsReopenedWhenDue)
{
    Slide slide(8000, 2);
    Build(slide);
    for (int i = 0; i < 25; ++i)
        slide.Read(1000);  // 1.5625 s: b has ended, c is live
    // Counts the decoders created so far for a path. The double keeps released ones in its list,
    // so a reopened source shows as 2.
    const auto decodersOf = [](const char* path) {
        int n = 0;
        for (const auto& d : fake::AudioDecoders())
            n += d.path == path ? 1 : 0;
        return n;
    };
    EXPECT_EQ(decodersOf("c.wav"), 1);
    EXPECT_EQ(SDSeek(slide.get(), 0.75), 0.75);
    // Checked before any further read, so it is the seek itself that reopens b.wav.
    EXPECT_EQ(decodersOf("b.wav"), 2);  // b covers 0.75 again
    EXPECT_EQ(fake::AudioDecoderTally().live, 2);  // a and the new b; c waits
    for (int i = 0; i < 5; ++i)
        slide.Read(1000);  // c is due at 1.0 s and read from the fifth block
    EXPECT_EQ(decodersOf("c.wav"), 2);
    const auto& c = fake::AudioDecoders().back();
    EXPECT_EQ(c.path, "c.wav");
    // A single seek in the record shows a new decoder that was placed once, not the old one moved
    // back.
    EXPECT_EQ(c.seeks, std::vector<double>{0.25});  // from its trim start again
}

// With a converter the comparison is a seek on a fresh slide: a seek that
// lands inside a live clip must leave nothing of the old position in its
// converter.
TEST(AudioSlideSeek, ALiveClipWithAConverterPlaysOnAsIfFresh)
{
    fake::AddAudioFile(u"mono.wav", File(44100, 1, 3.0));
    fake::AddAudioFile(u"slow.wav", File(22050, 2, 3.0));
    const auto build = [](Slide& s) {
        ASSERT_EQ(s.Add(u"mono.wav", Source(0.0)), 1);
        // Two seconds of timeline play 1.5 s of source, so this clip is both stretched and
        // resampled, while mono.wav changes rate and channel count.
        ASSERT_EQ(s.Add(u"slow.wav", Source(0.5, 2.5, 0.0, 1.5)), 1);
    };
    Slide played(48000, 2);
    build(played);
    // 40 * 4096 samples are about 1.71 s at 96000 samples per second. Both clips are live by then,
    // and 0.75 s lies inside both, so the seek moves clips whose converters are in use.
    for (int i = 0; i < 40; ++i)
        played.Read(4096);
    Slide fresh(48000, 2);
    build(fresh);
    EXPECT_EQ(SDSeek(played.get(), 0.75), 0.75);
    EXPECT_EQ(SDSeek(fresh.get(), 0.75), 0.75);
    // 30 blocks cover 1.28 s, up to about 2.03 s, and both clips play throughout.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(played.Read(4096), fresh.Read(4096)) << "block " << i;
}

} // namespace
