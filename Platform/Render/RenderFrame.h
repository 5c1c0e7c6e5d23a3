#pragma once
// What the renderer draws in one frame, flattened from a scene graph: world-space draw items that
// point at the scene's geometry and materials, lights in world space and a camera. The scene data
// must stay alive and unchanged while the frame is drawn; the renderer caches GPU buffers per
// geometry (and its version) and textures per image.

#include <memory>
#include <vector>

#include "Platform/Core/SimdMath.h"
#include "Platform/Scene/Geometry.h"
#include "Platform/Scene/Light.h"
#include "Platform/Scene/Material.h"
#include "Platform/Scene/Scene.h"

namespace platform {

// Whether `kept` still names the object `now` points at: the caches key GPU copies by address,
// and a freed object's address may come back for another.
template <class T>
bool sameOwner(const std::weak_ptr<const T>& kept, const std::shared_ptr<const T>& now) {
    return !kept.owner_before(now) && !now.owner_before(kept);
}

struct RenderItem {
    std::shared_ptr<const Geometry> geometry;
    const Material* material = nullptr;  // null: a plain white material
    Float4x4 world;
    bool castsShadow = true;
};

struct RenderLight {
    LightType type = LightType::omni;
    Color color = Color::white();
    float intensity = 1000;      // 1000 is a plain white light
    Float3 position;             // omni, world
    Float3 direction{0, 0, -1};  // directional: where the light travels (the node's -z), world
    float attenuationStart = 0, attenuationEnd = 0;
    bool castsShadow = false;
    int shadowMapSize = 0;      // 0: 2048
    float shadowRadius = 3;     // blur radius in texels of a 1024 map (so it keeps its softness at any size)
    int shadowSampleCount = 0;  // 0: 4 taps; at most 16

    bool operator==(const RenderLight&) const = default;
};

struct RenderCamera {
    Float4x4 world;  // looks down its -z
    float fieldOfViewDeg = 60;
    float zNear = 0.1f, zFar = 100;

    bool operator==(const RenderCamera&) const = default;
};

struct RenderFrame {
    Color background{0, 0, 0, 1};
    RenderCamera camera;
    std::vector<RenderLight> lights;
    std::vector<RenderItem> items;
};

// Collects the visible nodes of `scene` below its root (hidden subtrees are skipped) into `frame`,
// reusing its vectors. The camera is `pointOfView` if it holds a camera, else the first camera in
// the tree, else a viewpoint that frames the scene's bounds.
void collectRenderFrame(const Scene& scene, const Node* pointOfView, RenderFrame& frame);

}  // namespace platform
