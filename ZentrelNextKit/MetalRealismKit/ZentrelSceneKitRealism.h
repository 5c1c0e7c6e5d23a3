#pragma once
// Helpers that dress a scene graph with the kit's procedural realism: a physically based material
// from a baked weathering preset, an ambient bounce light coloured by the radiance network, and a
// surface shader fragment adding world-space cavity darkening and roughness breakup. Main thread.

#include <memory>
#include <string>

#include "Platform/Scene/Scene.h"
#include "ZentrelNextKit/MetalRealismKit/ProceduralWeatheringBaker.h"

namespace zentrel {

namespace ZentrelSceneKitRealism {

// The node attachNeuralRadianceBounceLight keeps at most one of under the root.
inline constexpr const char* bounceLightNodeName = "ztNeuralBounceGI";

// Baked with seed 4301: diffuse, normal (intensity 0.85) and roughness images, and the preset's
// metalness number. Texture placement is the caller's.
std::shared_ptr<platform::Material> makeWeatheredMaterial(WeatheringMaterialPreset preset,
                                                          std::int64_t dimension);

// Replaces any earlier "ztNeuralBounceGI" node with an ambient light of `intensity` whose colour
// is the radiance network's bounce fill at (0, 1.4, 0).
void attachNeuralRadianceBounceLight(platform::Scene& scene, platform::Float3 warmEmitter,
                                     platform::Float3 warmColor, platform::Float3 coolSkyColor,
                                     double intensity);

// applyTriplanarMicroDetail on every physically based material of `root` and its descendants.
void enhanceHierarchy(platform::Node& root, WeatheringMaterialPreset preset, float strength);

// Adds the micro-detail fragment at the surface entry point, unless one is there already.
// `strength` is clamped to [0.05, 0.45].
void applyTriplanarMicroDetail(platform::Material& material, WeatheringMaterialPreset preset, float strength);

// The fragment applyTriplanarMicroDetail inserts.
std::string microDetailShaderText(WeatheringMaterialPreset preset, float strength);

}  // namespace ZentrelSceneKitRealism

}  // namespace zentrel
