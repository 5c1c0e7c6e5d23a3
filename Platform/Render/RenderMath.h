#pragma once
// Matrix helpers the renderer and camera control need beyond Platform/Core/SimdMath.h.

#include <optional>

#include "Platform/Core/SimdMath.h"

namespace platform {

// General 4 x 4 inverse; no result for a singular matrix (a node scaled to zero).
std::optional<Float4x4> inverse(const Float4x4& m);
Float4x4 transpose(const Float4x4& m);
// OpenGL clip space (z in -1..1), vertical field of view in radians.
Float4x4 perspective(float fovYRad, float aspect, float zNear, float zFar);
Float4x4 orthographic(float left, float right, float bottom, float top, float zNear, float zFar);
// World-to-view matrix of an eye at `eye` looking at `target`.
Float4x4 lookAt(Float3 eye, Float3 target, Float3 up);

}  // namespace platform
