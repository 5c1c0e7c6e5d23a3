#pragma once
// Orbit, pan and zoom of a camera around a pivot point, fed with pointer deltas in pixels and wheel
// steps by whoever owns the input (the window). Knows nothing of the input device; main thread.

#include "Platform/Core/SimdMath.h"

namespace platform {

class OrbitCameraController {
  public:
    // A camera at `eye` looking at `pivot` (up is +y).
    OrbitCameraController(Float3 eye, Float3 pivot);

    // Left drag: turns around the pivot; dx > 0 swings the camera to the right, dy > 0 raises it.
    void orbit(float dxPixels, float dyPixels);
    // Right or middle drag in window pixels (y down): moves camera and pivot across the view so the
    // point under the pointer stays under it.
    void pan(float dxPixels, float dyPixels, float viewportHeightPixels, float fieldOfViewDeg);
    // Wheel: positive steps move closer (each step about 10 %), never through the pivot.
    void zoom(float steps);

    Float3 eye() const;
    Float3 pivot() const { return pivot_; }
    // Camera-to-world transform looking from eye() at pivot(): what a camera node's world should be.
    Float4x4 cameraTransform() const;

    static constexpr float kRadiansPerPixel = 0.006f;
    static constexpr float kMinDistance = 0.25f;
    static constexpr float kMaxDistance = 150.0f;

  private:
    Float3 pivot_;
    float distance_ = 1;
    float yawRad_ = 0;    // around +y, 0 looks down -z
    float pitchRad_ = 0;  // positive looks down from above
};

}  // namespace platform
