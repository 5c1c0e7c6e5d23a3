#pragma once
// Unit quaternions for node orientation. Rotations act on column vectors, like SimdMath's matrices.

#include <cmath>

#include "Platform/Core/SimdMath.h"

namespace platform {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    friend bool operator==(const Quaternion&, const Quaternion&) = default;

    static constexpr Quaternion identity() { return {}; }

    // `axis` need not be normalised; a zero axis gives the identity.
    static Quaternion fromAxisAngle(Float3 axis, float angleRad) {
        const Float3 n = normalize(axis);
        if (n == Float3{}) return {};
        const float s = std::sin(angleRad * 0.5f);
        return {n.x * s, n.y * s, n.z * s, std::cos(angleRad * 0.5f)};
    }

    // The rotation of Euler angles (x, y, z) as nodes apply them: about Z first, then Y, then X,
    // i.e. the matrix Rx * Ry * Rz.
    static Quaternion fromEuler(Float3 e);

    // The shortest-arc rotation turning unit vector `from` onto unit vector `to`. When they are
    // opposite (within a squared length of 2^-46 of the half-way vector) it is a half turn about an
    // axis perpendicular to `from`.
    static Quaternion shortestArc(Float3 from, Float3 to);

    // The rotation whose matrix has these orthonormal columns.
    static Quaternion fromBasis(Float3 x, Float3 y, Float3 z) {
        const float trace = x.x + y.y + z.z;
        Quaternion q;
        if (trace > 0) {
            const float s = std::sqrt(trace + 1) * 2;
            q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, s / 4};
        } else if (x.x > y.y && x.x > z.z) {
            const float s = std::sqrt(1 + x.x - y.y - z.z) * 2;
            q = {s / 4, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
        } else if (y.y > z.z) {
            const float s = std::sqrt(1 + y.y - x.x - z.z) * 2;
            q = {(y.x + x.y) / s, s / 4, (z.y + y.z) / s, (z.x - x.z) / s};
        } else {
            const float s = std::sqrt(1 + z.z - x.x - y.y) * 2;
            q = {(z.x + x.z) / s, (z.y + y.z) / s, s / 4, (x.y - y.x) / s};
        }
        return q.normalized();
    }

    Quaternion normalized() const {
        const float len = std::sqrt(x * x + y * y + z * z + w * w);
        return len > 0 ? Quaternion{x / len, y / len, z / len, w / len} : Quaternion{};
    }
    Quaternion conjugate() const { return {-x, -y, -z, w}; }

    Float3 rotate(Float3 v) const {
        const Float3 u{x, y, z};
        const Float3 t = 2.0f * cross(u, v);
        return v + w * t + cross(u, t);
    }

    Float4x4 matrix() const {
        const float xx = x * x, yy = y * y, zz = z * z;
        const float xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
        Float4x4 m;
        m.columns[0] = {1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy), 0};
        m.columns[1] = {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx), 0};
        m.columns[2] = {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy), 0};
        return m;
    }

    // Euler angles (x, y, z) such that fromEuler(result) is this rotation.
    Float3 eulerAngles() const;
};

inline Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

inline Quaternion Quaternion::fromEuler(Float3 e) {
    return fromAxisAngle({1, 0, 0}, e.x) * fromAxisAngle({0, 1, 0}, e.y) * fromAxisAngle({0, 0, 1}, e.z);
}

inline Quaternion Quaternion::shortestArc(Float3 from, Float3 to) {
    const Float3 half = from + to;
    if (dot(half, half) <= 0x1p-46f) {
        // Any axis perpendicular to `from` serves; take the one least aligned with it.
        const Float3 a = std::fabs(from.x) < 0.9f ? Float3{1, 0, 0} : Float3{0, 0, 1};
        const Float3 axis = normalize(cross(from, a));
        return {axis.x, axis.y, axis.z, 0};
    }
    const Float3 h = normalize(half);
    const Float3 c = cross(from, h);
    return Quaternion{c.x, c.y, c.z, dot(from, h)}.normalized();
}

inline Float3 Quaternion::eulerAngles() const {
    const Float4x4 m = matrix();
    const float m02 = m.at(0, 2);
    const float clamped = m02 > 1 ? 1.0f : m02 < -1 ? -1.0f : m02;
    const float ey = std::asin(clamped);
    if (std::fabs(clamped) < 0.9999999f)
        return {std::atan2(-m.at(1, 2), m.at(2, 2)), ey, std::atan2(-m.at(0, 1), m.at(0, 0))};
    // Gimbal lock: put the whole remaining turn into x.
    return {std::atan2(m.at(2, 1), m.at(1, 1)), ey, 0};
}

}  // namespace platform
