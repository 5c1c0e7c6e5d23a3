#pragma once
// A scene: the root of a node tree and its background. The view settings live beside it so the
// application can configure what a renderer shows without knowing the renderer.

#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Scene/Color.h"
#include "Platform/Scene/Node.h"

namespace platform {

// Main thread only.
class Scene {
  public:
    static std::shared_ptr<Scene> make() { return std::make_shared<Scene>(); }

    const NodePtr& rootNode() const { return root_; }
    Color background{0, 0, 0, 1};

  private:
    NodePtr root_ = Node::make();
};

// What the application asks of the view that draws a scene. A renderer reads these fields and, once
// per frame on its rendering thread, calls `updateAtTime` with its clock in seconds.
struct SceneView {
    std::shared_ptr<Scene> scene;
    Color background{0, 0, 0, 1};
    bool allowsCameraControl = false;      // orbit, pan and zoom with the mouse
    std::int32_t antialiasingSamples = 1;  // 4 for 4× multisampling
    std::int32_t preferredFramesPerSecond = 60;
    bool rendersContinuously = false;
    bool playing = false;
    // The camera node drawn from; empty: the renderer's default viewpoint.
    std::weak_ptr<Node> pointOfView;

    // Called on the rendering thread; must only hand work to the main queue.
    std::function<void(double timeSec)> updateAtTime;
};

}  // namespace platform
