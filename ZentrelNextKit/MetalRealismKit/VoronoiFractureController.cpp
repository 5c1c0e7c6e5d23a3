/*
 * Creates box shards around a point and moves them with a simple explicit integration, without a
 * physics engine. A burst adds a node under the root and a matching record for each shard;
 * stepping reads the position from the node, updates the velocity in the record and writes the
 * pose back. Clearing empties both sides together, so nodes and records stay paired.
 */
#include "ZentrelNextKit/MetalRealismKit/VoronoiFractureController.h"

#include <cassert>
#include <cmath>

#include "ZentrelNextKit/MetalRealismKit/ZentrelSceneKitRealism.h"

namespace zentrel {

using platform::Float3;

namespace {

constexpr float kGravity = 9.81f;
constexpr float kFreezeAgeSeconds = 3;

}  // namespace

VoronoiFractureController::VoronoiFractureController() : rootNode_(platform::Node::make()) {
    rootNode_->name = "ztVoronoiFractureRoot";
}

void VoronoiFractureController::burstFracture(Float3 c, WeatheringMaterialPreset preset, std::int64_t n,
                                              float floorY) {
    assert(n >= 0 && "a burst has a non-negative shard count");
    if (n <= 0) return;
    const auto material = ZentrelSceneKitRealism::makeWeatheredMaterial(preset, 64);
    for (std::int64_t i = 0; i < n; ++i) {
        // The angle sets both the offset and the horizontal velocity, so shards fly straight out
        // from the centre. With n = 4, shard 1 gets about π/2: offset (0, 0.35) and velocity (0,
        // 1.9) in x and z.
        const float theta = static_cast<float>(i) / static_cast<float>(n) * 3.1415925f * 2;
        const auto k = static_cast<float>(i % 3);
        // The shifted remainders give three box shapes in turn: shard 0 is 0.16 × 0.16 × 0.22 and
        // shard 1 is 0.22 × 0.21 × 0.14.
        auto geometry = platform::Geometry::makeBox(0.16f + 0.06f * static_cast<float>(i % 3),
                                                    0.11f + 0.05f * static_cast<float>((i + 1) % 3),
                                                    0.14f + 0.04f * static_cast<float>((i + 2) % 3), 0.02f);
        geometry->materials = {material};
        auto node = platform::Node::make(std::move(geometry));
        node->setPosition({c.x + 0.35f * std::cos(theta), c.y + 0.18f * k, c.z + 0.35f * std::sin(theta)});
        const auto fi = static_cast<float>(i);
        node->setEulerAngles({0.5f * fi, 0.8f * fi, 0.3f});
        // Attached before the record is stored, because push_back moves the pointer out of `node`.
        rootNode_->addChild(node);
        shards_.push_back(Shard{std::move(node),
                                {1.9f * std::cos(theta), 1.8f + 0.5f * k, 1.9f * std::sin(theta)},
                                {3.2f, -2.7f, 2.1f},
                                floorY,
                                0});
    }
}

void VoronoiFractureController::step(float dt) {
    for (Shard& shard : shards_) {
        shard.age += dt;
        // A frozen shard keeps its last pose, even in mid-air, and stays in the scene until
        // clear().
        if (shard.age > kFreezeAgeSeconds) continue;
        const Float3 p = shard.node->position();
        // A shard resting on the floor neither moves nor spins.
        if (!(p.y > shard.floorY || shard.vel.y > 0)) continue;
        // Velocity is updated before position, so gravity already acts on this step's move.
        shard.vel.y -= kGravity * dt;
        Float3 q = p + shard.vel * dt;
        if (q.y <= shard.floorY) {
            // A landing at -4 rebounds at +1, while horizontal speed drops by 45%. The height is
            // then set to the floor so the shard does not sink.
            shard.vel.y = -0.25f * shard.vel.y;
            shard.vel.x *= 0.55f;
            shard.vel.z *= 0.55f;
            q.y = shard.floorY;
        }
        shard.node->setPosition(q);
        shard.node->setEulerAngles(shard.node->eulerAngles() + shard.angVel * dt);
    }
}

void VoronoiFractureController::clear() {
    // Iterates over a copy, since each removal changes the root's own child list.
    for (const auto& child : std::vector<platform::NodePtr>(rootNode_->children())) child->removeFromParent();
    shards_.clear();
}

}  // namespace zentrel
