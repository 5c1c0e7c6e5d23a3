/*
 * Simulates two weight-driven displays: a scale reading that swings around the placed mass, and a
 * sag that creeps toward a load-dependent depth. Setting a mass or load changes only the goal; the
 * steps move the visible values.
 */
#include "ZentrelNextKit/TactileCoopPhysicsKit/DampedSpringScale.h"

#include <algorithm>
#include <cstdio>

namespace zentrel {

void DampedSpringScale::placeWeight(float kg) {
    targetMassKg = std::clamp(kg, 0.0f, 50.0f);
}

void DampedSpringScale::step(float dt) {
    const float h = dt >= 0.001f ? std::min(dt, 0.033f) : 0.001f;
    // The damping is below critical, so the reading overshoots before it settles. From rest, 1 kg
    // and h = 0.01 give a velocity of 0.42 and a reading of 0.0042 kg.
    velocityKg += (-6.8f * velocityKg + 42.0f * (targetMassKg - displayedMassKg)) * h;
    displayedMassKg = std::max(displayedMassKg + velocityKg * h, 0.0f);
    panDropMeters = std::min(displayedMassKg * 0.018f, 0.095f);
}

std::string DampedSpringScale::poundsLabel() const {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f lb", static_cast<double>(displayedMassKg * 2.20462f));
    return text;
}

void DynamicLoadMassPhysics::setLoad(float kg) {
    currentLoadKg = std::clamp(kg, 0.0f, 200.0f);
}

void DynamicLoadMassPhysics::step(float dt) {
    const float rate = dt >= 0.001f ? 9.0f * std::min(dt, 0.033f) : 0.009f;
    // 45 kg sags 0.025 m; the cap is reached at 72 kg.
    const float target = std::min(currentLoadKg / 45.0f * 0.025f, 0.04f);
    smoothedSagMeters += (target - smoothedSagMeters) * std::min(rate, 1.0f);
}

float DynamicLoadMassPhysics::handlingScale() const {
    return 1.0f - std::min(currentLoadKg / 60.0f * 0.22f, 0.22f);
}

}  // namespace zentrel
