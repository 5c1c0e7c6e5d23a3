#pragma once
// Orbit, pan and zoom of a camera around a pivot point, fed with pointer deltas in pixels and wheel
// steps by whoever owns the input (the window). Knows nothing of the input device; main thread.

#include <limits>

#include "Platform/Core/SimdMath.h"

namespace platform {

// Where the camera may go, so a drag cannot take it under the floor or out of the useful range.
// The defaults leave it free (short of the poles).
struct OrbitCameraLimits {
    float minDistance = 0.25f;  // metres from the pivot
    float maxDistance = 150.0f;
    float minPitchRad = -1.55f;  // negative looks up from below
    float maxPitchRad = 1.55f;
    float minEyeY = -std::numeric_limits<float>::infinity();  // the eye stays at or above this height
    Float3 pivotMin{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()};
    Float3 pivotMax{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::infinity()};

    bool operator==(const OrbitCameraLimits&) const = default;
};

class OrbitCameraController {
  public:
    // A camera at `eye` looking at `pivot` (up is +y).
    OrbitCameraController(Float3 eye, Float3 pivot);

    // From now on every move stays within `limits`; the camera is brought inside them at once.
    void setLimits(const OrbitCameraLimits& limits);
    const OrbitCameraLimits& limits() const { return limits_; }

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
    // Clamps pivot, distance and pitch into the limits, the pitch last so the eye stays above
    // minEyeY at the clamped distance.
    void clampToLimits();

    OrbitCameraLimits limits_;
    Float3 pivot_;
    float distance_ = 1;
    float yawRad_ = 0;    // around +y, 0 looks down -z
    float pitchRad_ = 0;  // positive looks down from above
};

}  // namespace platform
