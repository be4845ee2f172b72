// Every field of the video records, and every field of a file's
// description, set in turn to each hostile value, on a timeline that is then
// started, stepped, sought, closed and destroyed through the handle. Every
// call must return with a documented result, and every decoder and
// processing object must be handed back exactly once (the doubles check).
#include "FakeVideo.h"
#include "HostileValues.h"
#include "Sweep.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using hardening::kHostileDoubles;
using hardening::kHostileInts;
using hardening::kHostileSeeks;
using hardening::kHostileTimeRecords;
using hardening::Field;
using hardening::RunCase;

VideoOutputFormat BaseFormat()
{
    // The fields not set here stay 0, which makes 0 the baseline for the conversion and overlay
    // settings that the sweep changes.
    VideoOutputFormat format{};
    format.Width = 64;
    format.Height = 48;
    format.FrameRate = 25.0;
    return format;
}

VideoSourceParams BaseParams(double start)
{
    VideoSourceParams params{};
    params.dStart = start;
    return params;
}

fake::VideoFile BaseFile()
{
    fake::VideoFile file;
    file.Width = 64;
    file.Height = 48;
    file.FrameRate = 25.0;
    // 50 frames at 25 frames per second make a clip of 2 s, which the start and seek times in
    // DriveTimeline rely on.
    file.TotalFrames = 50;
    return file;
}

// A frame handed out is null, a frame of the doubles, or the slide's own
// black frame with a consistent header and all its pixels in the block.
void ExpectSoundFrame(const SDBitmapInfoHeader* frame)
{
    // Frames of the doubles are not inspected further; the checks below describe only the slide's
    // own black frame.
    if (frame == nullptr || fake::FakeFrameOf(frame) != nullptr)
        return;
    // 40 bytes is the size of the standard bitmap info header, without a colour table.
    ASSERT_EQ(frame->biSize, 40u);
    ASSERT_EQ(frame->biCompression, SD_FOURCC_YV12);
    // Widened to 64 bits because hostile output sizes are swept through here, and a product such
    // as 65536 * 65536 does not fit in 32 bits.
    const std::int64_t w = frame->biWidth;
    const std::int64_t h = frame->biHeight;
    ASSERT_GE(w, 0);
    ASSERT_GE(h, 0);
    // YV12 holds a full luma plane and two chroma planes of half the width and height, rounded up.
    // A 64 x 48 frame needs 3072 + 2 * 32 * 24 = 4608 bytes, and a 3 x 3 frame 9 + 2 * 2 * 2 = 17.
    const std::int64_t size = w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    ASSERT_EQ(frame->biSizeImage, static_cast<std::uint64_t>(size));
    // A width or height of 0 gives a size of 0, and then there is no pixel to read.
    if (size > 0) {
        const std::uint8_t* pixels = SDFramePixels(frame);
        // Black in YV12 is luma 16 with neutral chroma 128. The first byte is luma and the last
        // one chroma, so reading both also shows that the block reaches its stated size.
        EXPECT_EQ(pixels[0], 16);
        EXPECT_EQ(pixels[size - 1], w * h == size ? 16 : 128);
    }
}

void ExpectStep(VideoDecoder* slide)
{
    const std::int32_t index = slide->NextFrame();
    // -1 is the documented answer when there is no frame to step to, as after Close; anything
    // lower is an error.
    EXPECT_GE(index, -1);
    ExpectSoundFrame(slide->GetFrame());
    // Both getters must hand out the same frame pointer, not merely equal pictures.
    EXPECT_EQ(slide->CurrentFrame(), slide->GetFrame());
}

struct Outcome {
    int sourcesAdded = 0;
    int decodersCreated = 0;
};

// The whole life of a two-clip timeline, with the documented results that
// hold whatever the records say.
void DriveTimeline(const VideoOutputFormat& format, const VideoSourceParams& first,
                   const fake::VideoFile& firstFile, double seekTo, std::int32_t seekFrame,
                   Outcome* outcome = nullptr)
{
    fake::AddVideoFile(u"A", firstFile);
    fake::AddVideoFile(u"B", BaseFile());
    SDVideoDecoder* handle = SDVideoCreate(&format);
    // Unlike the audio timeline, this one expects a handle for every output format, however
    // hostile.
    ASSERT_NE(handle, nullptr);
    // The base file ends at 2 s, so with base records there is a gap from 2 s to 3 s, and the
    // second clip plays from 3 s to 5 s.
    const VideoSourceParams second = BaseParams(3.0);
    const std::int32_t addedFirst = SDAddVideoSource(handle, u"A", &first);
    const std::int32_t addedSecond = SDAddVideoSource(handle, u"B", &second);
    EXPECT_TRUE(addedFirst == 0 || addedFirst == 1);
    EXPECT_TRUE(addedSecond == 0 || addedSecond == 1);

    VideoDecoder* slide = AsVideoDecoder(handle);
    const VideoInfo* info = slide->GetVideoInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_GE(info->TotalFrames, 0);
    // These steps start playback, which is what makes the add below a refusal.
    for (int i = 0; i < 3; ++i)
        ExpectStep(slide);
    EXPECT_EQ(SDAddVideoSource(handle, u"B", &second), 0);

    // The usual target of 3.5 s lies in the second clip, and the usual frame 3 below lies at 0.12
    // s in the first, so the two seeks cross the gap in both directions.
    slide->SeekTime(seekTo, 1);
    ExpectSoundFrame(slide->GetFrame());
    ExpectStep(slide);
    // The frame reached depends on the record under test, so it is discarded; only the frame
    // handed out and the next step are checked.
    const std::int32_t reached = slide->SeekFrame(seekFrame, 1);
    (void)reached;
    ExpectSoundFrame(slide->GetFrame());
    ExpectStep(slide);
    slide->SeekTime(0.0, 1);
    ExpectStep(slide);
    slide->GetFrameIndex();
    EXPECT_EQ(slide->Control(1, 2, 3), 0);

    // A closed slide must still answer: stepping gives -1, and a seek must leave null or a sound
    // frame behind. The handle stays valid until the destroy.
    slide->Close();
    EXPECT_EQ(slide->NextFrame(), -1);
    ExpectSoundFrame(slide->GetFrame());
    slide->SeekTime(seekTo, 1);
    ExpectSoundFrame(slide->GetFrame());
    SDVideoDestroy(handle);
    // The tally is read after the destroy, so it covers decoders opened at any point of the run,
    // including those reopened by seeks.
    if (outcome != nullptr)
        *outcome = {addedFirst + addedSecond, fake::VideoDecoderTally().created};
}

const Field<VideoSourceParams, double> kParamDoubles[] = {
    QM_FIELD(VideoSourceParams, double, dStart),
    QM_FIELD(VideoSourceParams, double, dEnd),
    QM_FIELD(VideoSourceParams, double, dTrimFrom),
    QM_FIELD(VideoSourceParams, double, dTrimTo),
};

// The last argument may be a nested member such as CropRect.left. A plain pointer to member cannot
// name one, so QM_FIELD has to keep accepting a member path.
const Field<VideoSourceParams, std::int32_t> kParamInts[] = {
    QM_FIELD(VideoSourceParams, std::int32_t, CropRect.left),
    QM_FIELD(VideoSourceParams, std::int32_t, CropRect.top),
    QM_FIELD(VideoSourceParams, std::int32_t, CropRect.right),
    QM_FIELD(VideoSourceParams, std::int32_t, CropRect.bottom),
    QM_FIELD(VideoSourceParams, std::int32_t, Brightness),
    QM_FIELD(VideoSourceParams, std::int32_t, nContrast),
    QM_FIELD(VideoSourceParams, std::int32_t, nSaturation),
    QM_FIELD(VideoSourceParams, std::int32_t, uExFilterID),
    QM_FIELD(VideoSourceParams, std::int32_t, FlipFlag),
    QM_FIELD(VideoSourceParams, std::int32_t, DecMod),
    QM_FIELD(VideoSourceParams, std::int32_t, Type),
    QM_FIELD(VideoSourceParams, std::int32_t, Track),
    QM_FIELD(VideoSourceParams, std::int32_t, SubTitle),
};

// FrameRate is missing here because it is a double; OutputFormatFields sweeps it in a loop of its
// own.
const Field<VideoOutputFormat, std::int32_t> kFormatInts[] = {
    QM_FIELD(VideoOutputFormat, std::int32_t, Width),
    QM_FIELD(VideoOutputFormat, std::int32_t, Height),
    QM_FIELD(VideoOutputFormat, std::int32_t, ConvertMode),
    QM_FIELD(VideoOutputFormat, std::int32_t, ConvertParam),
    QM_FIELD(VideoOutputFormat, std::int32_t, Extra1),
    QM_FIELD(VideoOutputFormat, std::int32_t, Extra2),
    QM_FIELD(VideoOutputFormat, std::int32_t, OverlayMode),
    QM_FIELD(VideoOutputFormat, std::int32_t, OverlayRect[0]),
    QM_FIELD(VideoOutputFormat, std::int32_t, OverlayRect[1]),
    QM_FIELD(VideoOutputFormat, std::int32_t, OverlayRect[2]),
    QM_FIELD(VideoOutputFormat, std::int32_t, OverlayRect[3]),
    QM_FIELD(VideoOutputFormat, std::int32_t, OverlayParam),
};

const Field<fake::VideoFile, std::int32_t> kFileInts[] = {
    QM_FIELD(fake::VideoFile, std::int32_t, Width),
    QM_FIELD(fake::VideoFile, std::int32_t, Height),
    QM_FIELD(fake::VideoFile, std::int32_t, TotalFrames),
    QM_FIELD(fake::VideoFile, std::int32_t, CapsFlag),
    QM_FIELD(fake::VideoFile, std::int32_t, DecoderFrames),
};

// DriveTimeline tolerates refused sources, so the sweeps alone could pass without playing
// anything. This pins the baseline: both sources accepted and at least two decoders created.
TEST(HostileVideo, BaseTimelinePlaysBothClips)
{
    Outcome outcome;
    DriveTimeline(BaseFormat(), BaseParams(0.0), BaseFile(), 3.5, 3, &outcome);
    EXPECT_EQ(outcome.sourcesAdded, 2);
    EXPECT_GE(outcome.decodersCreated, 2);
}

// The source at the output rate, and at twice it (frame-rate conversion).
fake::VideoFile SourceAt(double rate)
{
    // The frame count stays at 50, so doubling the rate also halves the clip: 1 s at 50 frames per
    // second instead of 2 s.
    fake::VideoFile file = BaseFile();
    file.FrameRate = rate;
    return file;
}

TEST(HostileVideo, SourceRecordFields)
{
    // Every field and value is run at both rates, because trims and seeks have to be turned into
    // source frames differently once the rates no longer match.
    for (double rate : {25.0, 50.0}) {
        for (const auto& field : kParamDoubles)
            for (double value : kHostileDoubles)
                RunCase(std::string(field.name) + " = " + std::to_string(value) + " at " + std::to_string(rate), [&] {
                    VideoSourceParams params = BaseParams(0.0);
                    field.set(params, value);
                    DriveTimeline(BaseFormat(), params, SourceAt(rate), 3.5, 3);
                });
        for (const auto& field : kParamInts)
            for (std::int32_t value : kHostileInts)
                RunCase(std::string(field.name) + " = " + std::to_string(value) + " at " + std::to_string(rate), [&] {
                    VideoSourceParams params = BaseParams(0.0);
                    field.set(params, value);
                    DriveTimeline(BaseFormat(), params, SourceAt(rate), 3.5, 3);
                });
    }
}

TEST(HostileVideo, OutputFormatFields)
{
    for (double value : kHostileDoubles)
        RunCase("FrameRate = " + std::to_string(value), [&] {
            VideoOutputFormat format = BaseFormat();
            // Both base files keep 25 frames per second, so nearly every value here also makes the
            // two clips need a rate conversion.
            format.FrameRate = value;
            DriveTimeline(format, BaseParams(0.0), BaseFile(), 3.5, 3);
        });
    for (const auto& field : kFormatInts)
        for (std::int32_t value : kHostileInts)
            RunCase(std::string(field.name) + " = " + std::to_string(value), [&] {
                VideoOutputFormat format = BaseFormat();
                field.set(format, value);
                DriveTimeline(format, BaseParams(0.0), BaseFile(), 3.5, 3);
            });
}

TEST(HostileVideo, FileDescriptions)
{
    // The output rate of 0 is paired with each hostile file rate, so the case is covered where
    // neither side offers a usable rate.
    for (double value : kHostileDoubles)
        for (double outputRate : {25.0, 0.0})
            RunCase("file FrameRate = " + std::to_string(value) + ", output " + std::to_string(outputRate), [&] {
                fake::VideoFile file = BaseFile();
                file.FrameRate = value;
                VideoOutputFormat format = BaseFormat();
                format.FrameRate = outputRate;
                DriveTimeline(format, BaseParams(0.0), file, 3.5, 3);
            });
    for (const auto& field : kFileInts)
        for (std::int32_t value : kHostileInts)
            RunCase(std::string("file ") + field.name + " = " + std::to_string(value), [&] {
                fake::VideoFile file = BaseFile();
                // Only the first clip's file is altered; the second stays normal, so the timeline
                // still has a sound clip after the hostile one.
                field.set(file, value);
                DriveTimeline(BaseFormat(), BaseParams(0.0), file, 3.5, 3);
            });
}

TEST(HostileVideo, SeekTargets)
{
    // Among the ordinary targets, 0.5 lies inside the first clip and 2.0 exactly at its end, where
    // the gap begins. Each target is used again after Close.
    for (double t : kHostileDoubles)
        RunCase("SeekTime(" + std::to_string(t) + ")",
                [&] { DriveTimeline(BaseFormat(), BaseParams(0.0), BaseFile(), t, 3); });
    // Frame 7 is 0.28 s into the first clip, while 65535 is about 2621 s, far beyond the
    // timeline's end at 5 s.
    for (std::int32_t f : kHostileInts)
        RunCase("SeekFrame(" + std::to_string(f) + ")",
                [&] { DriveTimeline(BaseFormat(), BaseParams(0.0), BaseFile(), 3.5, f); });
}

// Whole time records no real media reaches, at the output's rate and with
// frame-rate conversion, sought far along by time and by frame: every frame
// index stays defined (the sanitizers watch), frames are sound, and every
// decoder is handed back.
TEST(HostileVideo, WholeTimeRecordsWithFarSeeks)
{
    for (double rate : {25.0, 50.0})
        for (const auto& record : kHostileTimeRecords)
            for (double seek : kHostileSeeks)
                for (std::int32_t frame : {std::numeric_limits<std::int32_t>::max(), 60})
                    RunCase(std::string(record.name) + " at " + std::to_string(rate) + " fps, SeekTime(" +
                                std::to_string(seek) + "), SeekFrame(" + std::to_string(frame) + ")",
                            [&] {
                                VideoSourceParams params = BaseParams(record.start);
                                params.dEnd = record.end;
                                params.dTrimFrom = record.trimFrom;
                                params.dTrimTo = record.trimTo;
                                DriveTimeline(BaseFormat(), params, SourceAt(rate), seek, frame);
                            });
}

} // namespace
