// Every field of the audio records, and every field of a file's
// description, set in turn to each hostile value, on a timeline that is then
// read, sought, closed and destroyed through the exports. Every call must
// return with a documented result: reads never write or report more than
// asked, and every decoder is handed back exactly once (the double checks).
#include "FakeAudio.h"
#include "FakeLog.h"
#include "HostileValues.h"
#include "Sweep.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using hardening::kHostileDoubles;
using hardening::kHostileInts;
using hardening::kHostileSeeks;
using hardening::kHostileTimeRecords;
using hardening::Field;
using hardening::RunCase;

// Counted in samples over all channels: at 44100 Hz stereo a block is 2048 frames, about 46 ms, so
// one read from 0 runs past both base clips, which end by 0.015 s.
constexpr std::int32_t kBlock = 4096;
constexpr std::int16_t kCanary = 0x5A5A;
// Guard length on each side of a read's buffer. A stray write is noticed only when it lands within
// these 64 samples and changes their value.
constexpr std::size_t kCanaries = 64;

AudioOutputFormat BaseFormat() { return AudioOutputFormat{44100, 2, 16, 0}; }

// Value-initialising leaves the end, the trims and the other fields at 0, so a case differs from
// the base only in what it sets. Volum has to be set because it would otherwise be 0 too.
AudioSourceParams BaseParams(double start)
{
    AudioSourceParams params{};
    params.dStart = start;
    params.Volum = 100;
    return params;
}

fake::AudioFile BaseFile()
{
    fake::AudioFile file;
    // Short on purpose: with the second clip starting at 0.005 s, the two overlap from 0.005 to
    // 0.01 s, and the usual seek to 0.008 s lands where both play.
    file.Duration = 0.01;
    // A decoder that runs dry early keeps files claiming huge rates cheap.
    file.DecoderSamples = 2048;
    return file;
}

// Reads count samples into a buffer guarded by canaries on both sides.
void ExpectRead(SDAudioDecoder* handle, std::int32_t count)
{
    // A negative count gets no room at all; cast directly to size_t it would ask for an enormous
    // vector.
    const std::size_t room = count > 0 ? static_cast<std::size_t>(count) : 0;
    // The layout is 64 guards, the room, 64 guards. For count 3 that is 131 samples, with guards
    // at 0 to 63 and 67 to 130. For a count of 0 or less the two guard runs touch, so even one
    // written sample shows.
    std::vector<std::int16_t> buffer(room + 2 * kCanaries, kCanary);
    // The count goes in unclamped, since negative values are part of the test.
    const std::int32_t n = SDGetNextSamples(handle, buffer.data() + kCanaries, count);
    EXPECT_GE(n, 0);
    // Together with the check above, this forces exactly 0 for a count of 0 or less.
    EXPECT_LE(n, count > 0 ? count : 0);
    for (std::size_t i = 0; i < kCanaries; ++i) {
        // A failed ASSERT leaves only this helper, so a broken guard is reported once and the
        // caller carries on with the timeline.
        ASSERT_EQ(buffer[i], kCanary) << "written before the buffer";
        ASSERT_EQ(buffer[kCanaries + room + i], kCanary) << "written past the count";
    }
}

struct Outcome {
    int sourcesAdded = 0;
    int decodersCreated = 0;
};

// The whole life of a two-clip timeline, with the documented results that
// hold whatever the records say.
void DriveTimeline(const AudioOutputFormat& format, const AudioSourceParams& first,
                   const fake::AudioFile& firstFile, double seekTo, std::int32_t count,
                   Outcome* outcome = nullptr)
{
    // Both files are registered before any source is added, because the adds find them by these
    // names.
    fake::AddAudioFile(u"A", firstFile);
    fake::AddAudioFile(u"B", BaseFile());
    SDAudioDecoder* handle = SDAudioCreate(&format);
    // Channels is the one format field that may prevent creation. Zero is accepted, and for any
    // other field's value a slide must still come back. This path returns early and leaves outcome
    // untouched.
    if (format.Channels < 0 || format.Channels > 2) {
        // The documented refusal: no slide, and the log says why.
        EXPECT_EQ(handle, nullptr);
        ASSERT_FALSE(fake::LogTexts().empty());
        // rfind with position 0 is a prefix test, so the values logged after the bracket are free
        // to vary.
        EXPECT_EQ(fake::LogTexts().back().rfind("SDAudioCreate unsupported output format[", 0), 0u);
        return;
    }
    ASSERT_NE(handle, nullptr);
    const AudioSourceParams second = BaseParams(0.005);
    const std::int32_t addedFirst = SDAddAudioSource(handle, u"A", &first);
    const std::int32_t addedSecond = SDAddAudioSource(handle, u"B", &second);
    // A hostile record may be refused or accepted, but the answer has to be 0 or 1. The calls
    // below run either way, so a slide with one source or none is driven too.
    EXPECT_TRUE(addedFirst == 0 || addedFirst == 1);
    EXPECT_TRUE(addedSecond == 0 || addedSecond == 1);
    ASSERT_NE(SDGetAudioInfo(handle), nullptr);

    SDGetOffset(handle);
    ExpectRead(handle, count);
    ExpectRead(handle, kBlock);
    // Once reading has begun, a source that was acceptable before must be refused.
    EXPECT_EQ(SDAddAudioSource(handle, u"B", &second), 0);
    SDSeek(handle, seekTo);
    ExpectRead(handle, kBlock);
    // Goes back to a point before the second clip's start at 0.005 s, after a seek that may have
    // gone far past it.
    SDSeek(handle, 0.002);
    ExpectRead(handle, count);
    SDSeek(handle, 0.0);
    for (int i = 0; i < 3; ++i)
        ExpectRead(handle, kBlock);
    // A null buffer is allowed here only because no samples are asked for.
    EXPECT_EQ(SDGetNextSamples(handle, nullptr, 0), 0);
    EXPECT_EQ(SDGetNextSamples(handle, nullptr, -1), 0);
    SDGetOffset(handle);
    EXPECT_EQ(AsAudioDecoder(handle)->Control(1, 2, 3), 0);

    // Close comes before Destroy so that the handle can be used in its closed state: adding is
    // refused, while reading, seeking and asking the offset must still return. The handle stays
    // valid until SDAudioDestroy.
    AsAudioDecoder(handle)->Close();
    EXPECT_EQ(SDAddAudioSource(handle, u"B", &second), 0);
    ExpectRead(handle, kBlock);
    SDSeek(handle, seekTo);
    SDGetOffset(handle);
    SDAudioDestroy(handle);
    // Each add answered 0 or 1, so their sum is the number of sources accepted. The tally is read
    // after destruction and so covers the whole run.
    if (outcome != nullptr)
        *outcome = {addedFirst + addedSecond, fake::AudioDecoderTally().created};
}

// Each table pairs a field's name, used in the case label, with a setter. Tables are split by
// value type so that one list of hostile values fits every entry; a field not listed here is not
// swept.
const Field<AudioSourceParams, double> kParamDoubles[] = {
    QM_FIELD(AudioSourceParams, double, dStart),
    QM_FIELD(AudioSourceParams, double, dEnd),
    QM_FIELD(AudioSourceParams, double, dTrimFrom),
    QM_FIELD(AudioSourceParams, double, dTrimTo),
};

const Field<AudioSourceParams, std::int32_t> kParamInts[] = {
    QM_FIELD(AudioSourceParams, std::int32_t, Volum),
    QM_FIELD(AudioSourceParams, std::int32_t, DecMod),
    QM_FIELD(AudioSourceParams, std::int32_t, Type),
    QM_FIELD(AudioSourceParams, std::int32_t, Track),
};

const Field<AudioOutputFormat, std::int32_t> kFormatInts[] = {
    QM_FIELD(AudioOutputFormat, std::int32_t, SampleRate),
    QM_FIELD(AudioOutputFormat, std::int32_t, Channels),
    QM_FIELD(AudioOutputFormat, std::int32_t, BitsPerSample),
    QM_FIELD(AudioOutputFormat, std::int32_t, Reserved),
};

// DecoderRate and DecoderChannels are separate from SampleRate and Channels, so a decoder can
// contradict its file's description. Duration is a double and is swept on its own in the test.
const Field<fake::AudioFile, std::int32_t> kFileInts[] = {
    QM_FIELD(fake::AudioFile, std::int32_t, SampleRate),
    QM_FIELD(fake::AudioFile, std::int32_t, Channels),
    QM_FIELD(fake::AudioFile, std::int32_t, BitsPerSample),
    QM_FIELD(fake::AudioFile, std::int32_t, CapsFlag),
    QM_FIELD(fake::AudioFile, std::int32_t, DecoderRate),
    QM_FIELD(fake::AudioFile, std::int32_t, DecoderChannels),
    QM_FIELD(fake::AudioFile, std::int32_t, DecoderSamples),
};

// The sweeps accept refused sources, so they could pass without playing anything. This case shows
// that the unmodified base adds both clips and opens decoders for them; seeking back may open
// more, hence at least 2.
TEST(HostileAudio, BaseTimelinePlaysBothClips)
{
    Outcome outcome;
    DriveTimeline(BaseFormat(), BaseParams(0.0), BaseFile(), 0.008, kBlock, &outcome);
    EXPECT_EQ(outcome.sourcesAdded, 2);
    EXPECT_GE(outcome.decodersCreated, 2);
}

// Only the first clip's record is altered, one field at a time; the second clip stays ordinary and
// shares the mix with it.
TEST(HostileAudio, SourceRecordFields)
{
    for (const auto& field : kParamDoubles)
        for (double value : kHostileDoubles)
            RunCase(std::string(field.name) + " = " + std::to_string(value), [&] {
                AudioSourceParams params = BaseParams(0.0);
                field.set(params, value);
                DriveTimeline(BaseFormat(), params, BaseFile(), 0.008, kBlock);
            });
    for (const auto& field : kParamInts)
        for (std::int32_t value : kHostileInts)
            RunCase(std::string(field.name) + " = " + std::to_string(value), [&] {
                AudioSourceParams params = BaseParams(0.0);
                field.set(params, value);
                DriveTimeline(BaseFormat(), params, BaseFile(), 0.008, kBlock);
            });
}

TEST(HostileAudio, OutputFormatFields)
{
    for (const auto& field : kFormatInts)
        for (std::int32_t value : kHostileInts)
            for (std::int32_t keep : {1, 0})
                RunCase(std::string(field.name) + " = " + std::to_string(value) + (keep ? "" : ", rest 0"), [&] {
                    // Each value is tried in an ordinary format and in an otherwise zero one:
                    // Channels 1 gives {44100, 1, 16, 0} and then {0, 1, 0, 0}.
                    AudioOutputFormat format = keep ? BaseFormat() : AudioOutputFormat{};
                    field.set(format, value);
                    DriveTimeline(format, BaseParams(0.0), BaseFile(), 0.008, kBlock);
                });
}

TEST(HostileAudio, FileDescriptions)
{
    for (double value : kHostileDoubles)
        RunCase("file Duration = " + std::to_string(value), [&] {
            fake::AudioFile file = BaseFile();
            file.Duration = value;
            DriveTimeline(BaseFormat(), BaseParams(0.0), file, 0.008, kBlock);
        });
    for (const auto& field : kFileInts)
        for (std::int32_t value : kHostileInts)
            for (bool negativeReads : {false, true})
                RunCase(std::string("file ") + field.name + " = " + std::to_string(value) +
                            (negativeReads ? ", negative reads" : ""),
                        [&] {
                            fake::AudioFile file = BaseFile();
                            field.set(file, value);
                            file.NegativeReads = negativeReads;
                            DriveTimeline(BaseFormat(), BaseParams(0.0), file, 0.008, kBlock);
                        });
}

TEST(HostileAudio, SeekTargetsAndCounts)
{
    for (double t : kHostileDoubles)
        RunCase("Seek(" + std::to_string(t) + ")",
                [&] { DriveTimeline(BaseFormat(), BaseParams(0.0), BaseFile(), t, kBlock); });
    // The odd counts 1, 3 and 4097 end in the middle of a stereo frame, and 4097 is also one more
    // than kBlock. DriveTimeline uses the count for its first read and again after the seek to
    // 0.002 s.
    for (std::int32_t count : {std::numeric_limits<std::int32_t>::min(), -1, 0, 1, 2, 3, 4097})
        RunCase("count " + std::to_string(count),
                [&] { DriveTimeline(BaseFormat(), BaseParams(0.0), BaseFile(), 0.008, count); });
}

// Whole time records no real media reaches, on a 10 s file read at the
// output's rate, through the converter, into a mono output and from a
// decoder whose rate is not the described one, sought far along: every
// sample position stays defined (the sanitizers watch), reads stay within
// their count, and every decoder is handed back.
TEST(HostileAudio, WholeTimeRecordsWithFarSeeks)
{
    struct Setting {
        AudioOutputFormat format;
        std::int32_t fileRate;
        std::int32_t decoderRate;  // 0: the described rate
    };
    // In order: file and output rates equal, 48000 converted to 44100 Hz, and a mono 8000 Hz
    // output fed by a decoder at 96000 Hz whose file claims 44100.
    const Setting settings[] = {
        {BaseFormat(), 44100, 0},
        {BaseFormat(), 48000, 0},
        {AudioOutputFormat{8000, 1, 16, 0}, 44100, 96000},
    };
    for (const Setting& setting : settings)
        for (const auto& record : kHostileTimeRecords)
            for (double seek : kHostileSeeks)
                RunCase(std::string(record.name) + " into " + std::to_string(setting.format.SampleRate) +
                            " Hz from " + std::to_string(setting.fileRate) + "/" +
                            std::to_string(setting.decoderRate) + " Hz, Seek(" + std::to_string(seek) + ")",
                        [&] {
                            fake::AudioFile file = BaseFile();
                            file.SampleRate = setting.fileRate;
                            file.DecoderRate = setting.decoderRate;
                            // Replaces only the described length; the decoder still runs dry after
                            // BaseFile's 2048 samples, which keeps the many combinations quick.
                            file.Duration = 10.0;
                            AudioSourceParams params = BaseParams(record.start);
                            params.dEnd = record.end;
                            params.dTrimFrom = record.trimFrom;
                            params.dTrimTo = record.trimTo;
                            DriveTimeline(setting.format, params, file, seek, kBlock);
                        });
}

} // namespace
