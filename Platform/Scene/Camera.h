#pragma once
// A camera attaches to a node and looks down the node's −z; it is shared by reference like SceneKit's.

#include <memory>

namespace platform {

// Main thread only.
struct Camera {
    static std::shared_ptr<Camera> make() { return std::make_shared<Camera>(); }

    float fieldOfViewDeg = 60;  // vertical
    float zNear = 1;
    float zFar = 100;
    bool wantsHDR = false;
    float screenSpaceAmbientOcclusionIntensity = 0;
};

}  // namespace platform
