/*
 * Drives door springs through opening and closing and checks angle, vapour and percentage. Some
 * tests run many steps from rest, while others write the fields directly to reach one threshold
 * without simulating the way there. Whole springs are compared with ==, so a difference in any
 * compared field shows up. The last test fixes how that comparison treats NaN.
 */
#include "ZentrelNextKit/TactileCoopPhysicsKit/HydraulicDoorSpring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zentrel::HydraulicDoorSpring;

namespace {

// The first value is maxOpenRad, which the limits and percentages below are measured against.
HydraulicDoorSpring driverDoor() {
    return {1.18f, 28.0f, 7.2f};
}
HydraulicDoorSpring garageDoor() {
    return {1.48f, 18.0f, 6.5f};
}

// Takes the spring by value, so the caller's door stays as it was and the result is a separate
// copy.
HydraulicDoorSpring steppedOpen(HydraulicDoorSpring spring, int steps) {
    for (int i = 0; i < steps; ++i) spring.step(1.0f / 60.0f, true);
    return spring;
}

}  // namespace

TEST(HydraulicDoorSpringTest, DriverAndGarageDoorsAfter48OpeningSteps) {
    // After 0.8 seconds the door has swung past its 1.18 rad but stays under the ceiling of 1.06 *
    // 1.18 = 1.2508.
    const HydraulicDoorSpring driver = steppedOpen(driverDoor(), 48);
    EXPECT_NEAR(driver.angleRad, 1.2334f, 1e-4f);
    EXPECT_GT(driver.angleRad, driver.maxOpenRad);
    EXPECT_LE(driver.angleRad, 1.06f * driver.maxOpenRad);
    // Vapour grows by 1.2 / 60 = 0.02 a step, so 0.76 means 38 of the 48 steps counted.
    EXPECT_NEAR(driver.vaporBurst01, 0.76f, 0.005f);
    EXPECT_EQ(driver.openPercent(), 100);

    const HydraulicDoorSpring garage = steppedOpen(garageDoor(), 48);
    EXPECT_NEAR(garage.angleRad, 1.4352f, 1e-4f);
    // 1.4352 / 1.48 is 0.9697, so the garage door shows 97 while the driver door, at over 104, is
    // cut to 100.
    EXPECT_EQ(garage.openPercent(), 97);
}

TEST(HydraulicDoorSpringTest, StepIsClampedToItsRange) {
    struct Case {
        const char* name;
        float dt;
        float equivalent;
    };
    // The accepted range is 0.001 to 0.033 seconds, and NaN counts as the shortest step.
    const Case cases[] = {
        {"long step", 0.5f, 0.033f},
        {"zero", 0.0f, 0.001f},
        {"negative", -1.0f, 0.001f},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 0.001f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HydraulicDoorSpring a = driverDoor(), b = driverDoor();
        // Ten steps rather than one, so that a small difference has time to grow.
        for (int i = 0; i < 10; ++i) {
            a.step(c.dt, true);
            b.step(c.equivalent, true);
        }
        EXPECT_EQ(a, b);
    }
}

TEST(HydraulicDoorSpringTest, AngleStaysWithinItsLimitsWhileOpeningAndClosing) {
    HydraulicDoorSpring spring = driverDoor();
    float maxAngle = 0;
    for (int i = 0; i < 600; ++i) {
        // 0.033 is the longest step the spring accepts, and so the coarsest test of its limits.
        spring.step(0.033f, true);
        maxAngle = std::max(maxAngle, spring.angleRad);
    }
    EXPECT_LE(maxAngle, 1.06f * spring.maxOpenRad);
    bool velocityWentNegative = false;
    for (int i = 0; i < 600; ++i) {
        spring.step(0.033f, false);
        EXPECT_GE(spring.angleRad, 0.0f);
        // Without this, a door that never moved would pass the floor check above.
        velocityWentNegative |= spring.angularVelocity < 0;
    }
    EXPECT_TRUE(velocityWentNegative);
    EXPECT_EQ(spring.targetAngleRad, 0.0f);
}

TEST(HydraulicDoorSpringTest, ClosedDoorAtRestStaysExactlyAtRest) {
    HydraulicDoorSpring spring = driverDoor();
    const HydraulicDoorSpring before = spring;
    // At rest there is no gap and no speed, so no step may add even a rounding error.
    for (int i = 0; i < 100; ++i) spring.step(1.0f / 60.0f, false);
    EXPECT_EQ(spring, before);
}

TEST(HydraulicDoorSpringTest, VapourRisesOnlyWhileHeldOpenAboveThresholdAndDecaysOtherwise) {
    HydraulicDoorSpring spring = driverDoor();
    // Placed above the 0.35 rad threshold by hand, so one step shows the pure rate: 1.2 * 0.01 =
    // 0.012.
    spring.angleRad = 0.5f;
    spring.targetAngleRad = spring.maxOpenRad;
    spring.step(0.01f, true);
    EXPECT_FLOAT_EQ(spring.vaporBurst01, 1.2f * 0.01f);

    // 0.995 + 0.012 would be 1.007, just over the cap.
    spring.vaporBurst01 = 0.995f;
    spring.step(0.01f, true);
    EXPECT_EQ(spring.vaporBurst01, 1.0f);  // capped

    spring.step(0.01f, false);
    EXPECT_FLOAT_EQ(spring.vaporBurst01, 1.0f - 0.9f * 0.01f);

    HydraulicDoorSpring low = driverDoor();
    low.angleRad = 0.1f;
    // One step of decay takes 0.009, more than the 0.005 present, so the floor at 0 is reached.
    low.vaporBurst01 = 0.005f;
    low.step(0.01f, true);  // held open but below 0.35 rad: decays, floored at 0
    EXPECT_EQ(low.vaporBurst01, 0.0f);
}

TEST(HydraulicDoorSpringTest, TriggerOpenSetsBurstOnlyNearlyClosed) {
    // The burst limit lies between 0.2 and 0.3 rad. A door beyond it still gets its new target,
    // but no burst.
    HydraulicDoorSpring atPointThree = driverDoor();
    atPointThree.angleRad = 0.3f;
    atPointThree.triggerOpen(true);
    EXPECT_EQ(atPointThree.targetAngleRad, atPointThree.maxOpenRad);
    EXPECT_EQ(atPointThree.vaporBurst01, 0.0f);

    HydraulicDoorSpring atPointTwo = driverDoor();
    atPointTwo.angleRad = 0.2f;
    atPointTwo.triggerOpen(true);
    EXPECT_EQ(atPointTwo.vaporBurst01, 1.0f);

    HydraulicDoorSpring noBurst = driverDoor();
    noBurst.triggerOpen(false);
    EXPECT_EQ(noBurst.vaporBurst01, 0.0f);
}

TEST(HydraulicDoorSpringTest, OpenPercentRoundsAndClamps) {
    struct Case {
        const char* name;
        float maxOpen;
        float angle;
        int percent;
    };
    // 0.125 is exact in binary, so 12.5 is a true half and must become 13. With a maximum of zero,
    // 0.004 / 0.01 gives 40 percent.
    const Case cases[] = {
        {"half", 1.0f, 0.5f, 50},           {"rounds half away from zero", 1.0f, 0.125f, 13},
        {"overshoot", 1.0f, 1.05f, 100},    {"zero max divides by 0.01", 0.0f, 0.004f, 40},
        {"negative angle", 1.0f, -0.2f, 0}, {"NaN angle", 1.0f, std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HydraulicDoorSpring spring{c.maxOpen, 1, 1};
        spring.angleRad = c.angle;
        EXPECT_EQ(spring.openPercent(), c.percent);
    }
}

TEST(HydraulicDoorSpringTest, NaNFieldMakesSpringsUnequal) {
    HydraulicDoorSpring a = driverDoor();
    a.angleRad = std::numeric_limits<float>::quiet_NaN();
    // NaN differs from itself, so the whole-spring comparisons above would also fail if a NaN step
    // ever reached a compared field.
    EXPECT_FALSE(a == a);
    EXPECT_EQ(driverDoor(), driverDoor());
}
