#pragma once
// A door on a gas strut: one hinge angle pulled toward its target by a damped spring, allowed to
// overshoot by 6 %, with a vapour-burst intensity that builds while the door is held open.

namespace zentrel {

struct HydraulicDoorSpring {
    float angleRad = 0;         // 0 = closed; never negative, at most 1.06 × maxOpenRad
    float angularVelocity = 0;  // rad/s
    float targetAngleRad = 0;   // maxOpenRad while held open, else 0
    float vaporBurst01 = 0;     // 0 to 1
    // Fixed at construction.
    float maxOpenRad = 0;
    float stiffness = 0;  // per s² per rad
    float damping = 0;    // per s

    HydraulicDoorSpring() = default;
    HydraulicDoorSpring(float maxOpenRad, float stiffness, float damping)
        : maxOpenRad(maxOpenRad), stiffness(stiffness), damping(damping) {}

    void triggerOpen(bool withVaporBurst);
    // dt in seconds, usually 1/60; clamped to 0.001–0.033 (NaN → 0.001).
    void step(float dt, bool holdOpen);
    // 0 to 100; an overshooting door reads 100.
    int openPercent() const;

    friend bool operator==(const HydraulicDoorSpring&, const HydraulicDoorSpring&) = default;
};

}  // namespace zentrel
