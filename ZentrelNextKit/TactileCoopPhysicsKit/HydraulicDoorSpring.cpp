/*
 * Swings a door between closed and its opening limit and drives a vapour intensity from the same
 * motion. The hold flag given to each step decides the goal, so the caller must keep passing it
 * for the door to stay open.
 */
#include "ZentrelNextKit/TactileCoopPhysicsKit/HydraulicDoorSpring.h"

#include <algorithm>
#include <cmath>

namespace zentrel {

void HydraulicDoorSpring::triggerOpen(bool withVaporBurst) {
    targetAngleRad = maxOpenRad;
    // Only a nearly closed door bursts at once. The burst then fades by 0.9 per second until a
    // held door passes 0.35 rad and builds it up again.
    if (withVaporBurst && angleRad < 0.25f) vaporBurst01 = 1.0f;
}

void HydraulicDoorSpring::step(float dt, bool holdOpen) {
    const float h = dt >= 0.001f ? std::min(dt, 0.033f) : 0.001f;
    targetAngleRad = holdOpen ? maxOpenRad : 0.0f;
    const float acceleration = (targetAngleRad - angleRad) * stiffness - angularVelocity * damping;
    angularVelocity = angularVelocity + acceleration * h;
    float candidate = angleRad + angularVelocity * h;
    // Written as comparisons so that a NaN candidate ends at the upper limit.
    const float ceiling = 1.06f * maxOpenRad;
    candidate = candidate < ceiling ? candidate : ceiling;
    candidate = candidate > 0.0f ? candidate : 0.0f;
    angleRad = candidate;
    if (holdOpen && angleRad > 0.35f) {
        vaporBurst01 = std::min(vaporBurst01 + 1.2f * h, 1.0f);
    } else {
        vaporBurst01 = std::max(vaporBurst01 - 0.9f * h, 0.0f);
    }
}

int HydraulicDoorSpring::openPercent() const {
    // The 0.01 floor avoids dividing by zero for a default-constructed door.
    float ratio = angleRad / std::max(maxOpenRad, 0.01f);
    ratio = ratio > 0.0f ? std::min(ratio, 1.0f) : 0.0f;
    return static_cast<int>(std::lround(ratio * 100.0f));
}

}  // namespace zentrel
