// Which slide of its track each clip goes to: as few as the overlaps need,
// so that clips one after another share one slide whatever their number,
// and two clips overlapping in a transition sit on two.
#include "Lanes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using qm::compose::AssignLanes;
using qm::compose::Clip;
using qm::compose::Track;

Track WithSpans(const std::vector<std::pair<std::int64_t, std::int64_t>>& spans)
{
    Track track;
    for (const auto& [first, length] : spans) {
        Clip clip;
        clip.First = first;
        clip.Length = length;
        track.Clips.push_back(clip);
    }
    return track;
}

struct LaneCase {
    const char* Name;
    std::vector<std::pair<std::int64_t, std::int64_t>> Spans; // first, length, in the order added
    std::vector<int> Lanes;
    int Count;
};

class LaneAssignment : public testing::TestWithParam<LaneCase> {};

TEST_P(LaneAssignment, UsesTheLowestFreeLane)
{
    Track track = WithSpans(GetParam().Spans);
    AssignLanes(track);
    std::vector<int> lanes;
    for (const Clip& clip : track.Clips)
        lanes.push_back(clip.Lane);
    EXPECT_EQ(lanes, GetParam().Lanes);
    EXPECT_EQ(track.Lanes, GetParam().Count);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, LaneAssignment,
    testing::Values(LaneCase{"Empty", {}, {}, 0},
                    LaneCase{"OneAfterAnother", {{0, 10}, {10, 5}, {20, 5}}, {0, 0, 0}, 1},
                    LaneCase{"DissolveEveryFive", {{0, 6}, {5, 6}, {10, 6}, {15, 6}}, {0, 1, 0, 1}, 2},
                    // Added out of order: lanes follow the start order.
                    LaneCase{"AddedLateFirst", {{5, 6}, {0, 6}, {10, 6}}, {1, 0, 0}, 2},
                    LaneCase{"ThreeAtOnce", {{0, 30}, {5, 10}, {8, 2}, {20, 5}}, {0, 1, 2, 1}, 3},
                    // A clip that starts where another ends shares its lane.
                    LaneCase{"TouchingEnds", {{0, 10}, {5, 5}, {10, 10}}, {0, 1, 0}, 2}),
    [](const testing::TestParamInfo<LaneCase>& info) { return std::string(info.param.Name); });

TEST(Lanes, AThousandClipsInARowTakeOneSlide)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (std::int64_t i = 0; i < 1000; ++i)
        spans.emplace_back(i * 125, 125);
    Track track = WithSpans(spans);
    AssignLanes(track);
    EXPECT_EQ(track.Lanes, 1);
}

} // namespace
