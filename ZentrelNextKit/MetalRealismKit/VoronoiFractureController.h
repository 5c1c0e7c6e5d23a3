#pragma once
// A cheap shatter effect: a burst spawns a ring of small chamfered boxes in a weathered material
// under one root node, throws them outwards and upwards, and each step lets them fall, bounce on a
// floor plane with damping, spin, and freeze three seconds after they were thrown. The caller adds
// `rootNode()` to a scene once and clears every shard with one call.
// Main thread (or whichever thread owns the scene graph); not thread-safe.

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Scene/Scene.h"
#include "ZentrelNextKit/MetalRealismKit/ProceduralWeatheringBaker.h"

namespace zentrel {

class VoronoiFractureController {
  public:
    struct Shard {
        platform::NodePtr node;
        platform::Float3 vel;     // units per second
        platform::Float3 angVel;  // Euler-angle rates, radians per second
        float floorY = 0;
        float age = 0;  // seconds
    };

    VoronoiFractureController();

    // Named "ztVoronoiFractureRoot".
    const platform::NodePtr& rootNode() const { return rootNode_; }
    const std::vector<Shard>& shards() const { return shards_; }
    std::vector<Shard>& shards() { return shards_; }
    // Every shard record, frozen ones too.
    std::int64_t activeShardCount() const { return static_cast<std::int64_t>(shards_.size()); }

    // `chunkCount` shards (≥ 0; 0 adds nothing) on a 0.35 ring around `center`, sharing one
    // material baked at 64 × 64. Adds to the shards of earlier bursts.
    void burstFracture(platform::Float3 center, WeatheringMaterialPreset preset, std::int64_t chunkCount,
                       float floorY);

    // Advances every shard by `dt` seconds (usually 1/60).
    void step(float dt);

    // Removes every shard node from the root and forgets them.
    void clear();

  private:
    platform::NodePtr rootNode_;
    std::vector<Shard> shards_;
};

}  // namespace zentrel
