#pragma once
// Matrix and box helpers the renderer and camera control need beyond Platform/Core/SimdMath.h.

#include <algorithm>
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

// An axis-aligned box, empty until a point is added.
struct Bounds {
    Float3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    void add(Float3 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    bool empty() const { return lo.x > hi.x; }
    Float3 centre() const { return (lo + hi) * 0.5f; }
};

// The box around `b`'s eight corners through `m`.
Bounds transformBounds(const Bounds& b, const Float4x4& m);

}  // namespace platform
