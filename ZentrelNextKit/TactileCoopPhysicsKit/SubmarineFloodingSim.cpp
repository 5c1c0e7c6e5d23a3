/*
 * Advances water levels first, then everything that depends on them. A step lets water in, evens
 * out neighbours, pumps, and only then takes the average that drives depth, oxygen and hull wear.
 * The caller names the breached compartment on every step, since triggering a breach stores no
 * lasting leak.
 */
#include "ZentrelNextKit/TactileCoopPhysicsKit/SubmarineFloodingSim.h"

#include <algorithm>

namespace zentrel {

SubmarineFloodingSim::SubmarineFloodingSim(float depthMeters)
    : depthMeters(depthMeters), compartmentFlood01(4, 0.0f), bulkheadsSealed(4, false) {}

float SubmarineFloodingSim::averageFlood01() const {
    if (compartmentFlood01.empty()) return 0;
    float sum = 0;
    for (float f : compartmentFlood01) sum += f;
    return sum / static_cast<float>(compartmentFlood01.size());
}

void SubmarineFloodingSim::triggerHullBreach(int compartment) {
    if (!inRange(compartment)) return;
    const auto i = static_cast<std::size_t>(compartment);
    bulkheadsSealed[i] = false;
    // Raises a drier compartment to 0.22 but never lowers a wetter one.
    compartmentFlood01[i] = std::max(0.22f, compartmentFlood01[i]);
}

void SubmarineFloodingSim::sealBulkhead(int compartment) {
    if (!inRange(compartment)) return;
    bulkheadsSealed[static_cast<std::size_t>(compartment)] = true;
}

void SubmarineFloodingSim::blowEmergencyBallast() {
    depthMeters = std::max(depthMeters - 48.0f, 40.0f);
}

void SubmarineFloodingSim::step(std::optional<int> breachedCompartment, bool pumpActive, float dt) {
    const float h = dt >= 0.001f ? std::min(dt, 0.05f) : 0.001f;
    const float startDepth = depthMeters;
    auto& flood = compartmentFlood01;

    // Inflow grows with the depth at the start of the step: at 120 m it is 0.096 per second. A
    // sealed bulkhead stops it entirely.
    if (breachedCompartment && inRange(*breachedCompartment)) {
        const auto b = static_cast<std::size_t>(*breachedCompartment);
        if (!bulkheadsSealed[b])
            flood[b] = std::min(flood[b] + 0.048f * h * (startDepth / 120.0f + 1.0f), 1.0f);
    }
    for (std::size_t i = 0; i + 1 < flood.size(); ++i) {
        // One seal on either side blocks the exchange.
        if (bulkheadsSealed[i] || bulkheadsSealed[i + 1]) continue;
        // What one side loses the other gains, so the total is kept. Levels 0.8 and 0.4 with h =
        // 0.05 move 0.005. The sweep updates in place, so water can pass through several
        // compartments in one step.
        const float exchange = (flood[i] - flood[i + 1]) * h * 0.25f;
        flood[i] = std::clamp(flood[i] - exchange, 0.0f, 1.0f);
        flood[i + 1] = std::clamp(flood[i + 1] + exchange, 0.0f, 1.0f);
    }
    if (pumpActive) {
        for (float& f : flood) f = std::max(f - 0.055f * h, 0.0f);
    }
    const float average = averageFlood01();
    // A fully flooded boat sinks 4.2 m/s; with the pump on, depth holds at an average flood of
    // about 0.26.
    depthMeters = std::max(startDepth + (4.2f * average - (pumpActive ? 1.1f : 0.0f)) * h, 25.0f);
    oxygenSecondsRemaining = std::max(oxygenSecondsRemaining - (1.4f * average + 1.0f) * h, 0.0f);
    if (depthMeters > crushDepthMeters) {
        // Uses the depth just computed: 100 m beyond the crush depth costs 0.08 of integrity per
        // second.
        hullIntegrity01 = std::max(hullIntegrity01 - h * (depthMeters - crushDepthMeters) * 0.0008f, 0.0f);
    }
}

}  // namespace zentrel
