#pragma once
// A submarine's compartments flooding through a breach, spreading through open bulkheads and
// pumped out, with the depth, oxygen and hull integrity that follow.

#include <optional>
#include <vector>

namespace zentrel {

struct SubmarineFloodingSim {
    float depthMeters = 0;
    std::vector<float> compartmentFlood01;  // 0 dry, 1 full
    std::vector<bool> bulkheadsSealed;      // as long as compartmentFlood01
    float oxygenSecondsRemaining = 420;
    float hullIntegrity01 = 1;
    float crushDepthMeters = 380;

    // Four dry, unsealed compartments.
    explicit SubmarineFloodingSim(float depthMeters);

    float averageFlood01() const;
    float pressureAtmospheres() const { return depthMeters / 10.0f + 1.0f; }
    // Indices outside the compartments are ignored.
    void triggerHullBreach(int compartment);
    void sealBulkhead(int compartment);
    void blowEmergencyBallast();
    // dt clamped to 0.001–0.05.
    void step(std::optional<int> breachedCompartment, bool pumpActive, float dt);

    friend bool operator==(const SubmarineFloodingSim&, const SubmarineFloodingSim&) = default;

  private:
    [[nodiscard]] bool inRange(int compartment) const {
        return compartment >= 0 && static_cast<std::size_t>(compartment) < compartmentFlood01.size();
    }
};

}  // namespace zentrel
