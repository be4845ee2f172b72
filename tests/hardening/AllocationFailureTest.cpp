// The allocation-failure injection itself, on a small probe library.
#include "AllocationFailure.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

extern "C" {
// Declared by hand to match AllocationProbe.cpp. C linkage carries no parameter types, so a
// signature changed on one side only would still link.
int* ProbeNew();
int* ProbeNewNothrow();
int* ProbeNewArray(int n);
void ProbeDelete(int* p);
void ProbeDeleteArray(int* p);
}

namespace {

class AllocationFailure : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test counts against a
    // library that was not found.
    void SetUp() override { ASSERT_TRUE(hardening::StartCounting("libqm_alloc_probe")); }
    void TearDown() override { hardening::StopCounting(); }
};

TEST_F(AllocationFailure, CountsAndTracksOnlyTheWatchedLibrary)
{
    // Allocated by the test executable itself, so the count must stay at 0.
    auto own = std::make_unique<int>(3);
    EXPECT_EQ(hardening::CountedAllocations(), 0u);
    int* a = ProbeNew();
    int* b = ProbeNewArray(16);
    EXPECT_EQ(hardening::CountedAllocations(), 2u);
    EXPECT_EQ(hardening::LiveAllocations(), 2u);
    ProbeDelete(a);
    delete[] b;  // freed by other code: still forgotten
    EXPECT_EQ(hardening::LiveAllocations(), 0u);
    EXPECT_FALSE(hardening::FailureInjected());
}

TEST_F(AllocationFailure, FailsTheNthAllocationOnly)
{
    // Counting restarts here: the first call succeeds, the second returns null, and the third
    // succeeds because the failure fires once.
    hardening::FailAllocation(2);
    int* first = ProbeNewNothrow();
    EXPECT_NE(first, nullptr);
    EXPECT_FALSE(hardening::FailureInjected());
    EXPECT_EQ(ProbeNewNothrow(), nullptr);
    EXPECT_TRUE(hardening::FailureInjected());
    int* third = ProbeNewNothrow();
    EXPECT_NE(third, nullptr);
    ProbeDelete(first);
    ProbeDelete(third);
    EXPECT_EQ(hardening::LiveAllocations(), 0u);
}

TEST_F(AllocationFailure, ThrowingFormThrows)
{
    hardening::FailAllocation(1);
    EXPECT_THROW(ProbeNew(), std::bad_alloc);
    // The failed allocation handed out no memory, so nothing may be tracked as live.
    EXPECT_EQ(hardening::LiveAllocations(), 0u);
}

TEST(AllocationFailureSetup, UnknownLibraryIsReported)
{
    EXPECT_FALSE(hardening::StartCounting("libno_such_library_here"));
    hardening::StopCounting();
}

} // namespace
