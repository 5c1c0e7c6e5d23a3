#pragma once
// The kit's realism passes shown in the headless garage, for --headless --sky PHASE and
// --fracture: a sky phase lights the scene through the open overhead door, and shards burst at the
// workbench after one second and fall, bounce and settle on the floor. Main thread.

#include <memory>
#include <optional>

#include "Platform/Scene/Scene.h"
#include "Vantor3D/VantorStore/VantorStore.h"
#include "ZentrelNextKit/MetalRealismKit/VoronoiFractureController.h"
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelFilmicSkyLighting.h"

namespace vantor {

class HeadlessRealism {
  public:
    HeadlessRealism(std::optional<zentrel::ZentrelSkyPhase> sky, bool fracture)
        : sky_(sky), fracture_(fracture) {}

    // Once the garage is built: opens the overhead door and lights the scene with the phase.
    void setUp(VantorStore& store, platform::Scene& scene, platform::Node* cameraNode);
    // Each frame, with the store's simulated time and the frame's step.
    void frame(platform::Scene& scene, float simTimeSec, float dtSec);

    std::int64_t shardCount() const { return fracture_ ? fractureController_.activeShardCount() : 0; }

  private:
    std::optional<zentrel::ZentrelSkyPhase> sky_;
    bool fracture_ = false;
    bool burst_ = false;
    zentrel::VoronoiFractureController fractureController_;
};

}  // namespace vantor
