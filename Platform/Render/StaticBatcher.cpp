/*
 * Replaces many draws of unmoving items with one world-space mesh per material and face mode. Each
 * frame starts with observe(), which counts how long the item at each index has stayed unchanged
 * and drops batches that went unused; resting() then reads those counts, and merged() builds or
 * reuses a batch for the chosen members. Motion state is tied to an item's index, so the indices
 * given to resting() and merged() must come from the frame observed last.
 */
#include "Platform/Render/StaticBatcher.h"

#include <algorithm>
#include <cmath>

#include "Platform/Render/RenderMath.h"

namespace platform {

StaticBatcher::Member StaticBatcher::memberOf(const RenderItem& item) {
    const Geometry* g = item.geometry.get();
    return {g, g ? g->version() : 0, item.material, item.world};
}

Bounds StaticBatcher::worldBounds(const RenderItem& item) {
    Bounds local;
    if (!item.geometry) return local;
    Float3 lo, hi;
    item.geometry->bounds(lo, hi);
    local.add(lo);
    local.add(hi);
    return transformBounds(local, item.world);
}

// A null material, or a diffuse that is not a plain colour, counts as opaque.
bool StaticBatcher::drawnBlended(const Material* material) {
    // A diffuse colour that lets light through. Images carry their own alpha but are drawn opaque:
    // sorting per texel is not possible anyway.
    const Color* diffuse = material ? material->diffuse.color() : nullptr;
    return diffuse && diffuse->a < 0.999f;
}

namespace {

// Closed boxes that meet, with room for the rounding of their corners: a shared face counts.
bool touch(const Bounds& a, const Bounds& b) {
    const auto apart = [](float lo1, float hi1, float lo2, float hi2) {
        // The slack grows with the coordinates: boxes spanning 4 to 5 and 5.0003 to 6 get 0.0006
        // and still touch. Below 1 it stays at 0.0001.
        const float slack =
            1e-4f * std::max({1.0f, std::fabs(lo1), std::fabs(hi1), std::fabs(lo2), std::fabs(hi2)});
        return lo1 > hi2 + slack || lo2 > hi1 + slack;
    };
    return !a.empty() && !b.empty() && !apart(a.lo.x, a.hi.x, b.lo.x, b.hi.x) &&
           !apart(a.lo.y, a.hi.y, b.lo.y, b.hi.y) && !apart(a.lo.z, a.hi.z, b.lo.z, b.hi.z);
}

}  // namespace

void StaticBatcher::observe(const RenderFrame& frame) {
    restFrames_.resize(frame.items.size(), 0);
    previous_.resize(frame.items.size());
    bounds_.resize(frame.items.size());
    blended_.clear();
    for (std::size_t i = 0; i < frame.items.size(); ++i) {
        const Member now = memberOf(frame.items[i]);
        if (now == previous_[i]) {
            if (restFrames_[i] < kRestFrames) ++restFrames_[i];
        } else {
            // An item inserted mid-list shifts those behind it, and each that now differs from its
            // slot starts again at zero.
            restFrames_[i] = 0;
            previous_[i] = now;
            bounds_[i] = worldBounds(frame.items[i]);
        }
        // Tested every frame, not only on a change, because Member compares the material's address
        // and not its colour.
        if (drawnBlended(frame.items[i].material)) blended_.push_back(bounds_[i]);
    }
    // Only resting items can be merged, so only they need the (few) blended items' bounds.
    for (std::size_t i = 0; i < frame.items.size() && !blended_.empty(); ++i) {
        if (restFrames_[i] < kRestFrames) continue;
        // One short of resting, so the item rests again at the first observe() after the contact
        // ends. A blended item touches its own bounds and is held back too.
        for (const Bounds& b : blended_)
            if (touch(bounds_[i], b)) restFrames_[i] = kRestFrames - 1;
    }
    // A batch survives only if merged() asked for it since the previous observe(); the flags are
    // then cleared for this frame.
    std::erase_if(batches_, [](const auto& entry) { return !entry.second.used; });
    for (auto& [key, batch] : batches_) batch.used = false;
}

bool StaticBatcher::resting(std::size_t index) const {
    return index < restFrames_.size() && restFrames_[index] >= kRestFrames;
}

// Works by counting text: a modifier with one world-position use and a separate
// _surface.position.y counts 2 against 1 and is refused. Different spacing is refused as well,
// which only costs the merge.
bool StaticBatcher::modifierAllowsMerging(std::string_view modifier) {
    const auto count = [modifier](std::string_view word) {
        std::size_t n = 0;
        for (std::size_t at = modifier.find(word); at != std::string_view::npos;
             at = modifier.find(word, at + 1))
            ++n;
        return n;
    };
    const std::size_t worldUses = count("scn_node.modelTransform * vec4(_surface.position");
    // Any other use of the node's transforms or of the model-space position would see the merge.
    return count("scn_node") == worldUses && count("_surface.position") == worldUses;
}

GpuMesh* StaticBatcher::merged(const RenderFrame& frame, const std::vector<std::size_t>& members,
                               const Material* material, bool twoSided) {
    // One batch per key: a second call with the same key but other members overwrites the mesh
    // returned earlier.
    Batch& batch = batches_[Key{material, twoSided}];
    batch.used = true;
    scratch_.clear();
    for (std::size_t i : members) scratch_.push_back(memberOf(frame.items[i]));
    bool same = batch.members == scratch_;
    for (std::size_t k = 0; same && k < members.size(); ++k)
        same = sameOwner(batch.owners[k], frame.items[members[k]].geometry);
    // An empty result is remembered too: without a vertex array the answer is null again, with no
    // rebuild.
    if (same) return batch.mesh.vao ? &batch.mesh : nullptr;

    batch.members = scratch_;
    batch.owners.clear();
    batch.mesh = GpuMesh{};
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    for (std::size_t i : members) {
        const RenderItem& item = frame.items[i];
        // Added before the skips below, so owners[k] always matches members[k].
        batch.owners.push_back(item.geometry);
        if (!item.geometry) continue;
        const MeshVertices data = meshVertices(*item.geometry);
        if (data.indices.empty()) continue;
        // The same matrices the vertex shader would apply to the item on its own.
        const Float4x4& world = item.world;
        const Float4x4 normalTransform = transpose(inverse(world).value_or(Float4x4{}));
        // Indices restart at zero in each geometry; after one of 24 vertices, the next one's index
        // 0 becomes 24.
        const auto base = static_cast<std::uint32_t>(vertices.size() / kFloatsPerVertex);
        for (std::size_t v = 0; v < data.vertices.size(); v += kFloatsPerVertex) {
            const float* in = &data.vertices[v];
            const Float3 p = transformPoint(world, {in[0], in[1], in[2]});
            const Float4 n = normalTransform * Float4{in[3], in[4], in[5], 0};
            vertices.insert(vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
            vertices.insert(vertices.end(), in + 6, in + kFloatsPerVertex);
            batch.mesh.bounds.add(p);
        }
        for (std::uint32_t index : data.indices) indices.push_back(base + index);
    }
    if (indices.empty()) return nullptr;
    batch.mesh.hasColors = true;
    uploadMesh(batch.mesh, vertices, indices);
    ++built_;
    return &batch.mesh;
}

}  // namespace platform
