#pragma once
// Lights a scene for one of five times of day. Each phase is a fixed rig: a sun direction, colour
// and intensity, a zenith colour for the background, a bounce colour and an ambient intensity.
// `apply` sets the background, turns the given node into a shadow-casting directional sun on a
// 14-unit sphere aimed at the origin, and replaces the scene's "ztNeuralBounceGI" node with an
// ambient fill coloured by the radiance network. Main thread, while the scene is configured.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/Core/SimdMath.h"
#include "Platform/Scene/Light.h"
#include "Platform/Scene/Scene.h"

namespace zentrel {

// Stored as its display name, which is also its identity.
enum class ZentrelSkyPhase : std::uint8_t { dawn, noon, goldenDusk, twilight, stormNight };

inline constexpr std::array<ZentrelSkyPhase, 5> allSkyPhases{
    ZentrelSkyPhase::dawn, ZentrelSkyPhase::noon, ZentrelSkyPhase::goldenDusk, ZentrelSkyPhase::twilight,
    ZentrelSkyPhase::stormNight};

// "Quiet Dawn", "High Noon", "Golden Dusk", "Blue Twilight", "Storm Night".
std::string_view rawValue(ZentrelSkyPhase phase);
// The case's own name: "dawn", "goldenDusk".
std::string_view caseName(ZentrelSkyPhase phase);
std::optional<ZentrelSkyPhase> skyPhaseFromRaw(std::string_view raw);
// A case name or a display name.
std::optional<ZentrelSkyPhase> skyPhaseNamed(std::string_view name);

struct SkyDomeSHL2Rig {
    platform::Float3 sunDirection;  // unit length, towards the sun
    platform::Float3 sunColorRGB;
    float sunIntensity = 0;
    platform::Float3 skyZenithRGB;
    platform::Float3 skyBounceRGB;
    float ambientIntensity = 0;

    bool operator==(const SkyDomeSHL2Rig&) const = default;
};

namespace ZentrelFilmicSkyLighting {

inline constexpr const char* bounceNodeName = "ztNeuralBounceGI";

SkyDomeSHL2Rig evaluate(ZentrelSkyPhase phase);

// Keeps the sun node's light object if it has one (only its settings change). With a camera, its
// HDR is switched off and its screen-space ambient occlusion set to 0; without, no camera changes.
void apply(ZentrelSkyPhase phase, platform::Scene& scene, platform::Node& sunNode, platform::Camera* camera);

}  // namespace ZentrelFilmicSkyLighting

}  // namespace zentrel
