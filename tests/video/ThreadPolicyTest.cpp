// The thread policy for what a host and a machine rely on: nothing starts on
// one core, the depth in force is the host's while it lies in range and
// nothing else, lanes come only with the read-ahead, and the threads of a
// slide stay within one bound on any number of cores.
#include "video/ThreadPolicy.h"

#include <gtest/gtest.h>

namespace {

using qm::ThreadPolicy;

constexpr unsigned kCoreCounts[] = {0, 1, 2, 3, 6, 7, 8, 11, 12, 15, 64, 1024};

TEST(ThreadPolicy, StartsNothingOnOneCore)
{
    for (const unsigned cores : {0u, 1u}) {
        ThreadPolicy policy(cores);
        for (std::int32_t depth = 0; depth <= SD_READ_AHEAD_MAX_FRAMES; ++depth) {
            ASSERT_TRUE(policy.SetRequestedDepth(depth));
            EXPECT_EQ(policy.RequestedDepth(), depth);
            EXPECT_EQ(policy.Depth(), 0) << cores << " cores, depth " << depth;
            EXPECT_EQ(policy.ForClip().depth, 0);
            EXPECT_LT(policy.ForClip().lanes, 2);
            EXPECT_FALSE(policy.OpensAhead());
            EXPECT_EQ(policy.MaxThreads(), 0);
        }
    }
}

TEST(ThreadPolicy, ReadsAheadAsDeepAsTheHostAsksWithinRange)
{
    for (const unsigned cores : kCoreCounts) {
        if (cores < 2)
            continue;
        ThreadPolicy policy(cores);
        EXPECT_EQ(policy.Depth(), SD_READ_AHEAD_DEFAULT_FRAMES) << cores << " cores";
        for (std::int32_t depth = 0; depth <= SD_READ_AHEAD_MAX_FRAMES; ++depth) {
            ASSERT_TRUE(policy.SetRequestedDepth(depth));
            EXPECT_EQ(policy.Depth(), depth) << cores << " cores";
            EXPECT_EQ(policy.ForClip().depth, depth);
            EXPECT_EQ(policy.OpensAhead(), depth > 0);
        }
        ASSERT_TRUE(policy.SetRequestedDepth(5));
        for (const std::int32_t refused : {-1, SD_READ_AHEAD_MAX_FRAMES + 1, -2147483647 - 1}) {
            EXPECT_FALSE(policy.SetRequestedDepth(refused));
            EXPECT_EQ(policy.Depth(), 5) << "after " << refused;
        }
    }
}

// Two clips hold a reader at most (the one shown, the one opened next),
// each with its worker and its lanes, and the second its opening thread.
TEST(ThreadPolicy, BoundsTheThreadsOfASlideOnAnyNumberOfCores)
{
    constexpr int kBound = 2 * (1 + ThreadPolicy::kMaxLanes) + 1;
    for (const unsigned cores : kCoreCounts) {
        ThreadPolicy policy(cores);
        EXPECT_LE(policy.Lanes(), ThreadPolicy::kMaxLanes) << cores << " cores";
        EXPECT_LE(policy.MaxThreads(), kBound) << cores << " cores";
        // What the two clips may start fits the bound the policy gives.
        ASSERT_TRUE(policy.SetRequestedDepth(SD_READ_AHEAD_MAX_FRAMES));
        const qm::ClipThreads clip = policy.ForClip();
        if (clip.depth > 0) {
            const int perClip = 1 + (clip.lanes >= 2 ? clip.lanes : 0);
            EXPECT_LE(2 * perClip + 1, policy.MaxThreads()) << cores << " cores";
        }
        // With the read-ahead off, a clip opened now gets no lanes.
        ASSERT_TRUE(policy.SetRequestedDepth(0));
        EXPECT_LT(policy.ForClip().lanes, 2) << cores << " cores";
    }
    // Lanes are given where there are cores for them.
    EXPECT_GE(ThreadPolicy(1024).Lanes(), 2);
}

// A clip's decoder decodes on as many of FFmpeg's threads as there are
// cores, up to a few (so that they and the read-ahead's worker do not
// oversubscribe the cores), whatever the host's depth; where lanes scale,
// FFmpeg keeps its own choice (0) to keep them fed.
TEST(ThreadPolicy, GivesTheDecoderAThreadPerCoreUpToAFew)
{
    struct Case {
        unsigned cores;
        int threads;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, ThreadPolicy::kMaxDecoderThreads},
                          {7, ThreadPolicy::kMaxDecoderThreads}, {8, 0}, {15, 0}, {1024, 0}};
    for (const Case& c : cases) {
        ThreadPolicy policy(c.cores);
        for (const std::int32_t depth : {0, SD_READ_AHEAD_DEFAULT_FRAMES, SD_READ_AHEAD_MAX_FRAMES}) {
            ASSERT_TRUE(policy.SetRequestedDepth(depth));
            EXPECT_EQ(policy.DecoderThreads(), c.threads) << c.cores << " cores, depth " << depth;
            EXPECT_EQ(policy.ForClip().decoderThreads, c.threads) << c.cores << " cores, depth " << depth;
        }
        EXPECT_EQ(policy.DecoderThreads() == 0, policy.Lanes() >= 2) << c.cores << " cores";
    }
}

} // namespace
