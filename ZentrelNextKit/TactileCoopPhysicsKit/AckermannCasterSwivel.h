#pragma once
// Front-wheel steering: a yaw that shrinks with speed, split unequally between the inner and the
// outer wheel, eased toward its target, plus the accumulated rolling angle of the wheels.

namespace zentrel {

struct AckermannCasterSwivel {
    float frontLeftYawRad = 0;
    float frontRightYawRad = 0;
    float wheelSpinRad = 0;  // never wrapped

    // dt in seconds (clamped to 0.001–0.05), speed signed (positive forward), steerInput normalised
    // (the store passes degrees / 35).
    void step(float dt, float speed, float steerInput);

    friend bool operator==(const AckermannCasterSwivel&, const AckermannCasterSwivel&) = default;
};

}  // namespace zentrel
