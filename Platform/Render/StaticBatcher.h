#pragma once
// Merged draws of resting items that share a material. Mesa's software rasteriser spends about
// 45 µs on each draw call whatever its size, and most of the garage (floor, walls, shelves, the
// car's body) never moves, so the items that have rested for kRestFrames drawn frames are drawn
// as one pre-transformed (world-space) vertex and index buffer per material and face mode. A
// merged buffer is rebuilt only when its set of members or any member (geometry, version,
// transform) changes; moving items (doors, wheels, the cable) leave it and draw on their own.
// Merged geometry is transformed on the CPU, so its edges may round a little differently from the
// item drawn on its own; nothing else about the pixels changes. That rounding also decides depth
// ties, so an item whose bounds touch a blended (see-through) item's never counts as resting: a
// blended surface lying on an opaque one (the car's glasshouse on its shoulder) is depth-tested
// against the opaque depth after the opaque pass, and a merged opaque surface would hide it over
// whole patches where the item drawn on its own lets it through.
// Thread rule: one per renderer, used only on the thread where the renderer's context is current
// (the GlObject rule). Pointers it returns stay valid until the next observe().

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "Platform/Render/GpuCache.h"
#include "Platform/Render/RenderFrame.h"

namespace platform {

class StaticBatcher {
  public:
    static constexpr int kRestFrames = 8;

    // A frame is being drawn: each item is compared with the item at its index in the frame before,
    // and merged buffers no frame asked for since the last observe() are freed.
    void observe(const RenderFrame& frame);
    // Whether item `index` of the frame observed last has rested (same geometry, version, material
    // and transform) for kRestFrames frames, and its world bounds touch no blended item's.
    bool resting(std::size_t index) const;

    // Whether the renderer draws `material` blended, after the opaque items and without merging.
    static bool drawnBlended(const Material* material);

    // The merged buffer of `members` (indices into `frame.items`, in draw order, at least two),
    // all drawn with `material` and the same face mode; built when the set or a member changed.
    // Null when the members have nothing to draw.
    GpuMesh* merged(const RenderFrame& frame, const std::vector<std::size_t>& members,
                    const Material* material, bool twoSided);

    // Whether a surface modifier reads positions only as world positions
    // (scn_node.modelTransform * vec4(_surface.position, 1.0)), so it shades merged geometry,
    // whose model transform is the identity, as it shades the item on its own.
    static bool modifierAllowsMerging(std::string_view modifier);

    int buffersBuilt() const { return built_; }

  private:
    struct Member {
        const Geometry* geometry = nullptr;
        std::uint64_t version = 0;
        const Material* material = nullptr;
        Float4x4 world;
        bool operator==(const Member&) const = default;
    };
    struct Batch {
        std::vector<Member> members;
        std::vector<std::weak_ptr<const Geometry>> owners;  // a freed geometry's address may come back
        GpuMesh mesh;
        bool used = false;
    };
    using Key = std::pair<const Material*, bool>;

    static Member memberOf(const RenderItem& item);
    static Bounds worldBounds(const RenderItem& item);

    std::vector<Member> previous_;
    std::vector<int> restFrames_;
    std::vector<Bounds> bounds_;  // world bounds of each item, updated when the item changes
    std::vector<Bounds> blended_;
    std::map<Key, Batch> batches_;
    std::vector<Member> scratch_;
    int built_ = 0;
};

}  // namespace platform
