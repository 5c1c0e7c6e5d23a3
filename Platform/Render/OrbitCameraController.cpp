/*
 * The camera is held as pivot, distance, yaw and pitch, and the eye and the transform are derived
 * from these on request. Each move rejects non-finite deltas, changes its part of that state and
 * ends in clampToLimits(), so limits set once hold for later moves too.
 */
#include "Platform/Render/OrbitCameraController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Platform/Render/RenderMath.h"

namespace platform {
namespace {
// Just short of straight up or down, where the up vector would flip.
constexpr float kMaxPitch = 1.55f;
}  // namespace

OrbitCameraController::OrbitCameraController(Float3 eye, Float3 pivot) : pivot_(pivot) {
    const Float3 offset = eye - pivot;
    // An eye placed on the pivot gets the minimum distance, and atan2(0, 0) gives zero angles, so
    // it ends up 0.25 along +z.
    distance_ = std::clamp(length(offset), kMinDistance, kMaxDistance);
    const float horizontal = std::sqrt(offset.x * offset.x + offset.z * offset.z);
    yawRad_ = std::atan2(offset.x, offset.z);
    pitchRad_ = std::clamp(std::atan2(offset.y, horizontal), -kMaxPitch, kMaxPitch);
}

Float3 OrbitCameraController::eye() const {
    const float c = std::cos(pitchRad_);
    return pivot_ + Float3{std::sin(yawRad_) * c, std::sin(pitchRad_), std::cos(yawRad_) * c} * distance_;
}

void OrbitCameraController::setLimits(const OrbitCameraLimits& limits) {
    limits_ = limits;
    clampToLimits();
}

void OrbitCameraController::clampToLimits() {
    const OrbitCameraLimits& l = limits_;
    // std::clamp is undefined when its low bound exceeds its high one; the inner max makes a
    // reversed range collapse to its minimum.
    pivot_ = {std::clamp(pivot_.x, l.pivotMin.x, std::max(l.pivotMin.x, l.pivotMax.x)),
              std::clamp(pivot_.y, l.pivotMin.y, std::max(l.pivotMin.y, l.pivotMax.y)),
              std::clamp(pivot_.z, l.pivotMin.z, std::max(l.pivotMin.z, l.pivotMax.z))};
    const float minDistance = std::max(l.minDistance, kMinDistance);
    distance_ =
        std::clamp(distance_, minDistance, std::max(minDistance, std::min(l.maxDistance, kMaxDistance)));
    float lowest = std::max(l.minPitchRad, -kMaxPitch);
    const float highest = std::max(lowest, std::min(l.maxPitchRad, kMaxPitch));
    if (std::isfinite(l.minEyeY)) {
        // eye.y = pivot.y + sin(pitch) * distance must not drop below minEyeY.
        const float s = (l.minEyeY - pivot_.y) / distance_;
        // With the pivot at height 1, distance 4 and minEyeY 0, s is -0.25 and the lowest pitch
        // about -0.253 rad. At s <= -1 the eye cannot get that low; at s >= 1 asin has no usable
        // answer, so the highest pitch is taken.
        if (s > -1) lowest = std::max(lowest, s >= 1 ? highest : std::asin(s));
    }
    // If minEyeY asks for more than the highest pitch, the highest pitch wins.
    pitchRad_ = std::clamp(pitchRad_, std::min(lowest, highest), highest);
}

void OrbitCameraController::orbit(float dxPixels, float dyPixels) {
    if (!std::isfinite(dxPixels) || !std::isfinite(dyPixels)) return;
    // Wrapping to within half a turn either way keeps the float precise after many turns.
    yawRad_ = std::remainder(yawRad_ + dxPixels * kRadiansPerPixel, 2 * std::numbers::pi_v<float>);
    pitchRad_ = std::clamp(pitchRad_ + dyPixels * kRadiansPerPixel, -kMaxPitch, kMaxPitch);
    clampToLimits();
}

void OrbitCameraController::pan(float dxPixels, float dyPixels, float viewportHeightPixels,
                                float fieldOfViewDeg) {
    if (!std::isfinite(dxPixels) || !std::isfinite(dyPixels) || !(viewportHeightPixels > 0)) return;
    // One pixel at the pivot's depth spans this many metres.
    const float fov = std::clamp(fieldOfViewDeg, 1.0f, 170.0f) * std::numbers::pi_v<float> / 180.0f;
    // The view is 2 * distance * tan(fov / 2) high at the pivot: distance 10, 90 degrees and 1000
    // pixels give 0.02 per pixel.
    const float metresPerPixel = 2 * distance_ * std::tan(fov / 2) / viewportHeightPixels;
    const Float4x4 world = cameraTransform();
    const Float3 right{world.columns[0].x, world.columns[0].y, world.columns[0].z};
    const Float3 up{world.columns[1].x, world.columns[1].y, world.columns[1].z};
    // The pivot moves against a rightward drag, and up for a downward one, so the scene follows
    // the pointer.
    pivot_ += (right * -dxPixels + up * dyPixels) * metresPerPixel;
    clampToLimits();
}

void OrbitCameraController::zoom(float steps) {
    if (!std::isfinite(steps)) return;
    // The factor stays positive, so distance shrinks without changing sign: from 10, one step
    // gives 9 and one step back about 11.1.
    distance_ = std::clamp(distance_ * std::pow(0.9f, steps), kMinDistance, kMaxDistance);
    clampToLimits();
}

Float4x4 OrbitCameraController::cameraTransform() const {
    return inverse(lookAt(eye(), pivot_, {0, 1, 0})).value_or(Float4x4{});
}

}  // namespace platform
