#pragma once
// The root screen's 3D view of the garage. Its coordinator builds the scene once and, every frame,
// steps the store and copies its state onto the nodes that move (hinges, overhead door, car yaw,
// door-zone colour, cable links).
//
// Threads: the renderer calls the view's frame callback on its rendering thread; that callback
// only posts a task to the main queue. Everything else here is main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Core/MainQueue.h"
#include "Platform/Scene/Scene.h"
#include "Vantor3D/VantorSceneView/VantorResources.h"
#include "Vantor3D/VantorStore/VantorStore.h"

namespace vantor {

// Where the overhead door stands at `openPercent` (0 closed upright, 100 flat under the ceiling).
struct GarageDoorPose {
    platform::Float3 position;
    platform::Float3 eulerAngles;
};
GarageDoorPose garageDoorPose(int openPercent);

class Coordinator : public std::enable_shared_from_this<Coordinator> {
  public:
    // `queue` receives the frame tasks; `resources` holds the fab models. Both must outlive the
    // coordinator.
    explicit Coordinator(VantorStore& store, platform::MainQueue& queue = platform::MainQueue::main(),
                         const platform::ResourceBundle& resources = vantorResources());

    // Builds the whole garage into `scene` (camera, lights, floor, walls, markings, fab models,
    // door and liftgate panels, door zone, overhead door, cable links), makes the camera the view's
    // point of view, then syncs once. Call once.
    void buildScene(const std::shared_ptr<platform::Scene>& scene, platform::SceneView& view);

    // Copies the store's state onto the kept nodes. Main thread.
    void syncVisuals();
    // How many syncs have begun: tells a store notification that came before the last sync from one
    // that came after it.
    std::uint64_t syncCount() const { return syncCount_; }

    // The renderer's per-frame callback, on the rendering thread: posts one main-queue task that
    // steps the store with the clamped time since the previous frame and syncs. A coordinator
    // gone by the time the task runs makes it do nothing.
    static void rendererUpdateAtTime(const std::weak_ptr<Coordinator>& coordinator,
                                     platform::MainQueue& queue, double timeSec);

    // The main-queue half of a frame.
    void stepFrame(double timeSec);

    // Eases each wall toward see-through while `eye` stands behind it (outside the room), and back
    // to solid once it does not, so the bay never hides behind a blank wall. Call once a frame.
    void fadeWallsFacing(platform::Float3 eye);

    VantorStore& store;
    std::weak_ptr<platform::Scene> scene;
    platform::NodePtr carDoorPivot = platform::Node::make();
    platform::NodePtr liftgatePivot = platform::Node::make();
    platform::NodePtr garageDoorNode = platform::Node::make();
    platform::NodePtr evCableRoot = platform::Node::make();
    std::vector<platform::NodePtr> cableLinks;
    platform::NodePtr suvRoot = platform::Node::make();
    std::shared_ptr<platform::Material> doorZoneMat = platform::Material::make();
    double lastTime = 0;  // renderer time of the previous frame; 0 before the first

    struct FadingWall {
        std::shared_ptr<platform::Material> material;
        platform::Float3 outerFace;  // a point on the wall's outer face
        platform::Float3 inward;     // its normal, pointing into the room
        float opacity = 1;
    };
    std::vector<FadingWall> walls;  // back and left

  private:
    platform::MainQueue& queue_;
    const platform::ResourceBundle& resources_;
    std::uint64_t syncCount_ = 0;
};

class VantorSceneView {
  public:
    explicit VantorSceneView(VantorStore& store, platform::MainQueue& queue = platform::MainQueue::main(),
                             const platform::ResourceBundle& resources = vantorResources());

    // View creation: configures `view` (background, camera control, 4× multisampling, 60 fps,
    // continuous rendering), gives it a new scene, builds the garage and installs the frame callback.
    void makeSceneView(platform::SceneView& view);
    // View update, whenever the view's inputs change.
    void updateSceneView();
    // Once a frame, with where the frame is drawn from (see Coordinator::fadeWallsFacing).
    void fadeWallsFacing(platform::Float3 eye);

    const std::shared_ptr<Coordinator>& coordinator() const { return coordinator_; }

  private:
    std::shared_ptr<Coordinator> coordinator_;
    platform::MainQueue& queue_;
};

}  // namespace vantor
