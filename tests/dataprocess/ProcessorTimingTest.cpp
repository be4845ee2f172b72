// A processing object keeps its decoder's timing and processes each
// position's frame once.
#include "ProcessorTestSupport.h"

#include "CapturedLog.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dptest;

// The fake's default luma is 16 + 10 * index, so one Y sample tells which position a delivered
// frame came from. The processor is checked after seeks by time, by number and after steps, with
// no format given.
TEST(ProcessorTiming, SeeksAndStepsReturnTheDecodersResults)
{
    FakeDecoder decoder(16, 8, 5);
    Processor p(&decoder, nullptr);
    ASSERT_NE(p.get(), nullptr);

    // At 25 fps 0.13 s is position 3.25, which lands on frame 3, and the time returned is that
    // frame's own, 0.12, not the one asked for. The flag 7 has to reach the decoder unchanged.
    EXPECT_DOUBLE_EQ(p->SeekTime(0.13, 7), 3 / 25.0);
    EXPECT_EQ(decoder.lastFlag, 7);
    EXPECT_EQ(p->GetFrameIndex(), 3);
    EXPECT_EQ(FrameView(p->GetFrame()).Y(0, 0), 16 + 30);

    EXPECT_EQ(p->SeekFrame(1, 1), 1);
    EXPECT_EQ(FrameView(p->GetFrame()).Y(5, 5), 16 + 10);
    // Five frames end at index 4, so a seek past the end stops there.
    EXPECT_EQ(p->SeekFrame(99, 1), 4);

    EXPECT_EQ(p->SeekFrame(2, 1), 2);
    EXPECT_EQ(p->NextFrame(), 3);
    EXPECT_EQ(FrameView(p->GetFrame()).Y(0, 0), 16 + 30);
    EXPECT_EQ(p->NextFrame(), 4);
    // A step past the last frame answers -1 and leaves the position alone: GetFrame still shows
    // frame 4, luma 56.
    EXPECT_EQ(p->NextFrame(), -1);
    EXPECT_EQ(FrameView(p->GetFrame()).Y(0, 0), 16 + 40);
}

// The fake counts its GetFrame calls, and its CurrentFrame goes through GetFrame too, so a second
// pull by either route would show in the count.
TEST(ProcessorTiming, ProcessesEachPositionOnceAndKeepsTheFrame)
{
    FakeDecoder decoder(16, 8);
    Processor p(&decoder, nullptr);
    p->SeekFrame(0, 1);
    EXPECT_EQ(decoder.getFrameCalls, 0) << "nothing is processed before it is asked for";
    const SDBitmapInfoHeader* first = p->GetFrame();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(p->GetFrame(), first);
    EXPECT_EQ(p->CurrentFrame(), first);
    EXPECT_EQ(decoder.getFrameCalls, 1);

    p->NextFrame();
    EXPECT_EQ(FrameView(p->GetFrame()).Y(0, 0), 16 + 10);
    EXPECT_EQ(decoder.getFrameCalls, 2);
}

// A missing frame concerns its own position only: after the step the decoder is asked again and
// its frame comes through.
TEST(ProcessorTiming, DeliversNullWhenTheDecoderHasNoFrame)
{
    FakeDecoder decoder(16, 8);
    decoder.deliverNull = true;
    Processor p(&decoder, nullptr);
    EXPECT_EQ(FirstFrame(p.get()), nullptr);
    decoder.deliverNull = false;
    p->NextFrame();
    EXPECT_NE(p->GetFrame(), nullptr);
}

TEST(ProcessorTiming, OutputHasTheYv12LayoutAndCopiesAnUnchangedFrame)
{
    FakeDecoder decoder(5, 3);
    // Each plane's samples are all different and the planes' ranges do not overlap (Y 20 to 38, U
    // 60 to 65, V 160 to 165), so a shifted row or swapped chroma planes cannot pass the byte
    // comparison.
    decoder.y = [](std::int32_t, std::int32_t x, std::int32_t y) { return std::uint8_t(20 + x + 7 * y); };
    decoder.u = [](std::int32_t, std::int32_t x, std::int32_t y) { return std::uint8_t(60 + x + 3 * y); };
    decoder.v = [](std::int32_t, std::int32_t x, std::int32_t y) { return std::uint8_t(160 + x + 3 * y); };
    Processor p(&decoder, nullptr);
    const SDBitmapInfoHeader* frame = FirstFrame(p.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame, decoder.Header()) << "the processing object delivers its own buffer";
    EXPECT_EQ(frame->biSize, 40u);
    EXPECT_EQ(frame->biWidth, 5);
    EXPECT_EQ(frame->biHeight, 3);
    EXPECT_EQ(frame->biPlanes, 1);
    EXPECT_EQ(frame->biBitCount, 12);
    EXPECT_EQ(frame->biCompression, SD_FOURCC_YV12);
    // Chroma sizes round up for odd dimensions: 5 * 3 luma bytes plus two planes of 3 * 2 make 15
    // + 6 + 6 = 27, with no row padding.
    EXPECT_EQ(frame->biSizeImage, 27u);
    EXPECT_EQ(frame->biXPelsPerMeter, 0);
    EXPECT_EQ(frame->biClrImportant, 0u);
    EXPECT_EQ(0, std::memcmp(SDFramePixels(frame), SDFramePixels(decoder.Header()), 27));
    EXPECT_EQ(p->GetVideoInfo()->Width, 5);
    EXPECT_EQ(p->GetVideoInfo()->TotalFrames, 10);
}

// Close may be repeated: it runs twice here and once more in Processor's destructor. Afterwards
// seeks, steps and frame requests give fixed answers without touching the decoder, which stays
// open and belongs to the caller.
TEST(ProcessorTiming, CloseReleasesTheObjectButNotTheDecoder)
{
    FakeDecoder decoder(16, 8);
    Processor p(&decoder, nullptr);
    ASSERT_NE(FirstFrame(p.get()), nullptr);
    p->Close();
    p->Close();
    EXPECT_FALSE(decoder.closed);
    const std::int32_t calls = decoder.getFrameCalls;
    EXPECT_EQ(p->SeekTime(1.0, 1), 0.0);
    EXPECT_EQ(p->SeekFrame(3, 1), 0);
    EXPECT_EQ(p->NextFrame(), -1);
    EXPECT_EQ(p->GetFrame(), nullptr);
    EXPECT_EQ(p->GetFrameIndex(), -1);
    EXPECT_EQ(decoder.getFrameCalls, calls);
    EXPECT_EQ(decoder.GetFrameIndex(), 0) << "the decoder was not moved";
    EXPECT_NE(p->GetVideoInfo(), nullptr);
    EXPECT_EQ(p->Control(1, 2, 3), 0);
}

// The first frame has already been processed when the filter is set. Luma goes from 16 to 235 with
// no seek or step between, so a setter has to make the kept frame be processed anew.
TEST(ProcessorTiming, ASettingAppliesToTheCurrentPosition)
{
    FakeDecoder decoder(16, 8);
    Processor p(&decoder, nullptr);
    EXPECT_EQ(FrameView(FirstFrame(p.get())).Y(0, 0), 16);
    EXPECT_EQ(SetExFilter(p.get(), 3), 0);
    EXPECT_EQ(FrameView(p->GetFrame()).Y(0, 0), 235);
}

TEST(ProcessorLifetime, CreateAndDestroyRefuseWhatTheyCannotUse)
{
    EXPECT_EQ(CreateVideoProcessor(nullptr, nullptr), nullptr);
    FakeDecoder decoder(16, 8);
    const SDProcessFormat huge{100000, 720, SD_FIT_STRETCH, 0};
    EXPECT_EQ(CreateVideoProcessor(&decoder, &huge), nullptr);
    EXPECT_EQ(DestroyVideoProcessor(nullptr), 1);
    EXPECT_EQ(DestroyVideoProcessor(&decoder), 1) << "a decoder is not a processing object";

    // A raw pointer, because Processor's destructor would close and release the object a second
    // time.
    VideoDecoder* p = CreateVideoProcessor(&decoder, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(DestroyVideoProcessor(p), 0) << "released without Close";
    // p no longer points to a live object, so the refusal has to rest on the pointer's value, not
    // on anything read through it.
    EXPECT_EQ(DestroyVideoProcessor(p), 1) << "released twice";
    EXPECT_FALSE(decoder.closed);

    // One line per refusal, in call order: two failed creations, then the null, the plain decoder
    // and the repeated release. The successful creation and release log nothing.
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                                    "VideoProcessor::Create no decoder to wrap.",
                                    "VideoProcessor::Create output size 100000x720 too large, the limit is 16384.",
                                    "VideoProcessor::DestroyVideoProcessor not a processing object, ignored.",
                                    "VideoProcessor::DestroyVideoProcessor not a processing object, ignored.",
                                    "VideoProcessor::DestroyVideoProcessor not a processing object, ignored.",
                                }));
}

TEST(ProcessorLifetime, SettersRefuseWhatIsNotAProcessingObject)
{
    FakeDecoder decoder(16, 8);
    const SDRect rect{0, 0, 4, 4};
    const auto data = OverlayData(u"x.png");
    // The casts give both list elements one type, which the braced list needs.
    for (VideoDecoder* p : {static_cast<VideoDecoder*>(nullptr), static_cast<VideoDecoder*>(&decoder)}) {
        EXPECT_EQ(SetCrop(p, &rect), 1);
        EXPECT_EQ(SetBrightness(p, 1), 1);
        EXPECT_EQ(SetContrast(p, 1), 1);
        EXPECT_EQ(SetSaturation(p, 1), 1);
        EXPECT_EQ(SetOverlay(p, 1, data.data(), nullptr, 50), 1);
        EXPECT_EQ(SetExFilter(p, 1), 1);
        EXPECT_EQ(SetFlip(p, 1), 1);
    }
    const auto lines = LogTexts();
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "VideoProcessor::SetCrop not a processing object, ignored.");
    EXPECT_EQ(lines[4], "VideoProcessor::SetOverlay not a processing object, ignored.");
    EXPECT_EQ(lines[13], "VideoProcessor::SetFlip not a processing object, ignored.");
}

TEST(ProcessorLifetime, AFrameItCannotReadGivesNullAndOneLogLine)
{
    FakeDecoder decoder(16, 8);
    Processor p(&decoder, nullptr);
    p->SeekFrame(0, 1);
    // The seek alone does not fetch the frame, so a header changed now is what GetFrame will meet.
    decoder.Header()->biCompression = 0;
    EXPECT_EQ(p->GetFrame(), nullptr);
    p->NextFrame();
    decoder.Header()->biCompression = 0;
    EXPECT_EQ(p->GetFrame(), nullptr);
    // Both failures above share this one line. The 192 bytes are 16 * 8 luma plus two chroma
    // planes of 8 * 4.
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"VideoProcessor::GetFrame unsupported frame "
                                                          "(compression[0], 16x8, 192 bytes), no frame."}));
    // The format is made valid again so that the size, 100 bytes where 192 are needed, is the only
    // thing wrong.
    decoder.Header()->biCompression = SD_FOURCC_YV12;
    decoder.Header()->biSizeImage = 100;
    p->NextFrame();
    EXPECT_EQ(p->GetFrame(), nullptr) << "too few bytes for the size";
}
