/*
 * Turns speed and steering input into front-wheel yaws and a rolling angle. Each step derives one
 * common angle, scales it per wheel, then moves the stored yaws part of the way there.
 */
#include "ZentrelNextKit/TactileCoopPhysicsKit/AckermannCasterSwivel.h"

#include <algorithm>
#include <cmath>

namespace zentrel {

void AckermannCasterSwivel::step(float dt, float speed, float steerInput) {
    const float h = dt < 0.05f ? std::max(dt, 0.001f) : 0.05f;
    wheelSpinRad += h * speed * 4.5f;

    float theta = 0.0f;
    if (std::fabs(speed) > 0.08f) {
        // Below a speed of about 0.76 the 0.42 floor stops the angle from growing further. Speed 2
        // with input 0.5 gives atan2(0.425, 1.1), about 0.369, hence targets of -0.413 left and
        // -0.332 right.
        const float swing = std::atan2(0.85f * steerInput, std::max(0.55f * std::fabs(speed), 0.42f));
        theta = speed < -0.1f ? swing : -swing;
        theta = std::clamp(theta, -0.78f, 0.78f);
    } else if (std::fabs(steerInput) > 0.1f) {
        theta = std::clamp(-0.42f * steerInput, -0.55f, 0.55f);
    }

    // The inner wheel turns more; which one is inner follows the input's sign, not the yaw's.
    float leftTarget = 0.9f * theta;
    float rightTarget = 0.9f * theta;
    if (steerInput > 0.0f) {
        leftTarget = 1.12f * theta;
    } else if (steerInput < 0.0f) {
        rightTarget = 1.12f * theta;
    }

    const float alpha = std::min(10.5f * h, 1.0f);
    frontLeftYawRad += alpha * (leftTarget - frontLeftYawRad);
    frontRightYawRad += alpha * (rightTarget - frontRightYawRad);
}

}  // namespace zentrel
