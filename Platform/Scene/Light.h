#pragma once
// Lights attach to nodes; they are shared by reference like SceneKit's.

#include <cstdint>
#include <memory>

#include "Platform/Scene/Color.h"

namespace platform {

enum class LightType {
    directional,  // shines along the node's −z
    omni,         // a point light at the node's position
    ambient,      // lights everything evenly; position and shadows do not apply
};

enum class ShadowMode {
    forward,  // shadows are computed while shading each surface
    deferred,
};

// Main thread only.
struct Light {
    static std::shared_ptr<Light> make(LightType type) {
        auto l = std::make_shared<Light>();
        l->type = type;
        return l;
    }

    LightType type = LightType::omni;
    float intensity = 1000;  // SceneKit's scale: 1000 is the reference brightness
    Color color = Color::white();

    bool castsShadow = false;
    ShadowMode shadowMode = ShadowMode::forward;
    std::int32_t shadowMapWidth = 0;  // 0: the renderer picks
    std::int32_t shadowMapHeight = 0;
    float shadowRadius = 3;              // blur radius, in shadow-map texels
    std::int32_t shadowSampleCount = 0;  // 0: the renderer picks
    Color shadowColor{0, 0, 0, 0.5f};

    // Omni falloff: full brightness up to `attenuationStart`, none beyond `attenuationEnd` (0: no falloff).
    float attenuationStart = 0;
    float attenuationEnd = 0;
};

}  // namespace platform
