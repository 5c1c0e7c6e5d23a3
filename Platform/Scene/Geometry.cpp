/*
 * Holds one shape per geometry and turns it into triangles on demand. The setters record the kind,
 * store the shape and finish with a new version number; the factories go through them, so their
 * geometries start with a non-zero version. Reading branches on the kind: boxes and cylinders are
 * rebuilt from their few numbers on each call, while a mesh is copied out as stored. The two
 * tessellators depend on nothing but the shape passed in, and wind their triangles
 * counter-clockwise seen from outside.
 */
#include "Platform/Scene/Geometry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Process-wide, so a version never repeats even when a geometry is freed and another takes its address.
std::atomic<std::uint64_t> nextVersion{1};

float component(Float3 v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Coordinates along one axis of a face grid: flat in the middle, denser in the rounded bands so
// that each face covers its half (0 to 45 degrees) of every edge's arc.
std::vector<float> axisSamples(float half, float radius, int roundSegments) {
    // With half 1, radius 0.25 and 2 round segments, inner is 0.75 and the samples are -1, -0.854,
    // -0.75, 0.75, 0.854, 1. The tangent spacing gives equal steps of angle once the points are
    // pushed onto the arc: 0, 22.5 and 45 degrees.
    std::vector<float> s;
    if (radius <= 0) return {-half, half};
    const float inner = half - radius;
    for (int i = roundSegments; i >= 0; --i)
        s.push_back(-inner -
                    radius * std::tan(static_cast<float>(i) / roundSegments * std::numbers::pi_v<float> / 4));
    for (int i = 0; i <= roundSegments; ++i) {
        const float v =
            inner + radius * std::tan(static_cast<float>(i) / roundSegments * std::numbers::pi_v<float> / 4);
        // When the radius uses up the whole half side, -inner and inner are the same point;
        // keeping both would add a column of zero-width quads. Five samples remain instead of six.
        if (i == 0 && inner <= 0) continue;  // the two middle samples meet
        s.push_back(v);
    }
    return s;
}

}  // namespace

// An empty mesh passes, since all_of holds for no indices. Indices without positions fail, because
// no index is below 0.
bool MeshData::valid() const {
    const std::size_t n = positions.size();
    if ((!normals.empty() && normals.size() != n) || (!uvs.empty() && uvs.size() != n) ||
        (!colors.empty() && colors.size() != n))
        return false;
    if (indices.size() % 3 != 0) return false;
    return std::all_of(indices.begin(), indices.end(), [n](std::uint32_t i) { return i < n; });
}

std::shared_ptr<Geometry> Geometry::makeBox(float width, float height, float length, float chamferRadius) {
    auto g = std::make_shared<Geometry>();
    g->setBox({width, height, length, chamferRadius});
    return g;
}

std::shared_ptr<Geometry> Geometry::makeCylinder(float radius, float height) {
    auto g = std::make_shared<Geometry>();
    g->setCylinder({radius, height});
    return g;
}

std::shared_ptr<Geometry> Geometry::makeMesh(MeshData mesh) {
    auto g = std::make_shared<Geometry>();
    g->setMesh(std::move(mesh));
    return g;
}

// fetch_add returns the value before the increment, so the first version handed out is 1 and 0
// stays with geometries that were never given a shape. Relaxed order is enough because the number
// only has to be unique; it publishes no other data.
void Geometry::bump() {
    version_ = nextVersion.fetch_add(1, std::memory_order_relaxed);
}

// Clearing mesh_ drops the arrays of an earlier mesh, which the box no longer needs. The version
// changes even when the same shape is set again.
void Geometry::setBox(BoxShape shape) {
    kind_ = GeometryKind::box;
    box_ = shape;
    mesh_ = {};
    bump();
}

void Geometry::setCylinder(CylinderShape shape) {
    kind_ = GeometryKind::cylinder;
    cylinder_ = shape;
    mesh_ = {};
    bump();
}

void Geometry::setMesh(MeshData mesh) {
    kind_ = GeometryKind::mesh;
    mesh_ = std::move(mesh);
    bump();
}

MeshData Geometry::triangles() const {
    switch (kind_) {
        case GeometryKind::box:
            return tessellateBox(box_);
        case GeometryKind::cylinder:
            return tessellateCylinder(cylinder_);
        case GeometryKind::mesh:
            break;
    }
    return mesh_;
}

// The chamfer does not enter into the box's bounds: rounding cuts edges and corners, but the
// middle of each face still reaches the full half side.
void Geometry::bounds(Float3& min, Float3& max) const {
    switch (kind_) {
        case GeometryKind::box:
            max = {box_.width / 2, box_.height / 2, box_.length / 2};
            min = -max;
            return;
        case GeometryKind::cylinder:
            max = {cylinder_.radius, cylinder_.height / 2, cylinder_.radius};
            min = -max;
            return;
        case GeometryKind::mesh:
            break;
    }
    if (mesh_.positions.empty()) {
        min = max = {};
        return;
    }
    // Starting from a real vertex rather than from zero keeps the origin out of the bounds of a
    // mesh that lies away from it.
    min = max = mesh_.positions.front();
    for (const Float3& p : mesh_.positions) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
}

// Builds each face as a flat grid on the sharp box, then pulls the grid points onto the rounded
// surface. Faces share no vertices, so a sharp box has 24 vertices and 36 indices, with a separate
// normal per face. With a chamfer smaller than every half side, each face has 6 × 6 vertices, 216
// in all.
MeshData tessellateBox(const BoxShape& box) {
    const Float3 half{std::fabs(box.width) / 2, std::fabs(box.height) / 2, std::fabs(box.length) / 2};
    // The absolute values above keep the upper limit from going below zero, which std::clamp
    // requires. A box with a zero side gets radius 0 and so takes the sharp path.
    const float radius = std::clamp(box.chamferRadius, 0.0f, std::min({half.x, half.y, half.z}));
    const Float3 inner = half - Float3{radius, radius, radius};
    constexpr int roundSegments = 2;

    struct Face {
        // The winding of the grid relies on this: with u × v = n, going along u and then v is
        // counter-clockwise seen from outside. The axis numbers carry no sign, which is enough
        // because the samples are symmetric about zero.
        Float3 n, u, v;  // u × v = n
        int nAxis, uAxis, vAxis;
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 0, 2, 1}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0, 2, 1},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 2, 0, 1},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, 2, 0, 1},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 1, 0, 2}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 1, 0, 2},
    };

    MeshData m;
    for (const Face& f : faces) {
        const float hn = component(half, f.nAxis), hu = component(half, f.uAxis),
                    hv = component(half, f.vAxis);
        const std::vector<float> us = axisSamples(hu, radius, roundSegments);
        const std::vector<float> vs = axisSamples(hv, radius, roundSegments);
        const auto base = static_cast<std::uint32_t>(m.positions.size());
        for (float b : vs) {
            for (float a : us) {
                const Float3 p = f.n * hn + f.u * a + f.v * b;
                // c is the nearest point of the inner box, which is the box shrunk by the radius.
                // Above the flat middle, p - c points straight along the face normal and p stays
                // where it is; in an edge band it tilts, and near a corner it tilts both ways.
                // Moving out from c by the radius gives the rounded edges and corners, and
                // neighbouring faces meet at 45 degrees.
                const Float3 c{std::clamp(p.x, -inner.x, inner.x), std::clamp(p.y, -inner.y, inner.y),
                               std::clamp(p.z, -inner.z, inner.z)};
                const Float3 dir = radius > 0 ? normalize(p - c) : f.n;
                m.positions.push_back(radius > 0 ? c + dir * radius : p);
                m.normals.push_back(dir);
                // Texture coordinates come from the flat grid position before rounding, so the
                // image still spans 0 to 1 across the face. A side of zero length would divide by
                // zero and takes the middle instead.
                const float tu = hu > 0 ? (a + hu) / (2 * hu) : 0.5f;
                const float tv = hv > 0 ? (b + hv) / (2 * hv) : 0.5f;
                // b grows upwards while v = 0 is the top of the image, hence the flip.
                m.uvs.push_back({tu, 1 - tv});
            }
        }
        const auto cols = static_cast<std::uint32_t>(us.size());
        for (std::uint32_t j = 0; j + 1 < vs.size(); ++j) {
            for (std::uint32_t i = 0; i + 1 < cols; ++i) {
                // a, b, c, d go round one grid cell, with cols as the step to the next row. In a
                // sharp face starting at base 4 they are 4, 5, 7, 6, giving triangles 4 5 7 and 4
                // 7 6.
                const std::uint32_t a = base + j * cols + i, b = a + 1, c = a + cols + 1, d = a + cols;
                m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
            }
        }
    }
    return m;
}

// The side and the two caps have separate vertices because their normals differ at the rim. The
// side has 33 columns of 2 vertices, and each cap has a centre and 33 rim points: 66 + 2 × 34 =
// 134 vertices, with 384 indices.
MeshData tessellateCylinder(const CylinderShape& cyl) {
    constexpr std::uint32_t segments = 32;
    const float r = std::fabs(cyl.radius), h = std::fabs(cyl.height) / 2;
    MeshData m;
    // Side: a seam column is repeated so texture coordinates run 0 to 1 around.
    for (std::uint32_t k = 0; k <= segments; ++k) {
        const float t = static_cast<float>(k) / segments;
        const float a = t * 2 * std::numbers::pi_v<float>;
        const Float3 n{std::sin(a), 0, std::cos(a)};
        // The bottom vertex goes in before the top one; the index arithmetic below counts on even
        // numbers at the bottom and odd ones at the top.
        m.positions.push_back({n.x * r, -h, n.z * r});
        m.positions.push_back({n.x * r, h, n.z * r});
        m.normals.push_back(n);
        m.normals.push_back(n);
        m.uvs.push_back({t, 1});
        m.uvs.push_back({t, 0});
    }
    for (std::uint32_t k = 0; k < segments; ++k) {
        const std::uint32_t b0 = 2 * k, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
        m.indices.insert(m.indices.end(), {b0, b1, t1, b0, t1, t0});
    }
    for (int cap = 0; cap < 2; ++cap) {
        const float y = cap == 0 ? h : -h;
        const Float3 n{0, cap == 0 ? 1.0f : -1.0f, 0};
        const auto centre = static_cast<std::uint32_t>(m.positions.size());
        m.positions.push_back({0, y, 0});
        m.normals.push_back(n);
        m.uvs.push_back({0.5f, 0.5f});
        for (std::uint32_t k = 0; k <= segments; ++k) {
            const float a = static_cast<float>(k) / segments * 2 * std::numbers::pi_v<float>;
            m.positions.push_back({std::sin(a) * r, y, std::cos(a) * r});
            m.normals.push_back(n);
            m.uvs.push_back({0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)});
        }
        for (std::uint32_t k = 0; k < segments; ++k) {
            const std::uint32_t a = centre + 1 + k, b = a + 1;
            // The angle runs from +z towards +x, which is counter-clockwise seen from above. The
            // bottom cap is seen from below, so its rim order is swapped.
            if (cap == 0)
                m.indices.insert(m.indices.end(), {centre, a, b});
            else
                m.indices.insert(m.indices.end(), {centre, b, a});
        }
    }
    return m;
}

}  // namespace platform
