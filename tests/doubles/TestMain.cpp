// The main of every test executable that uses the sibling doubles: after
// each test, the doubles check that everything they handed out came back
// exactly once, and reset.
#include "Lifecycle.h"

#include <gtest/gtest.h>

namespace {
// OnTestEnd runs while the finished test is still the current one, so a
// failure a check adds counts against that test; end events reach the
// listeners in reverse order, so the result printer sees it too.
class EndOfTestListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { fake::RunEndOfTestChecks(); }
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndOfTestListener);
    return RUN_ALL_TESTS();
}
