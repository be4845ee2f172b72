// Inputs the fuzzers found, replayed as plain tests through the doubles.
// Each test names the fault it guards against; the fuzzer input is kept
// under tests/fuzz/corpus/.
#include "AllocationFailure.h"
#include "FakeAudio.h"
#include "FakeVideo.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A huge trim start on a clip with frame-rate conversion: the source frame
// index of a seek (trim start in frames plus the frame reached) overflowed.
// The fuzzer's record also ends the clip 5e25 s after its start, more
// frames than a clip can count, so it is refused; the same huge trim on a
// clip of 5.1 s is played.
TEST(FuzzRegression, SeekWithHugeTrimAndRateConversion)
{
    fake::VideoFile file;
    file.Width = 16;
    file.Height = 24;
    file.FrameRate = 25.0;
    file.TotalFrames = 1;
    file.CapsFlag = 2;
    fake::AddVideoFile(u"v0", file);

    VideoOutputFormat format{};
    format.Width = 16;
    format.Height = 24;
    format.FrameRate = 50.0;
    SDVideoDecoder* handle = SDVideoCreate(&format);
    ASSERT_NE(handle, nullptr);
    VideoSourceParams params{};
    params.dStart = -1.0;
    params.dEnd = 5.1429126632076458e+25;
    params.dTrimFrom = 1.6340899438724717e+69;
    EXPECT_EQ(SDAddVideoSource(handle, u"v0", &params), 0);
    params.dEnd = 5.1;
    ASSERT_EQ(SDAddVideoSource(handle, u"v0", &params), 1);

    VideoDecoder* slide = AsVideoDecoder(handle);
    for (std::int32_t frame : {0, 1, 5, 25, 60})
        EXPECT_GE(slide->SeekFrame(frame, 1), 0);
    for (double t : {0.0, 0.04, 0.2, 1.0, 3.0})
        slide->SeekTime(t, 1);
    EXPECT_GE(slide->NextFrame(), -1);
    SDVideoDestroy(handle);
}

// A source whose frame rate is huge against the output's (here 3e9 fps into
// 29.97 fps) made every NextFrame step the reader once per skipped source
// frame, about 10^7 reader steps per output frame.
TEST(FuzzRegression, SteppingSkipsHugeSourceRateInBoundedTime)
{
    fake::VideoFile file;
    file.Width = 32;
    file.Height = 24;
    file.FrameRate = 3e9;
    file.TotalFrames = 7;
    file.CapsFlag = 2;
    file.DecoderFrames = 5;
    fake::AddVideoFile(u"v0", file);

    VideoOutputFormat format{};
    format.Width = 32;
    format.Height = 24;
    format.FrameRate = 30000.0 / 1001.0;
    SDVideoDecoder* handle = SDVideoCreate(&format);
    ASSERT_NE(handle, nullptr);
    VideoSourceParams params{};
    params.dEnd = 2.0;
    params.dTrimTo = 0.2;
    ASSERT_EQ(SDAddVideoSource(handle, u"v0", &params), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(AsVideoDecoder(handle)->NextFrame(), -1);
    SDVideoDestroy(handle);
}

AudioSourceParams Unchanged()
{
    AudioSourceParams params{};
    params.Volum = 100;
    return params;
}

constexpr std::size_t kReasonableAllocation = std::size_t{64} << 20;

// The largest allocation the library makes in one read of count samples.
std::size_t LargestAllocationOfRead(SDAudioDecoder* slide, std::int32_t count)
{
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(count));
    if (!hardening::StartCounting())
        return SIZE_MAX;
    SDGetNextSamples(slide, buffer.data(), count);
    const std::size_t largest = hardening::LargestAllocation();
    hardening::StopCounting();
    return largest;
}

// An audio slide of `format` holding the file "a0", scripted as `file`,
// added with `params`; null when either step fails.
SDAudioDecoder* SlideWithSource(const AudioOutputFormat& format, const fake::AudioFile& file,
                                const AudioSourceParams& params)
{
    fake::AddAudioFile(u"a0", file);
    SDAudioDecoder* slide = SDAudioCreate(&format);
    if (slide != nullptr && SDAddAudioSource(slide, u"a0", &params) != 1) {
        SDAudioDestroy(slide);
        return nullptr;
    }
    return slide;
}

// A clip read and converted as many source samples per read as its stretch
// asked, without a cap, so a played span a million times the clip's length
// made a read of 1000 samples allocate about a gigabyte.
TEST(FuzzRegression, AudioReadCostStaysBoundedUnderHugeStretch)
{
    fake::AudioFile file;
    file.SampleRate = 96000;
    file.Channels = 1;
    file.Duration = 1e6;
    file.DecoderSamples = 4096;
    AudioSourceParams params = Unchanged();
    params.dEnd = 0.2;
    params.dTrimFrom = 0.01;
    SDAudioDecoder* slide = SlideWithSource(AudioOutputFormat{0, 2, 16, 0}, file, params);
    ASSERT_NE(slide, nullptr);

    EXPECT_LE(LargestAllocationOfRead(slide, 1000), kReasonableAllocation);
    SDAudioDestroy(slide);
}

// A decoder whose rate differs from the file's description, read after a
// seek deep into a very long clip: the read buffer's new size (twice the
// request) overflowed.
TEST(FuzzRegression, ReadAfterDeepSeekWithDecoderRateUnlikeTheDescription)
{
    fake::AudioFile file;
    file.SampleRate = 1;
    file.Channels = 1;
    file.DecoderRate = 96000;
    file.Duration = 1e15;
    SDAudioDecoder* slide = SlideWithSource(AudioOutputFormat{44100, 2, 16, 0}, file, Unchanged());
    ASSERT_NE(slide, nullptr);

    std::vector<std::int16_t> buffer(4096);
    EXPECT_EQ(SDGetNextSamples(slide, buffer.data(), 4096), 4096);
    SDSeek(slide, 1e14);
    const std::int32_t n = SDGetNextSamples(slide, buffer.data(), 4096);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 4096);
    SDAudioDestroy(slide);
}

// A clip's Seek set its source position from the file's description (rate
// and channels) while reads measure the source by the decoder's own rate and
// channels: when the two differed, the first read after a seek asked the
// decoder for the whole difference at once, about 550 million samples here.
TEST(FuzzRegression, ReadAfterSeekWithDecoderRateUnlikeTheDescriptionStaysSmall)
{
    fake::AudioFile file;
    file.SampleRate = 8000;
    file.Channels = 1;
    file.DecoderRate = 96000;
    file.DecoderChannels = 2;
    file.Duration = 3600.0;
    SDAudioDecoder* slide = SlideWithSource(AudioOutputFormat{44100, 2, 16, 0}, file, Unchanged());
    ASSERT_NE(slide, nullptr);
    std::vector<std::int16_t> buffer(4096);
    SDGetNextSamples(slide, buffer.data(), 4096);
    SDSeek(slide, 3000.0);
    EXPECT_LE(LargestAllocationOfRead(slide, 4096), kReasonableAllocation);
    SDAudioDestroy(slide);
}

// An audio slide at 48 kHz stereo holding a 10 s file at fileRate played
// from trimFrom to trimTo; null when it cannot be made.
SDAudioDecoder* SlideWithTrims(std::int32_t fileRate, double trimFrom, double trimTo)
{
    fake::AudioFile file;
    file.SampleRate = fileRate;
    file.Duration = 10.0;
    AudioSourceParams params = Unchanged();
    params.dTrimFrom = trimFrom;
    params.dTrimTo = trimTo;
    return SlideWithSource(AudioOutputFormat{48000, 2, 16, 0}, file, params);
}

// A read of 4096 samples answers them all, silent.
void ExpectSilentBlock(SDAudioDecoder* slide)
{
    std::vector<std::int16_t> buffer(4096, 1);
    EXPECT_EQ(SDGetNextSamples(slide, buffer.data(), 4096), 4096);
    EXPECT_EQ(buffer, std::vector<std::int16_t>(4096, 0));
}

// Huge trims on a 10 s file (dTrimFrom 1e14, dTrimTo 1e16): a seek 1e14 s
// in summed the trim start's frame and the frame reached, each near 2^62,
// into a decoder time, and the sum overflowed. The clip keeps its span (far
// past the file's end, so it plays silence) and the sums saturate: the
// timeline's positions end at 2^63 samples, about 9.6e13 s here.
TEST(FuzzRegression, SeekFarIntoHugeTrimsOnShortFile)
{
    SDAudioDecoder* slide = SlideWithTrims(48000, 1e14, 1e16);
    ASSERT_NE(slide, nullptr);
    EXPECT_NEAR(SDGetAudioInfo(slide)->Duration, 1e16 - 1e14, 1.0);

    const double lastPosition = static_cast<double>(INT64_MAX / 2) / 48000.0;
    EXPECT_EQ(SDSeek(slide, 1e14), lastPosition);
    std::vector<std::int16_t> buffer(4096);
    EXPECT_EQ(SDGetNextSamples(slide, buffer.data(), 4096), 0);
    EXPECT_EQ(SDSeek(slide, 5e13), 5e13);
    ExpectSilentBlock(slide);
    SDAudioDestroy(slide);
}

// A trim start beyond 2^63 source frames with a short span, played through
// the converter (44.1 to 48 kHz): the trim start's frame saturates, and the
// seek added the converter's first frame to it.
TEST(FuzzRegression, SeekWithTrimStartBeyondSampleCountsThroughConverter)
{
    SDAudioDecoder* slide = SlideWithTrims(44100, 3e14, 3e14 + 5.0);
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(SDSeek(slide, 2.0), 2.0);
    ExpectSilentBlock(slide);
    SDAudioDestroy(slide);
}

} // namespace
