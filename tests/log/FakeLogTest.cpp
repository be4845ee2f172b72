// The log double keeps exact formatted lines and forgets them after each
// test.
#include "FakeLog.h"
#include "Lifecycle.h"

#include <QM_SlideDecoder/QM_Log.h>

#include <gtest/gtest.h>

namespace {

TEST(FakeLog, KeepsFormattedLinesInOrder)
{
    LogTrace(u"AudioSlide::Get audio info failure[%s].", u"\u00e9.wav");
    LogError(u"Allocate memory to VideoSlide failure.");
    LogTrace(u"AddVideoSource[%d]:%0.3f\r\n", 2, 1.0);
    // An assert, because the lines below index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(fake::LogLines().size(), 3u);
    EXPECT_FALSE(fake::LogLines()[0].error);
    // The flag tells a LogError line from a LogTrace line; the text alone does not carry the
    // level.
    EXPECT_TRUE(fake::LogLines()[1].error);
    EXPECT_EQ(fake::LogTexts(), (std::vector<std::string>{"AudioSlide::Get audio info failure[\u00e9.wav].",
                                                          "Allocate memory to VideoSlide failure.",
                                                          "AddVideoSource[2]:1.000\r\n"}));
}

TEST(FakeLog, ClearedByClearLogAndAfterEachTest)
{
    LogTrace(u"one");
    fake::ClearLog();
    EXPECT_TRUE(fake::LogLines().empty());
    LogTrace(u"two");
    // Called by hand to stand for the end of a test, so the clearing can be observed within the
    // same one.
    fake::RunEndOfTestChecks();
    EXPECT_TRUE(fake::LogTexts().empty());
}

} // namespace
