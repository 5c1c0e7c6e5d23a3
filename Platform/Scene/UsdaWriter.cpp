/*
 * Turns node trees into USDA text in two passes over the same nodes. The first pass fixes the
 * names of the top-level prims and the materials. The second walks the trees depth first and
 * appends indented lines to one string, writing each node's transform, visibility and mesh before
 * its children. The names must come first because a mesh binds its material by absolute path,
 * while the material prims are written only when the first top-level prim is about to close.
 */
#include "Platform/Scene/UsdaWriter.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <set>

namespace platform {

namespace {

// Six significant digits, so 0.1f gives "0.1" rather than its longer double expansion, and 1234567
// gives "1.23457e+06".
std::string num(float v) {
    if (v == 0) return "0";  // also folds −0
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v));
    return buf;
}

std::string tuple(std::initializer_list<float> vs) {
    std::string s = "(";
    bool first = true;
    for (float v : vs) {
        if (!first) s += ", ";
        s += num(v);
        first = false;
    }
    return s + ")";
}

// Works byte by byte: "9 lives" becomes "_9_lives", an empty name becomes "_", and a two-byte
// UTF-8 letter becomes two underscores. Different names can end up equal ("a b" and "a_b"), so
// callers pass the result through unique().
std::string identifier(const std::string& name) {
    std::string s;
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        s.push_back(ok ? c : '_');
    }
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) s.insert(s.begin(), '_');
    return s;
}

// Good for one run: the output is reset there, but the material names and their order are not, so
// a second run on the same object would write the first run's materials again.
class Writer {
  public:
    std::string run(const std::vector<NodePtr>& top) {
        // With no nodes there is no prim to name as the default, and names.front() below would be
        // invalid.
        if (top.empty()) return "#usda 1.0\n";
        // Name every distinct material first so bindings can point at them.
        std::set<std::string> topNames;
        std::vector<std::string> names;
        for (const NodePtr& n : top)
            names.push_back(unique(topNames, identifier(n->name.empty() ? "Node" : n->name)));
        rootName_ = names.front();
        // Materials are keyed by address: one shared by several meshes gets a single name, while
        // two separate objects both called "Red" become Mat_Red and Mat_Red_2.
        for (const NodePtr& n : top)
            n->enumerateHierarchy([this](Node& node) {
                if (node.geometry)
                    for (const auto& m : node.geometry->materials)
                        if (m && !materialNames_.count(m.get())) {
                            // A prefix keeps material prims clear of the nodes beside them.
                            materialNames_[m.get()] =
                                unique(usedMaterialNames_, "Mat_" + identifier(m->name));
                            materialOrder_.push_back(m.get());
                        }
                return true;
            });

        out_ = "#usda 1.0\n(\n    defaultPrim = \"" + rootName_ +
               "\"\n    metersPerUnit = 1\n    upAxis = \"Y\"\n)\n\n";
        // Only the first prim takes the materials, which is why every material path starts with
        // rootName_.
        for (std::size_t i = 0; i < top.size(); ++i) prim(*top[i], names[i], "", 0, i == 0);
        return out_;
    }

  private:
    // The first taker keeps the plain name and later ones count from 2: Node, Node_2, Node_3. A
    // suffixed name that is already taken is skipped as well.
    static std::string unique(std::set<std::string>& used, std::string name) {
        std::string candidate = name;
        for (int k = 2; used.count(candidate); ++k) candidate = name + "_" + std::to_string(k);
        used.insert(candidate);
        return candidate;
    }

    void line(int depth, const std::string& text) {
        out_.append(static_cast<std::size_t>(depth) * 4, ' ');
        out_ += text;
        out_ += '\n';
    }

    void prim(const Node& node, const std::string& name, const std::string& parentPath, int depth,
              bool holdsMaterials) {
        const std::string path = parentPath + "/" + name;
        const bool isMesh = node.geometry != nullptr;
        line(depth, std::string("def ") + (isMesh ? "Mesh" : "Xform") + " \"" + name + "\"");
        // Must stay the same condition as the one that writes the binding at the end of mesh().
        if (isMesh && node.geometry->firstMaterial()) {
            // Bindings are only honoured on prims that declare the binding schema.
            line(depth, "(");
            line(depth + 1, "prepend apiSchemas = [\"MaterialBindingAPI\"]");
            line(depth, ")");
        }
        line(depth, "{");
        transform(node, depth + 1);
        if (node.hidden) line(depth + 1, "token visibility = \"invisible\"");
        if (isMesh) mesh(*node.geometry, depth + 1);
        // Prim names need to be unique only among siblings, so each parent starts with an empty
        // set.
        std::set<std::string> used;
        for (const NodePtr& c : node.children())
            prim(*c, unique(used, identifier(c->name.empty() ? "Node" : c->name)), path, depth + 1, false);
        // Written before the closing brace, so these prims become children of the root prim, where
        // the bindings look for them.
        if (holdsMaterials)
            for (const Material* m : materialOrder_) material(*m, materialNames_[m], depth + 1);
        line(depth, "}");
    }

    // Parts equal to their default are left out. The order list names translate, rotate, scale;
    // USD applies the last one to a point first, so points are scaled, then rotated, then moved.
    void transform(const Node& node, int depth) {
        std::vector<std::string> ops;
        const Float3 p = node.position(), s = node.scale();
        if (p != Float3{}) {
            line(depth, "double3 xformOp:translate = " + tuple({p.x, p.y, p.z}));
            ops.push_back("\"xformOp:translate\"");
        }
        if (node.orientation() != Quaternion{}) {
            // Our rotation as turns about X, then Y, then Z: M = Rz(c) Ry(b) Rx(a).
            const Float4x4 m = node.orientation().matrix();
            // For this product m20 is -sin(b). Rounding can push it slightly past 1 in size, where
            // asin would return NaN.
            const float m20 = std::fmax(-1.0f, std::fmin(1.0f, m.at(2, 0)));
            const float b = -std::asin(m20);
            float a, c;
            if (std::fabs(m20) < 0.9999999f) {
                // Both arguments share the factor cos(b), which is not negative here, so it
                // cancels: m21/m22 gives tan(a) and m10/m00 gives tan(c).
                a = std::atan2(m.at(2, 1), m.at(2, 2));
                c = std::atan2(m.at(1, 0), m.at(0, 0));
            } else {
                // At b = ±90° cos(b) vanishes and X and Z turn about the same axis, so only their
                // combination is known. Setting c to 0 puts it all in a; row 1 is then (0, cos a,
                // -sin a).
                a = std::atan2(-m.at(1, 2), m.at(1, 1));
                c = 0;
            }
            const float deg = 180 / std::numbers::pi_v<float>;
            line(depth, "float3 xformOp:rotateXYZ = " + tuple({a * deg, b * deg, c * deg}));
            ops.push_back("\"xformOp:rotateXYZ\"");
        }
        if (s != Float3{1, 1, 1}) {
            line(depth, "float3 xformOp:scale = " + tuple({s.x, s.y, s.z}));
            ops.push_back("\"xformOp:scale\"");
        }
        if (ops.empty()) return;
        std::string order = "uniform token[] xformOpOrder = [";
        for (std::size_t i = 0; i < ops.size(); ++i) order += (i ? ", " : "") + ops[i];
        line(depth, order + "]");
    }

    void mesh(const Geometry& g, int depth) {
        const MeshData m = g.triangles();
        std::string s = "int[] faceVertexCounts = [";
        // One 3 per triangle: six indices give "3, 3".
        for (std::size_t i = 0; i < m.indices.size() / 3; ++i) s += i ? ", 3" : "3";
        line(depth, s + "]");
        s = "int[] faceVertexIndices = [";
        for (std::size_t i = 0; i < m.indices.size(); ++i)
            s += (i ? ", " : "") + std::to_string(m.indices[i]);
        line(depth, s + "]");
        s = "point3f[] points = [";
        for (std::size_t i = 0; i < m.positions.size(); ++i)
            s += (i ? ", " : "") + tuple({m.positions[i].x, m.positions[i].y, m.positions[i].z});
        line(depth, s + "]");
        // Optional arrays are left out when empty. "vertex" interpolation means one value per
        // point, picked by the same indices as the positions.
        if (!m.normals.empty()) {
            s = "normal3f[] normals = [";
            for (std::size_t i = 0; i < m.normals.size(); ++i)
                s += (i ? ", " : "") + tuple({m.normals[i].x, m.normals[i].y, m.normals[i].z});
            line(depth, s + "] (");
            line(depth + 1, "interpolation = \"vertex\"");
            line(depth, ")");
        }
        // USD puts the texture origin at the bottom left, so v is flipped: 0.25 is written as
        // 0.75.
        if (!m.uvs.empty()) {
            s = "texCoord2f[] primvars:st = [";
            for (std::size_t i = 0; i < m.uvs.size(); ++i)
                s += (i ? ", " : "") + tuple({m.uvs[i].x, 1 - m.uvs[i].y});
            line(depth, s + "] (");
            line(depth + 1, "interpolation = \"vertex\"");
            line(depth, ")");
        }
        // displayColor has three components, so vertex alpha is not written.
        if (!m.colors.empty()) {
            s = "color3f[] primvars:displayColor = [";
            for (std::size_t i = 0; i < m.colors.size(); ++i)
                s += (i ? ", " : "") + tuple({m.colors[i].r, m.colors[i].g, m.colors[i].b});
            line(depth, s + "] (");
            line(depth + 1, "interpolation = \"vertex\"");
            line(depth, ")");
        }
        // USD's default scheme is catmullClark, which would smooth the triangles into a different
        // shape.
        line(depth, "uniform token subdivisionScheme = \"none\"");
        // Relies on the first pass having named this material; operator[] would otherwise insert
        // an empty name and yield a broken path.
        if (const auto mat = g.firstMaterial())
            line(depth, "rel material:binding = </" + rootName_ + "/" + materialNames_[mat.get()] + ">");
    }

    void material(const Material& mat, const std::string& name, int depth) {
        const std::string path = "/" + rootName_ + "/" + name;
        line(depth, "def Material \"" + name + "\"");
        line(depth, "{");
        // The target must match the shader prim nested below and the output it declares last.
        line(depth + 1, "token outputs:surface.connect = <" + path + "/PreviewSurface.outputs:surface>");
        line(depth + 1, "def Shader \"PreviewSurface\"");
        line(depth + 1, "{");
        line(depth + 2, "uniform token info:id = \"UsdPreviewSurface\"");
        // Contents of another kind give a null pointer here and the input is left out, so a reader
        // falls back to the UsdPreviewSurface default. Opacity defaults to 1, hence it is written
        // only when alpha differs.
        if (const Color* c = mat.diffuse.color()) {
            line(depth + 2, "color3f inputs:diffuseColor = " + tuple({c->r, c->g, c->b}));
            if (c->a != 1) line(depth + 2, "float inputs:opacity = " + num(c->a));
        }
        if (const float* v = mat.roughness.number()) line(depth + 2, "float inputs:roughness = " + num(*v));
        if (const float* v = mat.metalness.number()) line(depth + 2, "float inputs:metallic = " + num(*v));
        if (const Color* c = mat.emission.color()) {
            // The shader has no separate intensity input, so it is multiplied in: 0.5 at intensity
            // 4 is written as 2.
            const float k = mat.emission.intensity;
            line(depth + 2, "color3f inputs:emissiveColor = " + tuple({c->r * k, c->g * k, c->b * k}));
        }
        line(depth + 2, "token outputs:surface");
        line(depth + 1, "}");
        line(depth, "}");
    }

    std::string out_;
    std::string rootName_;
    std::set<std::string> usedMaterialNames_;
    // Plain pointers that own nothing; the nodes passed to run() must keep their materials alive
    // until it returns.
    std::map<const Material*, std::string> materialNames_;
    std::vector<const Material*> materialOrder_;  // first use, so the text does not depend on addresses
};

}  // namespace

std::string writeUsda(const std::vector<NodePtr>& topLevel) {
    return Writer().run(topLevel);
}

}  // namespace platform
