#pragma once
// The kit's realism passes shown in the headless garage, for --headless --sky PHASE, --fracture and
// --temporal: a sky phase lights the scene through the open overhead door; shards burst at the
// workbench after one second and fall, bounce and settle on the floor; the temporal accumulation
// pass blends every drawn frame with its reprojected history (world positions come from the
// frame's depth), and its output is the frame the command writes. Main thread, with the headless
// GL context current.

#include <memory>
#include <optional>

#include "Platform/Render/OffscreenTarget.h"
#include "Platform/Render/SceneViewRenderer.h"
#include "Platform/Scene/Scene.h"
#include "Vantor3D/VantorStore/VantorStore.h"
#include "ZentrelNextKit/MetalRealismKit/TemporalReSTIRAccumulator.h"
#include "ZentrelNextKit/MetalRealismKit/VoronoiFractureController.h"
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelFilmicSkyLighting.h"

namespace vantor {

class HeadlessRealism {
  public:
    HeadlessRealism(std::optional<zentrel::ZentrelSkyPhase> sky, bool fracture, bool temporal)
        : sky_(sky), fracture_(fracture), temporal_(temporal) {}

    // Once the garage is built: opens the overhead door and lights the scene with the phase.
    void setUp(VantorStore& store, platform::Scene& scene, platform::Node* cameraNode);
    // Each frame, with the store's simulated time and the frame's step.
    void frame(platform::Scene& scene, float simTimeSec, float dtSec);

    // Once the GL context is current: the GPU device and the accumulation pass, for --temporal.
    [[nodiscard]] platform::Expected<void> startTemporal();
    // After each drawn frame: accumulates it with the history.
    void accumulate(platform::SceneViewRenderer& renderer, const platform::OffscreenTarget& target);
    // The last accumulated frame, rows from top to bottom; none without --temporal.
    const std::optional<platform::RgbaImage>& temporalOutput() const { return temporalOutput_; }

    std::int64_t shardCount() const { return fracture_ ? fractureController_.activeShardCount() : 0; }

  private:
    std::optional<zentrel::ZentrelSkyPhase> sky_;
    bool fracture_ = false;
    bool temporal_ = false;
    bool burst_ = false;
    std::unique_ptr<zentrel::TemporalReSTIRAccumulator> accumulator_;
    std::shared_ptr<platform::gpu::Device> device_;
    std::optional<platform::RgbaImage> temporalOutput_;
    zentrel::VoronoiFractureController fractureController_;
};

}  // namespace vantor
