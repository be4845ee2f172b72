// Runs the C host (VideoHost.c); a non-zero result is the line of its
// first failed check.
#include <gtest/gtest.h>

extern "C" int RunVideoHostPlayback(void);
extern "C" int RunVideoHostSlotZero(void);
extern "C" int RunVideoHostLoop(void);

TEST(VideoHost, PlaysASlideThroughTheCView)
{
    EXPECT_EQ(RunVideoHostPlayback(), 0) << "failed check at this line of VideoHost.c";
}

TEST(VideoHost, DestroysASlideThroughSlotZero)
{
    EXPECT_EQ(RunVideoHostSlotZero(), 0) << "failed check at this line of VideoHost.c";
}

TEST(VideoHost, TheReadmeLoopVisitsEveryFrameOnce)
{
    EXPECT_EQ(RunVideoHostLoop(), 0) << "failed check at this line of VideoHost.c";
}
