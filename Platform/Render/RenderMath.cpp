/*
 * Builds and inverts the 4 x 4 matrices that take points between world, view and clip space, and
 * carries boxes through them. The functions share no state. Points are columns multiplied from the
 * left, with the translation in the fourth column, so a combined matrix is the projection times
 * the lookAt result, in that order. View space looks down -z, which fixes the signs in both
 * projections and in lookAt.
 */
#include "Platform/Render/RenderMath.h"

#include <cmath>

namespace platform {

// Divides the adjugate by the determinant, so it works for projections as well as node transforms.
// Both arrays run column by column: a[c * 4 + r] is row r, column c, and inv[4] is row 0, column
// 1.
std::optional<Float4x4> inverse(const Float4x4& m) {
    float a[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) a[c * 4 + r] = m.at(r, c);
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first column of m, reusing the four cofactors that form row 0 of inv.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero counts as singular. The finite test also turns away NaN entries and
    // products that overflowed.
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    Float4x4 out;
    for (int c = 0; c < 4; ++c) {
        out.columns[static_cast<std::size_t>(c)] = {inv[c * 4] / det, inv[c * 4 + 1] / det,
                                                    inv[c * 4 + 2] / det, inv[c * 4 + 3] / det};
    }
    return out;
}

Float4x4 transpose(const Float4x4& m) {
    Float4x4 t;
    for (int c = 0; c < 4; ++c) {
        t.columns[static_cast<std::size_t>(c)] = {m.at(c, 0), m.at(c, 1), m.at(c, 2), m.at(c, 3)};
    }
    return t;
}

Float4x4 perspective(float fovYRad, float aspect, float zNear, float zFar) {
    const float f = 1.0f / std::tan(fovYRad / 2);
    Float4x4 m;
    m.columns[0] = {f / aspect, 0, 0, 0};
    m.columns[1] = {0, f, 0, 0};
    // With zNear 1 and zFar 3 the two depth terms are -2 and -3: z = -1 gives -1 / 1 = -1 and z =
    // -3 gives 3 / 3 = 1. The -1 copies -z into w, so points ahead of the eye have a positive w.
    m.columns[2] = {0, 0, (zFar + zNear) / (zNear - zFar), -1};
    m.columns[3] = {0, 0, 2 * zFar * zNear / (zNear - zFar), 0};
    return m;
}

// zNear and zFar are distances along -z, and w stays 1. With left 0 and right 4, x is scaled by
// 0.5 and shifted by -1, so 0 lands on -1 and 4 on 1. Opposite sides must differ, or the divisions
// fail.
Float4x4 orthographic(float left, float right, float bottom, float top, float zNear, float zFar) {
    Float4x4 m;
    m.columns[0] = {2 / (right - left), 0, 0, 0};
    m.columns[1] = {0, 2 / (top - bottom), 0, 0};
    m.columns[2] = {0, 0, -2 / (zFar - zNear), 0};
    m.columns[3] = {-(right + left) / (right - left), -(top + bottom) / (top - bottom),
                    -(zFar + zNear) / (zFar - zNear), 1};
    return m;
}

Float4x4 lookAt(Float3 eye, Float3 target, Float3 up) {
    const Float3 f = normalize(target - eye);
    Float3 s = normalize(cross(f, up));
    // Looking straight along `up` leaves no sideways direction, so the x axis stands in for `up`.
    if (length(s) == 0) s = normalize(cross(f, Float3{1, 0, 0}));
    const Float3 u = cross(s, f);
    Float4x4 m;
    m.columns[0] = {s.x, u.x, -f.x, 0};
    m.columns[1] = {s.y, u.y, -f.y, 0};
    m.columns[2] = {s.z, u.z, -f.z, 0};
    // Rotates the negated eye position into the view axes, which puts the eye at the origin.
    m.columns[3] = {-dot(s, eye), -dot(u, eye), dot(f, eye), 1};
    return m;
}

// Expects a box holding at least one point, since the limits of an empty box would be transformed
// like real corners.
Bounds transformBounds(const Bounds& b, const Float4x4& m) {
    Bounds out;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose hi over lo for x, y and z: i = 5 is (hi.x, lo.y, hi.z).
        out.add(
            transformPoint(m, {i & 1 ? b.hi.x : b.lo.x, i & 2 ? b.hi.y : b.lo.y, i & 4 ? b.hi.z : b.lo.z}));
    }
    return out;
}

}  // namespace platform
