/*
 * Checks the cable solver at three levels: the state it is built in, the shape it settles into,
 * and the exact floats it produces. The shape tests step a rope at 60 Hz and compare free nodes
 * within tolerances. The last test runs plainStep beside the solver from the same start and
 * demands equal current and previous nodes. Reordering arithmetic in the solver can therefore fail
 * that test even when the rope still looks right.
 */
#include "ZentrelNextKit/TactileCoopPhysicsKit/VerletCableSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using platform::Float2;
using platform::Float3;
using zentrel::VerletCableSolver;

namespace {

// The rope is built between storeStart and storeEnd but pinned to anchor and port. Its rest length
// is about 2.719 and the pins are about 2.520 apart, so roughly 0.2 of slack is left to sag.
constexpr Float3 storeStart{-2.85f, 1.35f, -0.55f};
constexpr Float3 storeEnd{-1.05f, 0.96f, 1.45f};
constexpr Float3 anchor{-2.95f, 1.32f, -0.42f};
constexpr Float3 port{-1.04f, 0.94f, 1.18f};

}  // namespace

TEST(VerletCableSolverTest, ConstructionHasAtLeastThreeEvenlySpacedNodesAtRest) {
    // Both counts are raised to 3, so the span of 2 gets nodes at x = 0, 1 and 2.
    for (int count : {0, 2}) {
        SCOPED_TRACE(count);
        const VerletCableSolver rope(count, {0, 0, 0}, {2, 0, 0});
        ASSERT_EQ(rope.nodes.size(), 3u);
        EXPECT_EQ(rope.nodes[1], (Float3{1, 0, 0}));
        EXPECT_EQ(rope.nodes[2], (Float3{2, 0, 0}));
        EXPECT_EQ(rope.prevNodes(), rope.nodes);
    }
    const VerletCableSolver store(14, storeStart, storeEnd);
    EXPECT_NEAR(store.segmentLengthM, 0.20914f, 1e-5f);
}

TEST(VerletCableSolverTest, SegmentLengthFloors) {
    // The constructor and setTotalLength have different floors: 0.06 / 13 is about 0.0046 and
    // becomes 0.05, while 0.1 / 13 is about 0.0077 and becomes 0.06.
    VerletCableSolver shortRope(14, {0, 0, 0}, {0.06f, 0, 0});
    EXPECT_EQ(shortRope.segmentLengthM, 0.05f);
    shortRope.setTotalLength(0.1f);
    EXPECT_EQ(shortRope.segmentLengthM, 0.06f);
    shortRope.setTotalLength(2.6f);
    EXPECT_FLOAT_EQ(shortRope.segmentLengthM, 0.2f);
}

TEST(VerletCableSolverTest, StraightRopeWithoutForcesStaysStraight) {
    // The 13 segments of 0.1 already have their rest length, so the constraints have nothing to
    // correct.
    VerletCableSolver rope(14, {0, 2, 0}, {1.3f, 2, 0});
    const auto before = rope.nodes;
    for (int i = 0; i < 30; ++i) rope.step({0, 2, 0}, Float3{1.3f, 2, 0}, {0, 0}, 0, 1.0f / 60.0f);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(rope.nodes[i].x, before[i].x, 1e-5f);
        EXPECT_NEAR(rope.nodes[i].y, 2.0f, 1e-5f);
    }
}

TEST(VerletCableSolverTest, StoreCableSettlesWithSagNearNodeEightAndEndsOnPins) {
    VerletCableSolver rope(14, storeStart, storeEnd);
    float t = 0;
    auto lowest = [&] {
        return std::min_element(rope.nodes.begin(), rope.nodes.end(),
                                [](Float3 a, Float3 b) { return a.y < b.y; }) -
               rope.nodes.begin();
    };
    for (int i = 0; i < 60; ++i) {
        t += 1.0f / 60.0f;
        rope.step(anchor, port, {0.08f * std::sin(0.9f * t), 0}, 9.81f, 1.0f / 60.0f);
    }
    const auto afterOneSecond = rope.nodes;
    EXPECT_NEAR(static_cast<double>(lowest()), 8.0, 1.0);
    EXPECT_NEAR(rope.nodes[static_cast<std::size_t>(lowest())].y, 0.6f, 0.1f);
    EXPECT_EQ(rope.nodes.front(), anchor);
    EXPECT_EQ(rope.nodes.back(), port);

    for (int i = 0; i < 60; ++i) {
        t += 1.0f / 60.0f;
        rope.step(anchor, port, {0.08f * std::sin(0.9f * t), 0}, 9.81f, 1.0f / 60.0f);
    }
    // Settled: a further second moves the rope by no more than its gentle sway.
    for (std::size_t i = 0; i < rope.nodes.size(); ++i) {
        EXPECT_LT(platform::distance(rope.nodes[i], afterOneSecond[i]), 0.05f) << "node " << i;
    }
}

TEST(VerletCableSolverTest, FreeEndHangsBelowTheAnchor) {
    VerletCableSolver rope(8, {0, 3, 0}, {1.4f, 3, 0});
    // Ten simulated seconds let the swing die down. The rope is 1.4 long, and its end must hang
    // more than 1.2 below the anchor.
    for (int i = 0; i < 600; ++i) rope.step({0, 3, 0}, std::nullopt, {0, 0}, 9.81f, 1.0f / 60.0f);
    EXPECT_EQ(rope.nodes.front(), (Float3{0, 3, 0}));
    EXPECT_LT(rope.nodes.back().y, 3.0f - 1.2f);
    EXPECT_NEAR(rope.nodes.back().x, 0.0f, 0.1f);
}

namespace {

// The relaxation written as plainly as possible, to hold the solver's tuned loop to the same bits.
void plainStep(std::vector<Float3>& nodes, std::vector<Float3>& prev, float segment, Float3 top,
               std::optional<Float3> bottom, Float2 current, float gravity, float dt) {
    const std::size_t n = nodes.size();
    const float d2 = dt * dt;
    // Node 0 is skipped because it is always pinned. A pinned last node is still integrated, which
    // updates its prev entry, before the passes overwrite its position.
    for (std::size_t i = 1; i < n; ++i) {
        const Float3 v = (nodes[i] - prev[i]) * 0.982f;
        prev[i] = nodes[i];
        nodes[i] = nodes[i] + v + Float3{current.x * d2, -gravity * d2, current.y * d2};
    }
    for (int pass = 0; pass < 6; ++pass) {
        // No correction below moves a pinned end, so both finish the step exactly on their pins.
        nodes[0] = top;
        if (bottom) nodes[n - 1] = *bottom;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const Float3 delta = nodes[i + 1] - nodes[i];
            // The lower bound keeps the division finite when two nodes coincide. With dist 0.3 and
            // segment 0.2, k is 1/3 and delta * k is the surplus of 0.1.
            const float dist = std::max(platform::length(delta), 0.0001f);
            const float k = (dist - segment) / dist;
            // The neighbour of a pinned end takes the whole correction; two free nodes take half
            // each. Later segments see nodes already moved in this pass, so the loop direction
            // affects the result.
            if (i == 0) {
                nodes[1] -= delta * k;
            } else if (bottom && i == n - 2) {
                nodes[n - 2] += delta * k;
            } else {
                nodes[i] += delta * k / 2.0f;
                nodes[i + 1] -= delta * k / 2.0f;
            }
        }
    }
}

}  // namespace

TEST(VerletCableSolverTest, MatchesThePlainRelaxationBitForBit) {
    for (bool pinned : {true, false}) {
        // With three nodes both pinned ends correct the same middle node; with four, one interior
        // segment remains between them.
        for (int count : {3, 4, 14}) {
            SCOPED_TRACE(testing::Message() << count << " nodes, pinned " << pinned);
            VerletCableSolver rope(count, storeStart, storeEnd);
            std::vector<Float3> nodes = rope.nodes, prev = rope.nodes;
            const std::optional<Float3> bottom = pinned ? std::optional(port) : std::nullopt;
            for (int i = 0; i < 240; ++i) {
                const Float2 sway{0.08f * std::sin(0.9f * static_cast<float>(i) / 60.0f), 0.01f};
                rope.step(anchor, bottom, sway, 9.81f, 1.0f / 60.0f);
                plainStep(nodes, prev, rope.segmentLengthM, anchor, bottom, sway, 9.81f, 1.0f / 60.0f);
            }
            EXPECT_EQ(rope.nodes, nodes);
            EXPECT_EQ(rope.prevNodes(), prev);
        }
    }
}
