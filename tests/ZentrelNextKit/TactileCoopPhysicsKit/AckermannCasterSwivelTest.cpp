/*
 * Steps a caster model and compares its wheel yaws and spin with known values. Both yaws ease
 * towards targets that depend on speed and steering input, so one test runs long enough to reach
 * the targets and another checks a single step on the way. The rest cover reversing, the limits on
 * the time step and the direction of spin.
 */
#include "ZentrelNextKit/TactileCoopPhysicsKit/AckermannCasterSwivel.h"

#include <gtest/gtest.h>

#include <cmath>

using zentrel::AckermannCasterSwivel;

namespace {

// 2000 steps are about 33 seconds. If each step closes 0.175 of the gap, as in the first-step
// test, nothing measurable is left.
AckermannCasterSwivel converged(float speed, float input) {
    AckermannCasterSwivel s;
    for (int i = 0; i < 2000; ++i) s.step(1.0f / 60.0f, speed, input);
    return s;
}

}  // namespace

TEST(AckermannCasterSwivelTest, WheelsConvergeToTheirSplitTargets) {
    struct Case {
        const char* name;
        float speed;
        float input;
        float left;
        float right;
    };
    // Left and right are one angle times 1.12 and 0.9. The limited rows come from 0.78 rad when
    // rolling (0.78 * 1.12 = 0.8736) and 0.55 rad when parked (0.55 * 1.12 = 0.616). With negative
    // input the factors change sides.
    const Case cases[] = {
        {"store crawl, 14 degrees", 0.65f, 14.0f / 35.0f, -0.7622f, -0.6125f},
        {"rolling yaw limited", 0.65f, 1.0f, -0.8736f, -0.702f},
        {"parking swivel limited", 0.0f, 1.5f, -0.616f, -0.495f},
        {"parking dead zone", 0.0f, 0.05f, 0.0f, 0.0f},
        {"negative input swaps inner wheel", 0.65f, -0.4f, 0.6125f, 0.7622f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AckermannCasterSwivel s = converged(c.speed, c.input);
        EXPECT_NEAR(s.frontLeftYawRad, c.left, 1e-4f);
        EXPECT_NEAR(s.frontRightYawRad, c.right, 1e-4f);
    }
}

TEST(AckermannCasterSwivelTest, ReversingMirrorsTheYawButSlowReverseRollsForward) {
    EXPECT_GT(converged(-0.5f, 0.4f).frontLeftYawRad, 0.0f);
    EXPECT_LT(converged(-0.09f, 0.4f).frontLeftYawRad, 0.0f);
}

TEST(AckermannCasterSwivelTest, FirstStepEasesByAlpha) {
    AckermannCasterSwivel s;
    s.step(1.0f / 60.0f, 0.65f, 0.4f);
    // The unsplit target, about -0.6805 rad. The first step covers 0.175 of it, but spin is not
    // eased and gets its full 0.04875 rad.
    const float theta = -std::atan2(0.34f, 0.42f);
    EXPECT_NEAR(s.frontLeftYawRad, 0.175f * 1.12f * theta, 1e-6f);
    EXPECT_NEAR(s.frontRightYawRad, 0.175f * 0.9f * theta, 1e-6f);
    EXPECT_FLOAT_EQ(s.wheelSpinRad, (1.0f / 60.0f) * 0.65f * 4.5f);
}

TEST(AckermannCasterSwivelTest, StepIsClampedToItsRange) {
    struct Case {
        const char* name;
        float dt;
        float equivalent;
    };
    // The accepted range is 0.001 to 0.05 seconds.
    const Case cases[] = {{"long", 1.0f, 0.05f}, {"zero", 0.0f, 0.001f}, {"negative", -0.2f, 0.001f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AckermannCasterSwivel a, b;
        a.step(c.dt, 0.65f, 0.4f);
        b.step(c.equivalent, 0.65f, 0.4f);
        EXPECT_EQ(a, b);
    }
}

TEST(AckermannCasterSwivelTest, WheelSpinFollowsTheSignOfSpeed) {
    AckermannCasterSwivel s;
    for (int i = 0; i < 100; ++i) s.step(0.05f, 2.0f, 0.0f);
    // 45 rad is several turns, so the spin is not wrapped at a full circle.
    EXPECT_NEAR(s.wheelSpinRad, 100 * 0.05f * 2.0f * 4.5f, 1e-3f);
    for (int i = 0; i < 200; ++i) s.step(0.05f, -2.0f, 0.0f);
    EXPECT_LT(s.wheelSpinRad, 0.0f);
}
