// Runs the C host (AudioHost.c) under the doubles' end-of-test checks.
#include <gtest/gtest.h>

extern "C" int RunAudioHostScenario(void);

TEST(AudioCHost, DrivesASlideThroughTheCViewBySlot)
{
    EXPECT_EQ(RunAudioHostScenario(), 0) << "the first failed check of AudioHost.c is on that line";
}
