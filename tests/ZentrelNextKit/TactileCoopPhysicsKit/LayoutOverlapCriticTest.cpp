/*
 * Runs the layout audit over small sets of boxes and compares the full report with the expected
 * one. Each row of the table names the overlapping pairs and the boxes that leave the viewport.
 * The two findings are independent, so one box can appear in both.
 */
#include "ZentrelNextKit/TactileCoopPhysicsKit/LayoutOverlapCritic.h"

#include <gtest/gtest.h>

using zentrel::LayoutBox;
using zentrel::LayoutOverlapReport;
using zentrel::LayoutRect;
using zentrel::LayoutOverlapCritic::audit;

namespace {
// Rectangles are x, y, width and height.
constexpr LayoutRect viewport{0, 0, 100, 100};
using Pairs = std::vector<std::pair<std::string, std::string>>;
}  // namespace

TEST(LayoutOverlapCriticTest, ReportsOverlapsBeyondTwoUnitsAndBoxesOutOfBounds) {
    struct Case {
        const char* name;
        std::vector<LayoutBox> boxes;
        Pairs pairs;
        std::vector<std::string> outOfBounds;
    };
    // An overlap counts only if it exceeds two units both ways, so 3 x 1 passes. Bounds have no
    // such slack: half a unit outside is reported. A box of {20, 20, -10, -10} covers 10 to 20 on
    // both axes and so meets "m" by 5 x 5.
    const Case cases[] = {
        {"empty", {}, {}, {}},
        {"overlap 3 x 1 is a hair", {{"a", {0, 0, 10, 10}}, {"b", {7, 9, 10, 10}}}, {}, {}},
        {"overlap 3 x 3", {{"a", {0, 0, 10, 10}}, {"b", {7, 7, 10, 10}}}, {{"a", "b"}}, {}},
        {"touching edges", {{"a", {0, 0, 10, 10}}, {"b", {10, 0, 10, 10}}}, {}, {}},
        {"equal to the viewport is inside", {{"v", viewport}}, {}, {}},
        {"shifted half a unit", {{"v", {0.5, 0, 100, 100}}}, {}, {"v"}},
        {"three mutual",
         {{"A", {0, 0, 20, 20}}, {"B", {5, 5, 20, 20}}, {"C", {10, 10, 20, 20}}},
         {{"A", "B"}, {"A", "C"}, {"B", "C"}},
         {}},
        {"duplicates kept", {{"d", {0, 0, 10, 10}}, {"d", {1, 1, 10, 10}}}, {{"d", "d"}}, {}},
        {"negative size is normalised", {{"n", {20, 20, -10, -10}}, {"m", {12, 12, 5, 5}}}, {{"n", "m"}}, {}},
        {"outside and overlapping", {{"x", {-5, 0, 10, 10}}, {"y", {0, 0, 10, 10}}}, {{"x", "y"}}, {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutOverlapReport report = audit(c.boxes, viewport);
        EXPECT_EQ(report.checkedBoxes, static_cast<int>(c.boxes.size()));
        // Vectors are compared in order, so pairs must come in input order, with the earlier box
        // first.
        EXPECT_EQ(report.overlappingPairs, c.pairs);
        EXPECT_EQ(report.outOfBoundsIDs, c.outOfBounds);
        EXPECT_EQ(report.isClean(), c.pairs.empty() && c.outOfBounds.empty());
    }
}
