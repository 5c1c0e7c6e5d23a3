#pragma once
// Geometry of the retained scene graph: a box with a chamfer radius, a cylinder along y, or a
// triangle mesh, each centred on its node, with an ordered list of materials. Every change bumps
// `version()` so a renderer can keep GPU buffers until the shape changes.

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Core/SimdMath.h"
#include "Platform/Scene/Material.h"

namespace platform {

// Triangles; every per-vertex array is either empty or as long as `positions`.
struct MeshData {
    std::vector<Float3> positions;
    std::vector<Float3> normals;
    std::vector<Float2> uvs;             // texture coordinates, v = 0 at the top of the image
    std::vector<Color> colors;           // per-vertex colour, multiplied into the diffuse
    std::vector<std::uint32_t> indices;  // three per triangle, counter-clockwise seen from outside

    friend bool operator==(const MeshData&, const MeshData&) = default;
    // Indices in range, arrays of matching lengths, whole triangles.
    [[nodiscard]] bool valid() const;
};

enum class GeometryKind { box, cylinder, mesh };

struct BoxShape {
    float width = 1, height = 1, length = 1;  // along x, y, z
    float chamferRadius = 0;                  // rounds every edge; capped at half the smallest side
    friend bool operator==(const BoxShape&, const BoxShape&) = default;
};

struct CylinderShape {
    float radius = 0.5f;
    float height = 1;  // along y
    friend bool operator==(const CylinderShape&, const CylinderShape&) = default;
};

// Main thread only.
class Geometry {
  public:
    static std::shared_ptr<Geometry> makeBox(float width, float height, float length,
                                             float chamferRadius = 0);
    static std::shared_ptr<Geometry> makeCylinder(float radius, float height);
    static std::shared_ptr<Geometry> makeMesh(MeshData mesh);

    GeometryKind kind() const { return kind_; }
    // Valid only for the matching kind.
    const BoxShape& box() const { return box_; }
    const CylinderShape& cylinder() const { return cylinder_; }
    const MeshData& mesh() const { return mesh_; }

    void setBox(BoxShape shape);
    void setCylinder(CylinderShape shape);
    void setMesh(MeshData mesh);

    // Changes whenever the shape does (not when materials change: the renderer reads those each frame).
    std::uint64_t version() const { return version_; }

    // The shape as triangles with normals and texture coordinates (a mesh returns itself).
    MeshData triangles() const;

    // Local-space bounds of the shape (an empty mesh gives two zero corners).
    void bounds(Float3& min, Float3& max) const;

    std::vector<std::shared_ptr<Material>> materials;
    std::shared_ptr<Material> firstMaterial() const {
        return materials.empty() ? nullptr : materials.front();
    }

    Geometry() = default;

  private:
    void bump();

    GeometryKind kind_ = GeometryKind::mesh;
    BoxShape box_;
    CylinderShape cylinder_;
    MeshData mesh_;
    std::uint64_t version_ = 0;
};

// Tessellations, exposed for the renderer's own caches and for tests.
MeshData tessellateBox(const BoxShape& box);
MeshData tessellateCylinder(const CylinderShape& cylinder);

}  // namespace platform
