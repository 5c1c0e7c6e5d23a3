#include "Vantor3D/VantorApp/Commands/HeadlessRealism.h"

namespace vantor {

namespace {

constexpr float kBurstAfterSec = 1.0f;
constexpr std::int64_t kShards = 24;

}  // namespace

void HeadlessRealism::setUp(VantorStore& store, platform::Scene& scene, platform::Node* cameraNode) {
    if (sky_) {
        // The sun reaches into the bay through the overhead door.
        if (!store.garageDoorOpen()) store.toggleGarageDoor();
        const platform::NodePtr sun = scene.rootNode()->childNode("keyLight");
        platform::Camera* camera = cameraNode ? cameraNode->camera.get() : nullptr;
        if (sun) zentrel::ZentrelFilmicSkyLighting::apply(*sky_, scene, *sun, camera);
    }
    if (fracture_) scene.rootNode()->addChild(fractureController_.rootNode());
}

void HeadlessRealism::frame(platform::Scene& scene, float simTimeSec, float dtSec) {
    if (!fracture_) return;
    if (!burst_ && simTimeSec >= kBurstAfterSec) {
        burst_ = true;
        const platform::NodePtr bench = scene.rootNode()->childNode("workbench");
        const platform::Float3 at = bench ? bench->worldPosition() + platform::Float3{0, 1.1f, 0}
                                          : platform::Float3{-2.6f, 1.1f, -3.2f};
        fractureController_.burstFracture(at, zentrel::WeatheringMaterialPreset::pouredConcrete, kShards,
                                          0.0f);
    }
    fractureController_.step(dtSec);
}

}  // namespace vantor
