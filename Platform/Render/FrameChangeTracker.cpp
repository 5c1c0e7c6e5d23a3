/*
 * Compares a collected frame with a snapshot of the last one drawn to decide whether drawing again
 * would show anything new. changed() also updates the per-item motion history, so it is meant to
 * see each collected frame; drawn() follows only when the frame was really drawn, and replaces the
 * snapshot. Small movements therefore add up against the last drawn position, not against the
 * previous frame. Items are matched by their index in the frame.
 */
#include "Platform/Render/FrameChangeTracker.h"

#include <algorithm>
#include <cmath>

#include "Platform/Render/FrameRenderer.h"

namespace platform {
namespace {

// A plain text search, so the names count even inside a shader comment or a longer identifier;
// such a match only costs extra drawing.
bool readsFrameTime(const Material& m) {
    return std::any_of(m.shaderModifiers.begin(), m.shaderModifiers.end(), [](const auto& entry) {
        return entry.second.find("scn_frame.time") != std::string::npos ||
               entry.second.find("u_time") != std::string::npos;
    });
}

// Screen position in pixels of a world point, or nothing when it is not in front of the camera.
bool toPixels(const Float4x4& viewProjection, Float3 p, int width, int height, Float2& out) {
    // The offset to the screen centre is left out because the caller only subtracts positions: x/w
    // of 0.5 at width 800 gives 200 pixels.
    const Float4 clip = viewProjection * Float4{p.x, p.y, p.z, 1};
    if (!(clip.w > 1e-6f)) return false;
    out = {clip.x / clip.w * 0.5f * static_cast<float>(width),
           clip.y / clip.w * 0.5f * static_cast<float>(height)};
    return true;
}

}  // namespace

bool FrameChangeTracker::itemChanged(const Item& drawn, const RenderItem& now, bool atRest,
                                     const Float4x4& viewProjection, int width, int height) const {
    if (!now.geometry || !sameOwner(drawn.geometry, now.geometry) ||
        drawn.version != now.geometry->version() || drawn.material != now.material ||
        drawn.castsShadow != now.castsShadow)
        return true;
    if (drawn.world == now.world) return false;
    if (atRest) return true;  // at rest, but not where it was drawn
    // Still moving: it counts once any corner of its bounds has moved kMotionPixels.
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the low or high bound per axis: i = 5 gives hi.x, lo.y, hi.z.
        const Float3 corner{i & 1 ? drawn.hi.x : drawn.lo.x, i & 2 ? drawn.hi.y : drawn.lo.y,
                            i & 4 ? drawn.hi.z : drawn.lo.z};
        Float2 a, b;
        if (!toPixels(viewProjection, transformPoint(drawn.world, corner), width, height, a) ||
            !toPixels(viewProjection, transformPoint(now.world, corner), width, height, b))
            return true;
        const float dx = b.x - a.x, dy = b.y - a.y;
        // Compared as squares: a shift of (1.2, 1.5) gives 3.69, under 4, and waits; (1.5, 1.5)
        // gives 4.5 and is drawn. The negated test also counts NaN as a change.
        if (!(dx * dx + dy * dy < kMotionPixels * kMotionPixels)) return true;
    }
    return false;
}

bool FrameChangeTracker::changed(const RenderFrame& frame, int width, int height) {
    // The item counts are compared here, before the loop below indexes both lists together.
    bool differs = !valid_ || animated_ || width != width_ || height != height_ ||
                   !(frame.background == background_) || !(frame.camera == camera_) ||
                   frame.lights != lights_ || frame.items.size() != items_.size();
    if (!differs) {
        const Float4x4 viewProjection = FrameRenderer::viewProjection(
            frame.camera, static_cast<float>(width) / static_cast<float>(height));
        const bool havePrevious = previous_.size() == frame.items.size();
        for (std::size_t i = 0; i < items_.size() && !differs; ++i) {
            // The stored count does not include this frame yet, hence the + 1: a stored 2 and the
            // same transform again make 3, at rest. Without a history every item is compared
            // exactly.
            const bool atRest = !havePrevious || (frame.items[i].world == previous_[i] &&
                                                  unchangedFrames_[i] + 1 >= kRestFrames);
            differs = itemChanged(items_[i], frame.items[i], atRest, viewProjection, width, height);
        }
        // Every material drawn is still in use by an item of this frame, so it is alive to compare.
        for (std::size_t s = 0; s < materialKeys_.size() && !differs; ++s) {
            if (materialKeys_[s]) differs = !(*materialKeys_[s] == materials_[s]);
        }
    }
    if (previous_.size() != frame.items.size()) {
        previous_.assign(frame.items.size(), Float4x4{});
        unchangedFrames_.assign(frame.items.size(), 0);
    }
    // Runs even when a difference was found, or the history would miss the frames that get drawn.
    for (std::size_t i = 0; i < frame.items.size(); ++i) {
        const bool same = frame.items[i].world == previous_[i];
        unchangedFrames_[i] = same ? std::min(unchangedFrames_[i] + 1, kRestFrames) : 0;
        previous_[i] = frame.items[i].world;
    }
    return differs;
}

void FrameChangeTracker::drawn(const RenderFrame& frame, int width, int height) {
    valid_ = true;
    width_ = width;
    height_ = height;
    background_ = frame.background;
    camera_ = frame.camera;
    lights_ = frame.lights;
    // Old entries survive the resize, so the loop can reuse their bounds.
    items_.resize(frame.items.size());
    std::size_t slots = 0;
    animated_ = false;
    for (std::size_t i = 0; i < frame.items.size(); ++i) {
        const RenderItem& r = frame.items[i];
        Item& item = items_[i];
        const std::uint64_t version = r.geometry ? r.geometry->version() : 0;
        // A mesh's bounds walk all its points: kept while the geometry stays the same.
        if (!r.geometry || !sameOwner(item.geometry, r.geometry) || item.version != version) {
            item.geometry = r.geometry;
            item.version = version;
            item.lo = item.hi = {};
            if (r.geometry) r.geometry->bounds(item.lo, item.hi);
        }
        item.material = r.material;
        item.world = r.world;
        item.castsShadow = r.castsShadow;
        const auto begin = materialKeys_.begin();
        // Each distinct material gets one slot; keys from index slots onward are left from an
        // earlier frame and must not match. Materials A, B, A fill two slots.
        if (std::find(begin, begin + static_cast<std::ptrdiff_t>(slots), r.material) !=
            begin + static_cast<std::ptrdiff_t>(slots))
            continue;
        if (materialKeys_.size() <= slots) {
            materialKeys_.push_back(nullptr);
            materials_.emplace_back();
        }
        materialKeys_[slots] = r.material;
        if (r.material) {
            // Assigned only when it differs, so a steady scene copies no strings.
            if (!(materials_[slots] == *r.material)) materials_[slots] = *r.material;
            animated_ = animated_ || readsFrameTime(*r.material);
        }
        ++slots;
    }
    // Cuts off slots left from a frame with more materials, which changed() would otherwise still
    // compare.
    materialKeys_.resize(slots);
    materials_.resize(slots);
}

}  // namespace platform
