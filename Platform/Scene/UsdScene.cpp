/*
 * Builds a node tree with triangle meshes and materials from a parsed USDA layer. A Builder first
 * indexes the whole layer by parent and name, then walks the prims recursively: each node gets its
 * transform from applyTransform, a Mesh gets geometry, and the geometry gets a material found
 * through the index and cached per material prim. The index and the primvar views point into the
 * layer, so it must stay alive and unchanged until the walk ends. Mesh data that fails its checks
 * costs a node its geometry, not the scene.
 */
#include "Platform/Scene/UsdScene.h"

#include <cfloat>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

namespace {

// NaN becomes 0 and values past the float range, infinities included, are clamped to the largest
// finite float, because converting an out-of-range double is undefined in C++. 1e300 becomes
// FLT_MAX.
float toFloat(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<float>(v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : v);
}

// Accepts a file number as an index only when it is whole and in [0, limit): with limit 8, 7
// passes while 8, 2.5 and -1 are refused.
std::optional<std::uint32_t> toIndex(double v, std::size_t limit) {
    // Written as !(v >= 0) so that NaN, for which every ordered comparison is false, is refused
    // before the cast.
    if (!(v >= 0) || v >= static_cast<double>(limit) || v != std::floor(v)) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// Takes null, so the result of a failed attribute look-up can be passed straight in. String arrays
// and connections are refused because their content is not in value.numbers.
bool isNumeric(const UsdaAttribute* a) {
    return a && a->hasValue && !a->isConnection && !a->value.arrayOfStrings &&
           (a->value.kind == UsdaValue::Kind::number || a->value.kind == UsdaValue::Kind::tuple ||
            a->value.kind == UsdaValue::Kind::array);
}

Float4x4 rotationAbout(int axis, float deg) {
    const float rad = deg * std::numbers::pi_v<float> / 180;
    return axis == 0   ? Float4x4::rotationX(rad)
           : axis == 1 ? Float4x4::rotationY(rad)
                       : Float4x4::rotationZ(rad);
}

// One xformOp (its attribute `a`, if the prim has one) as a matrix, or nothing when it is not one
// we apply.
std::optional<Float4x4> opMatrix(const UsdaAttribute* a, const std::string& opName) {
    if (!isNumeric(a) || a->value.kind == UsdaValue::Kind::array) return std::nullopt;
    const std::vector<double>& v = a->value.numbers;
    constexpr std::string_view prefix = "xformOp:";
    if (opName.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string kind = opName.substr(prefix.size());
    // Cuts the suffix that tells apart ops of one kind: xformOp:translate:pivot gives translate.
    if (const auto colon = kind.find(':'); colon != std::string::npos) kind.resize(colon);

    if (kind == "translate" && v.size() == 3)
        return Float4x4::translation({toFloat(v[0]), toFloat(v[1]), toFloat(v[2])});
    if (kind == "scale" && v.size() == 3)
        return Float4x4::scale({toFloat(v[0]), toFloat(v[1]), toFloat(v[2])});
    if (kind == "scale" && v.size() == 1)
        return Float4x4::scale({toFloat(v[0]), toFloat(v[0]), toFloat(v[0])});
    if ((kind == "rotateX" || kind == "rotateY" || kind == "rotateZ") && v.size() == 1)
        return rotationAbout(kind[6] - 'X', toFloat(v[0]));
    if (kind.size() == 9 && kind.compare(0, 6, "rotate") == 0 && v.size() == 3) {
        // rotateXYZ turns about X first, then Y, then Z (the letters in the order applied).
        Float4x4 m;
        for (int k = 0; k < 3; ++k) {
            const int axis = kind[6 + static_cast<std::size_t>(k)] - 'X';
            if (axis < 0 || axis > 2) return std::nullopt;
            // The angle is picked by axis, since the tuple holds x, y, z whatever the order of the
            // letters. Multiplying on the left applies each turn after the earlier ones: rotateZYX
            // with (10, 20, 30) turns 30 about Z, 20 about Y, then 10 about X, which is Rx(10) *
            // Ry(20) * Rz(30).
            m = rotationAbout(axis, toFloat(v[static_cast<std::size_t>(axis)])) * m;
        }
        return m;
    }
    if (kind == "orient" && v.size() == 4) {
        // Written real part first.
        return Quaternion{toFloat(v[1]), toFloat(v[2]), toFloat(v[3]), toFloat(v[0])}.normalized().matrix();
    }
    if (kind == "transform" && v.size() == 16) {
        // Rows of the row-vector matrix are the columns of ours.
        Float4x4 m;
        // The four row tuples arrive flattened to 16 numbers, so the translation in v[12] to v[14]
        // lands in columns[3], where applyTransform reads the position.
        for (std::size_t c = 0; c < 4; ++c)
            m.columns[c] = {toFloat(v[4 * c]), toFloat(v[4 * c + 1]), toFloat(v[4 * c + 2]),
                            toFloat(v[4 * c + 3])};
        return m;
    }
    return std::nullopt;
}

// Multiplies the ops listed in xformOpOrder into one matrix, then splits it into position, scale
// and orientation. Without a list of names there, xformOp attributes have no effect and the node
// keeps the transform it was made with.
void applyTransform(const UsdaPrim& prim, Node& node) {
    const UsdaAttribute* order = prim.attribute("xformOpOrder");
    if (!order || !order->value.arrayOfStrings) return;
    // One look-up table per prim, so a long op order costs no more than the attributes it names.
    std::unordered_map<std::string_view, const UsdaAttribute*> ops;
    for (const UsdaAttribute& a : prim.attributes)
        if (std::string_view(a.name).starts_with("xformOp:")) ops.emplace(a.name, &a);  // the first wins
    Float4x4 m;
    for (const std::string& op : order->value.strings) {
        const auto found = ops.find(op);
        // Multiplying on the right makes the last op listed act on a point first: [translate,
        // rotateXYZ, scale] scales, then rotates, then moves.
        if (auto opm = opMatrix(found == ops.end() ? nullptr : found->second, op)) m = m * *opm;
    }
    const Float3 cx{m.columns[0].x, m.columns[0].y, m.columns[0].z};
    const Float3 cy{m.columns[1].x, m.columns[1].y, m.columns[1].z};
    const Float3 cz{m.columns[2].x, m.columns[2].y, m.columns[2].z};
    Float3 s{length(cx), length(cy), length(cz)};
    // A negative determinant means a mirror, which no rotation can hold, so the sign goes on X
    // whichever axis the file mirrored. Scale (2, -3, 1) becomes (-2, 3, 1) with the axes (-1, 0,
    // 0), (0, -1, 0), (0, 0, 1): a half turn about Z that gives the same product.
    if (dot(cross(cx, cy), cz) < 0) s.x = -s.x;
    node.setPosition({m.columns[3].x, m.columns[3].y, m.columns[3].z});
    node.setScale(s);
    // A zero length has no direction to recover, and one that overflowed to infinity would divide
    // its axis down to zero, so the orientation is then left alone.
    if (s.x != 0 && s.y != 0 && s.z != 0 && std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z))
        node.setOrientation(Quaternion::fromBasis(cx / s.x, cy / s.y, cz / s.z));
}

// How a primvar's values map onto a mesh.
struct Primvar {
    const std::vector<double>* values = nullptr;
    std::size_t width = 0;
    const std::vector<double>* indices = nullptr;  // an indexed primvar
    enum class Rate { constant, uniform, vertex, faceVarying } rate = Rate::constant;
    std::size_t count = 0;  // elements addressed (values, or indices when indexed)
};

// Settles once how an attribute maps onto the mesh and checks it in full, so that sample can run
// per corner without tests. A primvar that fails is treated by mesh as absent and does not cost
// the geometry.
std::optional<Primvar> primvar(const UsdaPrim& prim, const std::string& name, std::size_t width,
                               std::size_t pointCount, std::size_t faceCount, std::size_t cornerCount) {
    const UsdaAttribute* a = prim.attribute(name);
    if (!isNumeric(a)) return std::nullopt;
    Primvar p;
    p.values = &a->value.numbers;
    p.width = a->value.kind == UsdaValue::Kind::array ? a->value.width : a->value.numbers.size();
    if (p.width != width || p.values->empty()) return std::nullopt;
    p.count = p.values->size() / width;
    // Saved before count is replaced below: the indices must stay under the number of values, not
    // of indices.
    const std::size_t valueCount = p.count;
    if (const UsdaAttribute* idx = prim.attribute(name + ":indices"); isNumeric(idx)) {
        p.indices = &idx->value.numbers;
        p.count = p.indices->size();
        for (double i : *p.indices)
            if (!toIndex(i, valueCount)) return std::nullopt;
    }
    // A recognised interpolation wins; otherwise the length decides. On a cube with 8 points, 6
    // faces and 24 corners, 24 elements mean faceVarying, 8 vertex and 6 uniform. Points are tried
    // first, so on a tetrahedron with 4 points and 4 faces, 4 elements are read per point.
    const std::string& interp = a->interpolation;
    if (interp == "constant")
        p.rate = Primvar::Rate::constant;
    else if (interp == "uniform")
        p.rate = Primvar::Rate::uniform;
    else if (interp == "vertex" || interp == "varying")
        p.rate = Primvar::Rate::vertex;
    else if (interp == "faceVarying")
        p.rate = Primvar::Rate::faceVarying;
    else if (p.count == pointCount)
        p.rate = Primvar::Rate::vertex;  // unstated: infer from the length
    else if (p.count == cornerCount)
        p.rate = Primvar::Rate::faceVarying;
    else if (p.count == faceCount)
        p.rate = Primvar::Rate::uniform;
    else
        p.rate = Primvar::Rate::constant;
    // Surplus elements are ignored, but too few refuse the primvar. The constant rate needs 1,
    // which catches an empty index list.
    const std::size_t needed = p.rate == Primvar::Rate::constant  ? 1
                               : p.rate == Primvar::Rate::uniform ? faceCount
                               : p.rate == Primvar::Rate::vertex  ? pointCount
                                                                  : cornerCount;
    if (p.count < needed) return std::nullopt;
    return p;
}

// Expects a Primvar made by primvar and counters from the same mesh. With width 2, corner 5 and
// indices[5] = 3, a faceVarying result points at values[6].
const double* sample(const Primvar& p, std::size_t face, std::size_t point, std::size_t corner) {
    std::size_t i = p.rate == Primvar::Rate::constant  ? 0
                    : p.rate == Primvar::Rate::uniform ? face
                    : p.rate == Primvar::Rate::vertex  ? point
                                                       : corner;
    if (p.indices) i = static_cast<std::size_t>((*p.indices)[i]);
    return p.values->data() + i * p.width;
}

// Prims are found by parent link and name, never by their full path text: a path's text grows
// with the depth and the length of every name above it, and a file of deep, long-named prims
// would otherwise cost memory and time quadratic in its size. Every look-up costs the length of
// the path it resolves, which is text of the file.
class Builder {
  public:
    // The whole layer is indexed before any node is made, because a mesh may bind a material that
    // comes later in the file.
    explicit Builder(const UsdaLayer& layer) {
        for (const UsdaPrim& prim : layer.prims) index(prim, nullptr);
    }

    NodePtr node(const UsdaPrim& prim) {
        auto n = Node::make();
        n->name = prim.name;
        applyTransform(prim, *n);
        if (const UsdaAttribute* vis = prim.attribute("visibility"); vis && !vis->value.strings.empty())
            n->hidden = vis->value.strings.front() == "invisible";
        if (prim.typeName == "Mesh") n->geometry = mesh(prim);
        for (const UsdaPrim& child : prim.children)
            if (makesNode(child)) n->addChild(node(child));
        return n;
    }

    static bool makesNode(const UsdaPrim& prim) {
        return prim.specifier == "def" && prim.typeName != "Material" && prim.typeName != "Shader" &&
               prim.typeName != "NodeGraph" && prim.typeName != "GeomSubset";
    }

  private:
    struct ChildKey {
        const UsdaPrim* parent;  // null for the layer's top level
        std::string_view name;
        bool operator==(const ChildKey&) const = default;
    };
    struct ChildKeyHash {
        std::size_t operator()(const ChildKey& k) const {
            return std::hash<std::string_view>{}(k.name) ^ (std::hash<const void*>{}(k.parent) * 31);
        }
    };

    void index(const UsdaPrim& prim, const UsdaPrim* parent) {
        parents_.emplace(&prim, parent);
        children_.emplace(ChildKey{parent, prim.name}, &prim);  // a repeated name: the first wins
        for (const UsdaPrim& c : prim.children) index(c, &prim);
    }

    // A relationship or connection target, absolute or relative to `from`, as the prim it names
    // (a property part is dropped); nothing when no prim has that path.
    const UsdaPrim* resolve(const UsdaPrim* from, std::string_view target) const {
        // A property follows a dot in the last segment, so only that one is searched; . and .. are
        // steps and stay whole. /Looks/Red/Surf.outputs:surface is cut to /Looks/Red/Surf, then
        // found in three look-ups from the top level.
        const std::size_t lastSlash = target.rfind('/');
        const std::size_t segment = lastSlash == std::string_view::npos ? 0 : lastSlash + 1;
        const std::string_view last = target.substr(segment);
        if (last != "." && last != "..") {
            if (const auto dot = last.find('.'); dot != std::string_view::npos)
                target = target.substr(0, segment + dot);
        }
        const UsdaPrim* at = from;  // null: the root above the top level
        if (target.starts_with('/')) {
            at = nullptr;
            target.remove_prefix(1);
        }
        while (!target.empty()) {
            const std::size_t slash = target.find('/');
            const std::string_view part = target.substr(0, slash);
            target = slash == std::string_view::npos ? std::string_view{} : target.substr(slash + 1);
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                // From a top-level prim this gives null, the root, where further .. steps stay.
                if (at) at = parents_.at(at);
                continue;
            }
            const auto found = children_.find(ChildKey{at, part});
            if (found == children_.end()) return nullptr;
            at = found->second;
        }
        return at;
    }

    // Gives every face corner a vertex of its own, since normals, uvs and colours can differ
    // between corners that share a point. Counts and indices are all checked before the main loop,
    // which then casts and indexes without tests.
    std::shared_ptr<Geometry> mesh(const UsdaPrim& prim) {
        const UsdaAttribute* points = prim.attribute("points");
        const UsdaAttribute* counts = prim.attribute("faceVertexCounts");
        const UsdaAttribute* indices = prim.attribute("faceVertexIndices");
        if (!isNumeric(points) || !isNumeric(counts) || !isNumeric(indices)) return nullptr;
        if (points->value.width != 3 || counts->value.width != 1 || indices->value.width != 1) return nullptr;
        const std::vector<double>& pts = points->value.numbers;
        const std::vector<double>& cnt = counts->value.numbers;
        const std::vector<double>& idx = indices->value.numbers;
        const std::size_t pointCount = pts.size() / 3;
        if (pointCount > UINT32_MAX) return nullptr;

        // Every face must fit in the index list; counts are checked before anything is sized by them.
        std::size_t corners = 0;
        for (double c : cnt) {
            // The limit is idx.size() + 1 because one face may use the whole list. Counts [4, 3]
            // with 6 indices pass 4, then fail at 4 + 3 = 7.
            const auto n = toIndex(c, idx.size() + 1);
            if (!n || corners + *n > idx.size()) return nullptr;
            corners += *n;
        }
        if (corners != idx.size()) return nullptr;
        for (double i : idx)
            if (!toIndex(i, pointCount)) return nullptr;

        auto normals = primvar(prim, "normals", 3, pointCount, cnt.size(), corners);
        if (!normals) normals = primvar(prim, "primvars:normals", 3, pointCount, cnt.size(), corners);
        const auto st = primvar(prim, "primvars:st", 2, pointCount, cnt.size(), corners);
        const auto colors = primvar(prim, "primvars:displayColor", 3, pointCount, cnt.size(), corners);
        bool leftHanded = false;
        if (const UsdaAttribute* o = prim.attribute("orientation"); o && !o->value.strings.empty())
            leftHanded = o->value.strings.front() == "leftHanded";

        MeshData m;
        m.positions.reserve(corners);
        std::size_t corner = 0;
        for (std::size_t face = 0; face < cnt.size(); ++face) {
            const auto n = static_cast<std::size_t>(cnt[face]);
            const auto base = static_cast<std::uint32_t>(m.positions.size());
            Float3 newell{};
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t point = static_cast<std::size_t>(idx[corner + k]);
                const double* p = pts.data() + 3 * point;
                m.positions.push_back({toFloat(p[0]), toFloat(p[1]), toFloat(p[2])});
                if (st) {
                    const double* t = sample(*st, face, point, corner + k);
                    m.uvs.push_back({toFloat(t[0]), 1 - toFloat(t[1])});  // the file's v runs up
                }
                if (colors && colors->rate != Primvar::Rate::constant) {
                    const double* c = sample(*colors, face, point, corner + k);
                    m.colors.push_back({toFloat(c[0]), toFloat(c[1]), toFloat(c[2]), 1});
                }
                if (normals) {
                    const double* v = sample(*normals, face, point, corner + k);
                    m.normals.push_back(normalize(Float3{toFloat(v[0]), toFloat(v[1]), toFloat(v[2])}));
                }
            }
            for (std::size_t k = 0; k < n; ++k) {
                // Newell's sum over all edges, with % n closing the loop, works even when the
                // first three corners lie in a line. For the square (0,0,0), (1,0,0), (1,1,0),
                // (0,1,0) only the third edge counts: (1 - 0) * (1 + 1) = 2 in z, so the normal is
                // (0, 0, 1).
                const Float3 a = m.positions[base + k], b = m.positions[base + (k + 1) % n];
                newell +=
                    Float3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
            }
            if (!normals) {
                // Negated for leftHanded to agree with the swapped winding below. It is pushed
                // once per corner to keep normals in step with positions.
                const Float3 fn = normalize(leftHanded ? -newell : newell);
                for (std::size_t k = 0; k < n; ++k) m.normals.push_back(fn);
            }
            // A fan from the first corner: a quad with base 4 gives (4, 5, 6) and (4, 6, 7). The
            // test is k + 1 < n because n - 1 would wrap round for an empty face; one or two
            // corners give no triangle.
            for (std::size_t k = 1; k + 1 < n; ++k) {
                const auto a = base, b = base + static_cast<std::uint32_t>(k), c = b + 1;
                if (leftHanded)
                    m.indices.insert(m.indices.end(), {a, c, b});
                else
                    m.indices.insert(m.indices.end(), {a, b, c});
            }
            corner += n;
        }

        auto geometry = Geometry::makeMesh(std::move(m));
        std::shared_ptr<Material> material;
        if (const UsdaAttribute* bind = prim.attribute("material:binding");
            bind && bind->value.kind == UsdaValue::Kind::path && !bind->value.strings.empty())
            material = boundMaterial(resolve(&prim, bind->value.strings.front()));
        // With no usable material bound, a constant displayColor becomes the diffuse colour.
        // Varying colours are already in the vertices, so the diffuse is white, and without any
        // colours it is grey.
        if (!material) {
            material = Material::make();
            material->lightingModel = LightingModel::physicallyBased;
            if (colors && colors->rate == Primvar::Rate::constant) {
                const double* c = sample(*colors, 0, 0, 0);
                material->diffuse.setColor({toFloat(c[0]), toFloat(c[1]), toFloat(c[2]), 1});
            } else {
                material->diffuse.setColor(colors ? Color::white() : Color{0.5f, 0.5f, 0.5f, 1});
            }
        }
        geometry->materials.push_back(std::move(material));
        return geometry;
    }

    // Makes one Material per prim and caches it, so meshes bound to the same prim share the object
    // and a later change to it reaches them all. Null, for a target that is missing or not a
    // Material, sends mesh to its fallback.
    std::shared_ptr<Material> boundMaterial(const UsdaPrim* mat) {
        if (!mat || mat->typeName != "Material") return nullptr;
        if (auto it = materials_.find(mat); it != materials_.end()) return it->second;
        const UsdaPrim* shader = nullptr;
        if (const UsdaAttribute* out = mat->attribute("outputs:surface");
            out && out->isConnection && !out->value.strings.empty())
            shader = resolve(mat, out->value.strings.front());
        if (!shader) {
            for (const UsdaPrim& c : mat->children) {
                const UsdaAttribute* id = c.attribute("info:id");
                if (c.typeName == "Shader" && id && !id->value.strings.empty() &&
                    id->value.strings.front() == "UsdPreviewSurface") {
                    shader = &c;
                    break;
                }
            }
        }
        auto material = Material::make();
        material->name = mat->name;
        material->lightingModel = LightingModel::physicallyBased;
        // The preview surface's own defaults.
        Color diffuse{0.18f, 0.18f, 0.18f, 1};
        float roughness = 0.5f, metallic = 0, opacity = 1;
        Color emissive{0, 0, 0, 1};
        if (shader) {
            // Returns the numbers of a literal input of exactly this width, or null so that the
            // default stays. A connection is refused by isNumeric and keeps the default too.
            const auto input = [&](const char* name, std::size_t width) -> const double* {
                const UsdaAttribute* a = shader->attribute(name);
                return isNumeric(a) && a->value.kind != UsdaValue::Kind::array &&
                               a->value.numbers.size() == width
                           ? a->value.numbers.data()
                           : nullptr;
            };
            if (const double* c = input("inputs:diffuseColor", 3))
                diffuse = {toFloat(c[0]), toFloat(c[1]), toFloat(c[2]), 1};
            if (const double* c = input("inputs:emissiveColor", 3))
                emissive = {toFloat(c[0]), toFloat(c[1]), toFloat(c[2]), 1};
            if (const double* v = input("inputs:roughness", 1)) roughness = toFloat(*v);
            if (const double* v = input("inputs:metallic", 1)) metallic = toFloat(*v);
            if (const double* v = input("inputs:opacity", 1)) opacity = toFloat(*v);
        }
        diffuse.a = opacity;
        material->diffuse.setColor(diffuse);
        material->roughness.setNumber(roughness);
        material->metalness.setNumber(metallic);
        if (emissive.r != 0 || emissive.g != 0 || emissive.b != 0) material->emission.setColor(emissive);
        materials_.emplace(mat, material);
        return material;
    }

    std::unordered_map<const UsdaPrim*, const UsdaPrim*> parents_;
    std::unordered_map<ChildKey, const UsdaPrim*, ChildKeyHash> children_;
    std::unordered_map<const UsdaPrim*, std::shared_ptr<Material>> materials_;
};

}  // namespace

// The Builder and its material cache last for one call, so two scenes made from one layer share no
// materials.
std::shared_ptr<Scene> makeScene(const UsdaLayer& layer) {
    auto scene = Scene::make();
    Builder builder(layer);
    for (const UsdaPrim& prim : layer.prims)
        if (Builder::makesNode(prim)) scene->rootNode()->addChild(builder.node(prim));
    return scene;
}

// Null comes only from a failed parse. The layer ends with this call, after the Builder that
// pointed into it.
std::shared_ptr<Scene> readUsdaScene(std::string_view text) {
    const auto layer = parseUsda(text);
    if (!layer) return nullptr;
    return makeScene(*layer);
}

}  // namespace platform
