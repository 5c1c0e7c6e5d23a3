#pragma once
// A kitchen-style scale: the displayed mass chases the placed mass on a damped spring.

#include <string>

namespace zentrel {

struct DampedSpringScale {
    float targetMassKg = 0;
    float displayedMassKg = 0;
    float velocityKg = 0;
    float panDropMeters = 0;  // how far the pan sinks, at most 0.095 m

    // Limited to 0–50 kg.
    void placeWeight(float kg);
    // dt in seconds, clamped to 0.001–0.033.
    void step(float dt);
    // The displayed mass in pounds with two decimals, e.g. "110.23 lb".
    std::string poundsLabel() const;

    friend bool operator==(const DampedSpringScale&, const DampedSpringScale&) = default;
};

// A vehicle's load and the suspension sag it causes.
struct DynamicLoadMassPhysics {
    float currentLoadKg = 0;
    float smoothedSagMeters = 0;

    // Limited to 0–200 kg.
    void setLoad(float kg);
    void step(float dt);
    // 1 when empty, down to 0.78 from 60 kg.
    float handlingScale() const;

    friend bool operator==(const DynamicLoadMassPhysics&, const DynamicLoadMassPhysics&) = default;
};

}  // namespace zentrel
