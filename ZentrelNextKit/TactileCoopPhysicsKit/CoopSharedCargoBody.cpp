/*
 * Moves a carried body one time step and wears it down when it hits the floor. A step sums the
 * current, gravity and the pull of the grabbing hands, turns them into linear and angular
 * velocity, then into a new pose. Floor contact comes last, because it corrects that pose and may
 * pass the impact on to the damage code. Masses, sizes and thresholds come from one constant
 * table.
 */
#include "ZentrelNextKit/TactileCoopPhysicsKit/CoopSharedCargoBody.h"

#include <algorithm>
#include <cmath>

namespace zentrel {

using platform::Float3;
using platform::Float4x4;

namespace {

constexpr std::array<FragileCargoTraits, 4> cargoTable{{
    {"Unstable Plasma Core", 185, 450000, 5.2f, {0.55f, 0.55f, 0.55f}, 0.45f * 185},
    {"Abyssal Relic Vault", 260, 280000, 4.2f, {0.75f, 0.5f, 0.55f}, 0.45f * 260},
    {"Deep-Sea Flight Recorder", 64, 175000, 9.5f, {0.42f, 0.36f, 0.42f}, 0.45f * 64},
    {"Carrara Marble Slab", 310, 18500, 4.8f, {1.1f, 0.08f, 0.65f}, 0.45f * 310},
}};

}  // namespace

const FragileCargoTraits& traits(FragileCargoType cargo) {
    // The enum value is the row index, so the table rows must stay in the order of the enum's
    // cases.
    return cargoTable[static_cast<std::size_t>(cargo)];
}

std::optional<FragileCargoType> fragileCargoTypeFromRaw(std::string_view raw) {
    for (FragileCargoType cargo : allFragileCargoTypes) {
        if (traits(cargo).rawValue == raw) return cargo;
    }
    return std::nullopt;
}

CoopSharedCargoBody::CoopSharedCargoBody(FragileCargoType cargo, Float3 startPos, float gravityMPS2)
    : cargo(cargo),
      position(startPos),
      currentValueUSD(traits(cargo).initialValueUSD),
      gravityMPS2(gravityMPS2) {}

Float4x4 CoopSharedCargoBody::worldTransform() const {
    return Float4x4::translation(position) * Float4x4::rotationY(yawRad) * Float4x4::rotationX(pitchRad) *
           Float4x4::rotationZ(rollRad);
}

void CoopSharedCargoBody::step(std::span<const CoopGrabHandle> handles, float floorY,
                               platform::Float2 currentForceXZ, float dt) {
    const float h = dt >= 0.002f ? std::min(dt, 0.033f) : 0.002f;
    const FragileCargoTraits& t = traits(cargo);
    const float m = t.massKg;
    const float inertia = t.rotationalInertia;

    Float3 force{currentForceXZ.x * m, -m * gravityMPS2, currentForceXZ.y * m};
    Float3 torque{};
    // Taken once before the loop: all handles pull on the same pose and velocity, whatever their
    // order.
    const Float4x4 world = worldTransform();
    bool grabbed = false;
    for (const CoopGrabHandle& handle : handles) {
        if (!handle.isGrabbing) continue;
        grabbed = true;
        const Float3 anchor = platform::transformPoint(world, handle.localAnchor);
        const Float3 lever = anchor - position;
        const Float3 anchorVelocity = velocity + platform::cross(angularVel, lever);
        const float k = handle.gripStrengthN;
        // Grip strength doubles as spring stiffness and sets the damping too. A resting anchor 1 m
        // from the hand is pulled with k newtons; from 1.45 m on, the cap below holds the pull at
        // 1.45k. With k = 0 the pull is zero and the scaling division is not reached.
        Float3 pull = k * (handle.handTargetWorld - anchor) - 0.14f * k * anchorVelocity;
        const float limit = 1.45f * k;
        const float magnitude = platform::length(pull);
        if (magnitude > limit) pull = pull * (limit / magnitude);
        force += pull;
        torque += platform::cross(lever, pull);
    }

    const float linear = grabbed ? 1.85f : 0.22f;
    const float angular = grabbed ? 3.1f : 0.38f;
    const float lf = std::max(1.0f - linear * h, 0.0f);
    const float af = std::max(1.0f - angular * h, 0.0f);
    // Velocity is updated before position, and the position then uses the new velocity; swapping
    // the two would weaken the stability of the handle springs.
    velocity = (velocity + force / m * h) * lf;
    angularVel = (angularVel + torque / inertia * h) * af;

    position += velocity * h;
    yawRad += angularVel.y * h;
    pitchRad = std::clamp(pitchRad + angularVel.x * h, -0.95f, 0.95f);
    rollRad = std::clamp(rollRad + angularVel.z * h, -0.95f, 0.95f);

    const float halfHeight = t.halfExtentsM.y;
    if (position.y < floorY + halfHeight) {
        // The falling speed must be read before the bounce below reverses it and keeps only 24 %.
        const float down = velocity.y <= 0 ? -velocity.y : 0.0f;
        const float spin = 0.65f * platform::length(angularVel);
        position.y = floorY + halfHeight;
        if (velocity.y < 0) velocity.y = -0.24f * velocity.y;
        const float friction = std::max(1.0f - 4.5f * h, 0.0f);
        velocity.x *= friction;
        velocity.z *= friction;
        const float impact = down + spin;
        // The gate keeps resting contact harmless: gravity of 9.81 adds about 0.16 m/s in a 1/60 s
        // step, while the lowest gate in the table is 0.45 × 4.2 = 1.89.
        if (impact > 0.45f * t.fractureThreshold) applyImpactDamage(impact);
    }
}

void CoopSharedCargoBody::applyImpactDamage(float impulseSpeed) {
    const FragileCargoTraits& t = traits(cargo);
    const float q = impulseSpeed / t.fractureThreshold;
    if (!(q >= 0)) return;  // negative or NaN
    // An impact equal to the threshold costs 0.26 of integrity, and the 0.65 cap applies from 2.5
    // times the threshold, so an intact body survives any single hit. Hits from step() cost at
    // least about 0.117; the 0.03 cut-off matters to direct callers.
    float damage = 0.26f * q;
    if (damage >= 0.65f) {
        damage = 0.65f;
    } else if (damage <= 0.03f) {
        return;
    }
    integrity01 = std::max(integrity01 - damage, 0.0f);
    crackCount += 1;
    currentValueUSD = static_cast<int>(integrity01 * static_cast<float>(t.initialValueUSD));
    if (integrity01 <= 0.05f) {
        isShattered = true;
        currentValueUSD = 0;
    }
}

}  // namespace zentrel
