// The video doubles catch what they promise to catch: the broken rules are
// made here on purpose and must show as failures.
#include "FakeDataProcess.h"
#include "VideoTestSupport.h"

#include <QM_SlideDecoder/QM_DecMgr.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Registers a 10-frame file at 25 fps under the name A and opens a decoder on it. The caller owns
// the decoder and ends it with HandBack, unless the test breaks that rule on purpose.
VideoDecoder* OpenA()
{
    fake::AddVideoFile(u"A", vt::File(25, 10));
    std::int32_t type[3] = {};
    return CreateVideoDecoder(u"A", type, 0, 0);
}

// Close has to come before the destroy call, because the double reports a decoder handed back
// while still open.
void HandBack(VideoDecoder* decoder)
{
    decoder->Close();
    DestroyVideoDecoder(decoder);
}

TEST(VideoDoubles, DecoderFramesNameTheSourceFrameAndSeeksLandOnFrames)
{
    VideoDecoder* d = OpenA();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetFrame(), nullptr);
    // 0.1 s at 25 fps is frame 2.5, which rounds up to frame 3; the seek answers that frame's own
    // time, 3 / 25 = 0.12.
    EXPECT_DOUBLE_EQ(d->SeekTime(0.1, 1), 0.12);
    EXPECT_EQ(fake::FrameLabel(d->GetFrame()), "A#3");
    EXPECT_EQ(d->NextFrame(), 4);
    // The file ends at frame 9, so a seek to 50 is clamped there. The step after it answers -1 and
    // leaves frame 9 as the current one.
    EXPECT_EQ(d->SeekFrame(50, 1), 9);
    EXPECT_EQ(d->NextFrame(), -1);
    EXPECT_EQ(fake::FrameLabel(d->GetFrame()), "A#9");
    HandBack(d);
    EXPECT_EQ(fake::VideoDecoderTally().handedBack, 1);
}

TEST(VideoDoubles, ADecoderHandedBackTwiceFails)
{
    VideoDecoder* d = OpenA();
    HandBack(d);
    EXPECT_NONFATAL_FAILURE(DestroyVideoDecoder(d), "d1 handed back twice");
}

TEST(VideoDoubles, AHandBackWithoutCloseFails)
{
    VideoDecoder* d = OpenA();
    EXPECT_NONFATAL_FAILURE(DestroyVideoDecoder(d), "d1 handed back without Close");
}

TEST(VideoDoubles, ACallAfterTheHandBackFails)
{
    VideoDecoder* d = OpenA();
    HandBack(d);
    EXPECT_NONFATAL_FAILURE(d->NextFrame(), "NextFrame on d1 after its hand-back");
}

TEST(VideoDoubles, CallsTheLibraryNeverMakesFail)
{
    VideoDecoder* d = OpenA();
    EXPECT_NONFATAL_FAILURE(d->GetVideoInfo(), "GetVideoInfo on d1");
    EXPECT_NONFATAL_FAILURE(d->SeekTime(0.0, 0), "d1 got flag 0, not 1");
    HandBack(d);
}

TEST(VideoDoubles, AProcessingObjectReleasedAfterItsDecoderFails)
{
    VideoDecoder* d = OpenA();
    VideoDecoder* p = CreateVideoProcessor(d, nullptr);
    ASSERT_NE(p, nullptr);
    p->SeekFrame(2, 1);
    EXPECT_EQ(fake::FrameLabel(p->GetFrame()), "P(A#2)");
    // The decoder goes first while p1 still refers to it. Closing p1 afterwards is accepted; the
    // release is what reports the wrong order.
    HandBack(d);
    p->Close();
    EXPECT_NONFATAL_FAILURE(DestroyVideoProcessor(p), "p1 released after its decoder d1 was handed back");
}

TEST(VideoDoubles, ASetterOnAReleasedProcessingObjectFails)
{
    VideoDecoder* d = OpenA();
    VideoDecoder* p = CreateVideoProcessor(d, nullptr);
    p->Close();
    DestroyVideoProcessor(p);
    EXPECT_NONFATAL_FAILURE(SetFlip(p, 1), "SetFlip on p1 after its release");
    HandBack(d);
}

} // namespace
