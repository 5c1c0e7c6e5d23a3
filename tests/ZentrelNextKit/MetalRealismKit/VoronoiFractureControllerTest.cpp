/*
 * Checks how fracture shards are placed, moved and removed, with exact numbers for the motion. A
 * burst adds shard nodes under the controller's root, and step() then moves them by gravity until
 * they rest on the floor height given to the burst or grow too old. The tests reach into the shard
 * list to set speeds, so a single step can be worked out by hand. Age builds up over the steps, so
 * the number and length of the step calls matter.
 */
#include "ZentrelNextKit/MetalRealismKit/VoronoiFractureController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zentrel {
namespace {

using platform::Float3;

TEST(VoronoiFractureControllerTest, ABurstSpacesItsShardsEvenlyAroundTheCentre) {
    VoronoiFractureController fracture;
    EXPECT_EQ(fracture.rootNode()->name, "ztVoronoiFractureRoot");
    // A count of zero is accepted and leaves both the shard list and the node tree empty.
    fracture.burstFracture({1, 2, 3}, WeatheringMaterialPreset::pouredConcrete, 0, 0);
    EXPECT_EQ(fracture.activeShardCount(), 0);
    EXPECT_TRUE(fracture.rootNode()->children().empty());

    fracture.burstFracture({1, 2, 3}, WeatheringMaterialPreset::pouredConcrete, 6, 0);
    ASSERT_EQ(fracture.activeShardCount(), 6);
    const auto& s0 = fracture.shards()[0];
    EXPECT_EQ(s0.node->position(), (Float3{1.35f, 2, 3}));
    EXPECT_EQ(s0.vel, (Float3{1.9f, 1.8f, 0}));
    EXPECT_EQ(s0.angVel, (Float3{3.2f, -2.7f, 2.1f}));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto& shard = fracture.shards()[static_cast<std::size_t>(i)];
        const Float3 p = shard.node->position();
        const double angle = std::atan2(p.z - 3, p.x - 1) * 180 / M_PI;
        // atan2 answers within ±180°, while the expected angle runs to 300°. For shard 4 it gives
        // −120, and −120 − 240 = −360, which remainder folds to 0.
        EXPECT_NEAR(std::remainder(angle - 60.0 * i, 360.0), 0, 1e-3);
        EXPECT_NEAR(p.y, 2 + 0.18 * (i % 3), 1e-6);
        EXPECT_FLOAT_EQ(shard.vel.y, 1.8f + 0.5f * static_cast<float>(i % 3));
        const auto& box = shard.node->geometry->box();
        EXPECT_FLOAT_EQ(box.width, 0.16f + 0.06f * static_cast<float>(i % 3));
        EXPECT_FLOAT_EQ(box.chamferRadius, 0.02f);
        // One baked material shared by the burst.
        EXPECT_EQ(shard.node->geometry->firstMaterial(), s0.node->geometry->firstMaterial());
    }
    // A second burst adds to the first.
    fracture.burstFracture({0, 0, 0}, WeatheringMaterialPreset::brushedTitanium, 2, 0);
    EXPECT_EQ(fracture.activeShardCount(), 8);
    EXPECT_EQ(fracture.rootNode()->children().size(), 8u);
}

TEST(VoronoiFractureControllerTest, AShardBouncesOnTheFloorWithDampedSpeed) {
    VoronoiFractureController fracture;
    fracture.burstFracture({0, 0.1f, 0}, WeatheringMaterialPreset::pouredConcrete, 1, 0);
    auto& shard = fracture.shards()[0];
    // Gravity takes 0.981 from the −3.019 set here. The step of −0.4 from height 0.1 would end
    // below the floor, so the shard is set on it, rises with a quarter of its impact speed and
    // keeps 0.55 of its sideways speed.
    shard.vel = {2, -4 + 9.81f * 0.1f, 1};  // −4 after this step's gravity
    fracture.step(0.1f);
    EXPECT_FLOAT_EQ(shard.vel.y, 1.0f);
    EXPECT_FLOAT_EQ(shard.vel.x, 2 * 0.55f);
    EXPECT_FLOAT_EQ(shard.vel.z, 0.55f);
    EXPECT_EQ(shard.node->position().y, 0);

    // Resting on the floor and not rising: neither moves nor spins.
    shard.vel = {1, 0, 1};
    const Float3 p = shard.node->position(), e = shard.node->eulerAngles();
    fracture.step(0.1f);
    EXPECT_EQ(shard.node->position(), p);
    EXPECT_EQ(shard.node->eulerAngles(), e);
}

TEST(VoronoiFractureControllerTest, ShardsFreezeAfterThreeSecondsAndClearEmptiesTheRoot) {
    VoronoiFractureController fracture;
    // The floor lies far below, so only age can stop these shards.
    fracture.burstFracture({0, 50, 0}, WeatheringMaterialPreset::pouredConcrete, 3, -1000);
    const auto& shard = fracture.shards()[0];
    // Five steps make 2.5 seconds. Halves add up exactly in floating point, so the next step lands
    // on 3.0 itself and shows that the limit is inclusive.
    for (int i = 0; i < 5; ++i) fracture.step(0.5f);
    Float3 before = shard.node->position();
    fracture.step(0.5f);  // age 3.0: still moves
    EXPECT_NE(shard.node->position(), before);
    before = shard.node->position();
    fracture.step(0.5f);  // age 3.5: frozen
    EXPECT_EQ(shard.node->position(), before);
    fracture.step(0.5f);
    EXPECT_EQ(shard.node->position(), before);
    // Frozen shards still count as active; only clear() takes them away.
    EXPECT_EQ(fracture.activeShardCount(), 3);

    fracture.clear();
    EXPECT_EQ(fracture.activeShardCount(), 0);
    EXPECT_TRUE(fracture.rootNode()->children().empty());
}

}  // namespace
}  // namespace zentrel
