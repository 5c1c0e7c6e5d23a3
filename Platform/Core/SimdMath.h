/*
 * Plain value types for points, directions and transforms, with the arithmetic that joins them. A
 * Float4x4 starts as the identity, so the factories write just the parts that their transform
 * changes. Points go through a matrix by way of the Float4 product, and matrix products are built
 * column by column from that same product, so in a * b the transform b acts first. There is no
 * shared state.
 */
#pragma once
// Small fixed-size vector and matrix values in 32-bit floats: scene coordinates in metres, y up.
// Matrices are column-major (columns[c][r]) and act on column vectors, as in OpenGL.

#include <array>
#include <cmath>

namespace platform {

struct Float2 {
    float x = 0, y = 0;
    friend bool operator==(const Float2&, const Float2&) = default;
};

struct Float3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Float3&, const Float3&) = default;

    constexpr Float3& operator+=(Float3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Float3& operator-=(Float3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Float3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
};

constexpr Float3 operator+(Float3 a, Float3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Float3 operator-(Float3 a, Float3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Float3 operator-(Float3 a) {
    return {-a.x, -a.y, -a.z};
}
constexpr Float3 operator*(Float3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
constexpr Float3 operator*(float s, Float3 a) {
    return {a.x * s, a.y * s, a.z * s};
}
constexpr Float3 operator/(Float3 a, float s) {
    return {a.x / s, a.y / s, a.z / s};
}
constexpr float dot(Float3 a, Float3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Right-handed: x (1, 0, 0) crossed with y (0, 1, 0) gives z (0, 0, 1), and swapping the operands
// flips the sign.
constexpr Float3 cross(Float3 a, Float3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Float3 a) {
    return std::sqrt(dot(a, a));
}
inline float distance(Float3 a, Float3 b) {
    return length(a - b);
}
// Zero stays zero rather than turning into NaN.
inline Float3 normalize(Float3 a) {
    const float len = length(a);
    // The comparison is also false for a NaN length, so a vector with a NaN component comes back
    // as zero too.
    return len > 0 ? a / len : Float3{};
}

struct Float4 {
    float x = 0, y = 0, z = 0, w = 0;
    friend bool operator==(const Float4&, const Float4&) = default;
};

struct Float4x4 {
    std::array<Float4, 4> columns{Float4{1, 0, 0, 0}, Float4{0, 1, 0, 0}, Float4{0, 0, 1, 0},
                                  Float4{0, 0, 0, 1}};
    friend bool operator==(const Float4x4&, const Float4x4&) = default;

    static constexpr Float4x4 identity() { return {}; }
    static constexpr Float4x4 translation(Float3 t) {
        Float4x4 m;
        // Column 3 is scaled by w, so the offset moves points (w = 1) and leaves directions (w =
        // 0) alone.
        m.columns[3] = {t.x, t.y, t.z, 1};
        return m;
    }
    static constexpr Float4x4 scale(Float3 s) {
        Float4x4 m;
        m.columns[0].x = s.x;
        m.columns[1].y = s.y;
        m.columns[2].z = s.z;
        return m;
    }
    static Float4x4 rotationX(float rad) {
        const float c = std::cos(rad), s = std::sin(rad);
        Float4x4 m;
        m.columns[1] = {0, c, s, 0};
        m.columns[2] = {0, -s, c, 0};
        return m;
    }
    // A positive angle turns z towards x, which puts the minus sign in the first of the two
    // changed columns: a quarter turn sends (0, 0, 1) to about (1, 0, 0).
    static Float4x4 rotationY(float rad) {
        const float c = std::cos(rad), s = std::sin(rad);
        Float4x4 m;
        m.columns[0] = {c, 0, -s, 0};
        m.columns[2] = {s, 0, c, 0};
        return m;
    }
    static Float4x4 rotationZ(float rad) {
        const float c = std::cos(rad), s = std::sin(rad);
        Float4x4 m;
        m.columns[0] = {c, s, 0, 0};
        m.columns[1] = {-s, c, 0, 0};
        return m;
    }

    // Row comes first although storage is by column: at(0, 3) reads columns[3].x. The column must
    // be 0 to 3; a row outside 0 to 2 reads w.
    constexpr float at(int row, int col) const {
        const Float4& c = columns[static_cast<std::size_t>(col)];
        return row == 0 ? c.x : row == 1 ? c.y : row == 2 ? c.z : c.w;
    }
};

constexpr Float4 operator*(const Float4x4& m, Float4 v) {
    const auto& c = m.columns;
    return {c[0].x * v.x + c[1].x * v.y + c[2].x * v.z + c[3].x * v.w,
            c[0].y * v.x + c[1].y * v.y + c[2].y * v.z + c[3].y * v.w,
            c[0].z * v.x + c[1].z * v.y + c[2].z * v.z + c[3].z * v.w,
            c[0].w * v.x + c[1].w * v.y + c[2].w * v.z + c[3].w * v.w};
}

constexpr Float4x4 operator*(const Float4x4& a, const Float4x4& b) {
    Float4x4 m;
    for (std::size_t i = 0; i < 4; ++i) m.columns[i] = a * b.columns[i];
    return m;
}

// A point (w = 1) through the matrix.
constexpr Float3 transformPoint(const Float4x4& m, Float3 p) {
    // The resulting w is dropped without a division, so this fits affine matrices; a perspective
    // result needs the Float4 product and its own divide.
    const Float4 r = m * Float4{p.x, p.y, p.z, 1};
    return {r.x, r.y, r.z};
}

}  // namespace platform
