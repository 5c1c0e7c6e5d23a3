#pragma once
// A fragile cargo body that several players carry together by grab handles: rigid-body motion
// under gravity, a current and the handles' springs, floor contact, and impact damage.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "Platform/Core/SimdMath.h"

namespace zentrel {

enum class FragileCargoType { unstablePlasmaCore, abyssalRelicVault, blackBoxRecorder, marbleIslandSlab };

inline constexpr std::array<FragileCargoType, 4> allFragileCargoTypes{
    FragileCargoType::unstablePlasmaCore, FragileCargoType::abyssalRelicVault,
    FragileCargoType::blackBoxRecorder, FragileCargoType::marbleIslandSlab};

struct FragileCargoTraits {
    std::string_view rawValue;
    float massKg;
    int initialValueUSD;
    float fractureThreshold;
    platform::Float3 halfExtentsM;
    float rotationalInertia;  // 0.45 × mass
};

// Per-case constants; the raw value is also the case's identity and its JSON form.
const FragileCargoTraits& traits(FragileCargoType cargo);
[[nodiscard]] std::optional<FragileCargoType> fragileCargoTypeFromRaw(std::string_view raw);

struct CoopGrabHandle {
    std::uint8_t playerSlot = 0;
    platform::Float3 localAnchor;      // grab point in the cargo's own frame
    platform::Float3 handTargetWorld;  // where the player's hand is
    float gripStrengthN = 0;
    bool isGrabbing = false;

    friend bool operator==(const CoopGrabHandle&, const CoopGrabHandle&) = default;
};

struct CoopSharedCargoBody {
    FragileCargoType cargo = FragileCargoType::unstablePlasmaCore;
    platform::Float3 position;
    platform::Float3 velocity;
    float pitchRad = 0;
    float rollRad = 0;
    float yawRad = 0;
    platform::Float3 angularVel;  // x drives pitch, y yaw, z roll
    float integrity01 = 1;
    int currentValueUSD = 0;
    int crackCount = 0;
    bool isShattered = false;
    float gravityMPS2 = 9.81f;

    CoopSharedCargoBody(FragileCargoType cargo, platform::Float3 startPos, float gravityMPS2);

    // Translation × yaw × pitch × roll: a point is rolled, pitched, yawed, then moved.
    platform::Float4x4 worldTransform() const;
    // dt clamped to 0.002–0.033; currentForceXZ is an acceleration (x, z).
    void step(std::span<const CoopGrabHandle> handles, float floorY, platform::Float2 currentForceXZ,
              float dt);
    void applyImpactDamage(float impulseSpeed);

    friend bool operator==(const CoopSharedCargoBody&, const CoopSharedCargoBody&) = default;
};

}  // namespace zentrel
