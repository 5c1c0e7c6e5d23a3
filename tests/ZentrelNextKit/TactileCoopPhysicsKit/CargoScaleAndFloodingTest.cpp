/*
 * Steps a weighing scale, a vehicle load, a carried cargo body and a flooding submarine, and
 * checks where each one settles. Inputs beyond the limits are part of most scenarios, because the
 * models clamp or ignore them instead of failing. The cargo tests go from direct impacts to floor
 * contact, handles and the world transform. The submarine tests follow water from one compartment
 * to the next and then look at depth, pressure and damage.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ZentrelNextKit/TactileCoopPhysicsKit/CoopSharedCargoBody.h"
#include "ZentrelNextKit/TactileCoopPhysicsKit/DampedSpringScale.h"
#include "ZentrelNextKit/TactileCoopPhysicsKit/SubmarineFloodingSim.h"

using namespace zentrel;

TEST(DampedSpringScaleTest, OverweightSettlesAtTheLimit) {
    DampedSpringScale scale;
    // Loads are held to 0 to 50 kg, so 80 becomes 50 here and -3 becomes 0 below.
    scale.placeWeight(80);
    EXPECT_EQ(scale.targetMassKg, 50.0f);
    for (int i = 0; i < 3000; ++i) scale.step(1.0f / 60.0f);
    EXPECT_NEAR(scale.displayedMassKg, 50.0f, 1e-3f);
    EXPECT_EQ(scale.panDropMeters, 0.095f);
    // 50 kg * 2.20462 = 110.231, shown with two decimals.
    EXPECT_EQ(scale.poundsLabel(), "110.23 lb");
    scale.placeWeight(-3);
    EXPECT_EQ(scale.targetMassKg, 0.0f);
}

TEST(DynamicLoadMassPhysicsTest, HeavyLoadLimitsSagAndHandling) {
    DynamicLoadMassPhysics load;
    EXPECT_EQ(load.handlingScale(), 1.0f);
    // The sag needs steps to build up, which is why ten seconds are simulated before it is read.
    // The load itself is clamped at once, as the 500 kg below shows.
    load.setLoad(90);
    for (int i = 0; i < 600; ++i) load.step(1.0f / 60.0f);
    EXPECT_NEAR(load.smoothedSagMeters, 0.04f, 1e-5f);
    EXPECT_FLOAT_EQ(load.handlingScale(), 0.78f);
    load.setLoad(500);
    EXPECT_EQ(load.currentLoadKg, 200.0f);
}

TEST(CoopSharedCargoBodyTest, ImpactDamageScalesAndCaps) {
    struct Case {
        const char* name;
        FragileCargoType cargo;
        float impulse;
        float integrity;
        int value;
        int cracks;
    };
    // Value follows integrity: a slab worth 18500 at 0.8375 is worth 15493.75, and the tolerance
    // of 1 allows for the fraction lost in an int. One impact costs at most 0.65, which leaves
    // 0.35. Negative and NaN impulses do no damage.
    const Case cases[] = {
        {"marble slab at 3", FragileCargoType::marbleIslandSlab, 3.0f, 0.8375f, 15493, 1},
        {"too small to crack", FragileCargoType::marbleIslandSlab, 0.5f, 1.0f, 18500, 0},
        {"capped at 0.65", FragileCargoType::unstablePlasmaCore, 20.0f, 0.35f, 157500, 1},
        {"negative", FragileCargoType::blackBoxRecorder, -5.0f, 1.0f, 175000, 0},
        {"NaN", FragileCargoType::blackBoxRecorder, NAN, 1.0f, 175000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoopSharedCargoBody body(c.cargo, {0, 1, 0}, 9.81f);
        body.applyImpactDamage(c.impulse);
        EXPECT_NEAR(body.integrity01, c.integrity, 1e-5f);
        EXPECT_NEAR(body.currentValueUSD, c.value, 1);
        EXPECT_EQ(body.crackCount, c.cracks);
        EXPECT_FALSE(body.isShattered);
    }
    // One capped impact leaves 0.35 and does not shatter the body. The second would take 0.65
    // more, so nothing is left and the value drops to 0.
    CoopSharedCargoBody body(FragileCargoType::marbleIslandSlab, {}, 9.81f);
    body.applyImpactDamage(100);
    body.applyImpactDamage(100);
    EXPECT_TRUE(body.isShattered);
    EXPECT_EQ(body.currentValueUSD, 0);
}

TEST(CoopSharedCargoBodyTest, FloorContactDamagesOnlyAboveItsThreshold) {
    // A marble slab (threshold 4.8 → 2.16) dropped from two heights onto the floor.
    auto drop = [](float height) {
        // Nobody holds the slab. It comes to rest at y = 0.08, so it falls 0.12 or 1.42 metres.
        // Free fall without drag gives about 1.5 and 5.3 m/s, on either side of 2.16.
        CoopSharedCargoBody body(FragileCargoType::marbleIslandSlab, {0, height, 0}, 9.81f);
        for (int i = 0; i < 240; ++i) body.step({}, 0.0f, {0, 0}, 1.0f / 60.0f);
        return body;
    };
    const CoopSharedCargoBody low = drop(0.2f);
    EXPECT_EQ(low.crackCount, 0);
    EXPECT_NEAR(low.position.y, 0.08f, 1e-4f);
    const CoopSharedCargoBody high = drop(1.5f);
    EXPECT_GE(high.crackCount, 1);
    EXPECT_LT(high.integrity01, 1.0f);
}

TEST(CoopSharedCargoBodyTest, GrabbingHandlesDampTheBodyFarMoreThanDrifting) {
    auto run = [](bool grabbing) {
        // Gravity is zero, so only the handles and the current act on the starting velocity.
        CoopSharedCargoBody body(FragileCargoType::blackBoxRecorder, {0, 1, 0}, 0.0f);
        body.velocity = {2, 0, 0};
        // Each third field equals the body's position plus the handle's offset, so the handles
        // start with no stretch. The two runs differ only in the grabbing flag.
        const CoopGrabHandle handles[] = {
            {0, {0.4f, 0, 0}, {0.4f, 1, 0}, 60, grabbing},
            {1, {-0.4f, 0, 0}, {-0.4f, 1, 0}, 60, grabbing},
        };
        for (int i = 0; i < 60; ++i) body.step(handles, -10.0f, {0.5f, 0}, 1.0f / 60.0f);
        return body;
    };
    const CoopSharedCargoBody held = run(true);
    const CoopSharedCargoBody drifting = run(false);
    EXPECT_LT(platform::length(held.velocity), 0.3f * platform::length(drifting.velocity));
    EXPECT_GT(drifting.velocity.x, 1.5f);  // the current keeps pushing it along
}

TEST(CoopSharedCargoBodyTest, WorldTransformRollsThenPitchesThenYawsThenMoves) {
    CoopSharedCargoBody body(FragileCargoType::abyssalRelicVault, {1, 2, 3}, 9.81f);
    // A quarter turn each. (1, 0, 0) rolls to (0, 1, 0), yaw leaves that alone, and the move gives
    // (1, 3, 3). Yaw first would turn the point onto the z axis, so y would stay at 2 and z would
    // leave 3.
    body.yawRad = 1.5707964f;
    body.rollRad = 1.5707964f;
    const platform::Float3 p = platform::transformPoint(body.worldTransform(), {1, 0, 0});
    // Roll about z turns +x into +y; yaw about y leaves +y alone.
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 3.0f, 1e-5f);
    EXPECT_NEAR(p.z, 3.0f, 1e-5f);
    EXPECT_EQ(fragileCargoTypeFromRaw("Deep-Sea Flight Recorder"), FragileCargoType::blackBoxRecorder);
    // Raw names are matched with their case.
    EXPECT_FALSE(fragileCargoTypeFromRaw("deep-sea flight recorder"));
}

TEST(SubmarineFloodingSimTest, BreachSpreadsThroughOpenBulkheadsOnly) {
    SubmarineFloodingSim sub(100);
    sub.triggerHullBreach(1);
    EXPECT_EQ(sub.compartmentFlood01[1], 0.22f);
    sub.step(std::nullopt, false, 0.05f);
    EXPECT_GT(sub.compartmentFlood01[0], 0.0f);
    EXPECT_GT(sub.compartmentFlood01[2], 0.0f);
    EXPECT_LT(sub.compartmentFlood01[3], sub.compartmentFlood01[2]);  // each pair sees the one before it

    SubmarineFloodingSim sealed(100);
    sealed.triggerHullBreach(1);
    // Compartment 3 can fill only through 2, so sealing 2 keeps both dry while 0 still takes
    // water.
    sealed.sealBulkhead(2);
    for (int i = 0; i < 100; ++i) sealed.step(1, false, 0.05f);
    EXPECT_EQ(sealed.compartmentFlood01[2], 0.0f);
    EXPECT_EQ(sealed.compartmentFlood01[3], 0.0f);
    EXPECT_GT(sealed.compartmentFlood01[0], 0.0f);

    sealed.triggerHullBreach(7);  // out of range: ignored
    sealed.sealBulkhead(-1);
    EXPECT_EQ(sealed.compartmentFlood01.size(), 4u);
}

TEST(SubmarineFloodingSimTest, DepthLimitsAndCrushDamage) {
    SubmarineFloodingSim sub(70);
    sub.blowEmergencyBallast();
    // One blow lifts the boat 30 metres, from 70 to 40. The 50 simulated seconds below bring it to
    // 25, where it stops.
    EXPECT_EQ(sub.depthMeters, 40.0f);
    for (int i = 0; i < 1000; ++i) sub.step(std::nullopt, true, 0.05f);
    EXPECT_EQ(sub.depthMeters, 25.0f);
    // One atmosphere at the surface plus one for each 10 metres: 1 + 25 / 10 = 3.5.
    EXPECT_FLOAT_EQ(sub.pressureAtmospheres(), 3.5f);

    // At this depth a single step already costs hull strength and oxygen.
    SubmarineFloodingSim deep(390);
    deep.triggerHullBreach(0);
    deep.step(0, false, 0.05f);
    EXPECT_LT(deep.hullIntegrity01, 1.0f);
    EXPECT_LT(deep.oxygenSecondsRemaining, 420.0f);
}
