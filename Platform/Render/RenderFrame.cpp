/*
 * Flattens a scene's node tree into the lists of items and lights for one frame, and picks its
 * camera. A depth-first walk carries each parent's world transform down and remembers the first
 * camera it meets. The camera is chosen after the walk, because the fallbacks need that node or
 * the bounds of the collected items.
 */
#include "Platform/Render/RenderFrame.h"

#include <algorithm>
#include <cmath>

#include "Platform/Render/RenderMath.h"

namespace platform {
namespace {

Float3 column(const Float4x4& m, int c) {
    const Float4& v = m.columns[static_cast<std::size_t>(c)];
    return {v.x, v.y, v.z};
}

struct Collector {
    RenderFrame& frame;
    const Node* firstCamera = nullptr;
    Float4x4 firstCameraWorld;

    void visit(const Node& node, const Float4x4& parentWorld) {
        // A hidden node takes its whole subtree with it, lights and cameras included.
        if (node.hidden) return;
        const Float4x4 world = parentWorld * node.transform();
        if (node.geometry) {
            RenderItem item;
            item.geometry = node.geometry;
            // A raw pointer, possibly null, that does not keep the material alive.
            item.material = node.geometry->firstMaterial().get();
            item.world = world;
            item.castsShadow = node.castsShadow;
            // See-through surfaces let the light through rather than darkening what is under them.
            if (item.material) {
                const Color* c = item.material->diffuse.color();
                // Without a plain diffuse colour the pointer is null and the node's own setting
                // stands.
                if (c && c->a < 0.999f) item.castsShadow = false;
            }
            frame.items.push_back(std::move(item));
        }
        if (node.light) {
            const Light& l = *node.light;
            RenderLight out;
            out.type = l.type;
            out.color = l.color;
            out.intensity = l.intensity;
            out.position = column(world, 3);
            // A light shines along its node's local -z; normalizing removes the node's scale.
            out.direction = normalize(-column(world, 2));
            out.attenuationStart = l.attenuationStart;
            out.attenuationEnd = l.attenuationEnd;
            out.castsShadow = l.castsShadow;
            // One size serves both sides: 1024 by 2048 gives 2048.
            out.shadowMapSize = std::max(l.shadowMapWidth, l.shadowMapHeight);
            out.shadowRadius = l.shadowRadius;
            out.shadowSampleCount = l.shadowSampleCount;
            frame.lights.push_back(out);
        }
        // Parents are visited before their children, so a camera on a parent wins over one below
        // it.
        if (node.camera && !firstCamera) {
            firstCamera = &node;
            firstCameraWorld = world;
        }
        for (const NodePtr& child : node.children()) visit(*child, world);
    }
};

RenderCamera cameraOf(const Camera& camera, const Float4x4& world) {
    RenderCamera out;
    // Drop the node's scale: the view matrix must stay a rigid motion.
    out.world = world;
    // Only the three axes are normalized; column 3, the position, is kept as it is.
    for (int c = 0; c < 3; ++c) {
        const Float3 axis = normalize(column(world, c));
        out.world.columns[static_cast<std::size_t>(c)] = {axis.x, axis.y, axis.z, 0};
    }
    out.fieldOfViewDeg = camera.fieldOfViewDeg;
    // A near plane of zero would break the perspective depth mapping, and far must lie beyond
    // near: 0 and 0 become 0.001 and 0.002.
    out.zNear = std::max(camera.zNear, 0.001f);
    out.zFar = std::max(camera.zFar, out.zNear * 2);
    return out;
}

}  // namespace

void collectRenderFrame(const Scene& scene, const Node* pointOfView, RenderFrame& frame) {
    // Clearing keeps the vectors' capacity, so a frame object used again need not reallocate.
    frame.items.clear();
    frame.lights.clear();
    frame.background = scene.background;
    Collector collector{frame};
    if (scene.rootNode()) collector.visit(*scene.rootNode(), Float4x4{});

    // This camera's transform comes from the node itself, so it works even if the walk skipped the
    // node as hidden. A node without a camera falls through to the next choice.
    if (pointOfView && pointOfView->camera) {
        frame.camera = cameraOf(*pointOfView->camera, pointOfView->worldTransform());
    } else if (collector.firstCamera) {
        frame.camera = cameraOf(*collector.firstCamera->camera, collector.firstCameraWorld);
    } else {
        // No camera: look at the middle of everything from the front and a little above.
        Float3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (const RenderItem& item : frame.items) {
            Float3 a, b;
            item.geometry->bounds(a, b);
            // The bits of i choose the low or high side per axis: i = 5 is (b.x, a.y, b.z). All
            // eight corners are needed, because under a rotation any of them may become the
            // extreme one.
            for (int i = 0; i < 8; ++i) {
                const Float3 p =
                    transformPoint(item.world, {i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z});
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
        }
        // With no items lo and hi still hold their starting values, so a unit radius around the
        // default centre is used instead.
        const bool empty = frame.items.empty();
        const Float3 centre = empty ? Float3{} : (lo + hi) * 0.5f;
        // Half the box diagonal, with a floor so that a single point still gets a viewing
        // distance. A 2x2x2 box gives about 1.73, which puts the eye about 4.5 away.
        const float radius = empty ? 1.0f : std::max(length(hi - lo) / 2, 0.1f);
        const Float3 eye = centre + normalize(Float3{0, 0.35f, 1}) * (radius * 2.6f);
        frame.camera.world = inverse(lookAt(eye, centre, {0, 1, 0})).value_or(Float4x4{});
        frame.camera.fieldOfViewDeg = 45;
        // The contents lie about 1.6 to 3.6 radii from the eye, inside the planes at 0.01 and 10
        // radii.
        frame.camera.zNear = std::max(radius * 0.01f, 0.01f);
        frame.camera.zFar = radius * 10;
    }
}

}  // namespace platform
