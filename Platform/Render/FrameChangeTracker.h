#pragma once
// Whether a collected frame would draw differently from the last frame drawn, so that a view whose
// scene stands still shows its last frame again instead of drawing it. Decided by comparing values:
//   [X] Exact: the view size, background, camera, lights, the list of items (geometry and its
//       version, material and every value of it, shadow casting) and the transform of every item
//       that has come to rest (the same for three frames in a row: the link at the cable's pinned
//       end creeps by a last bit now and then, holding each value for a frame or two, and counting
//       one unchanged frame as rest drew the whole scene for it about every 14 s of idling).
//   [X] One allowance for items still in motion: one whose bounds have moved less than two pixels
//       on screen since they were last drawn waits. The charging cable never rests bit for bit:
//       its sideways current, 0.08 × sin(0.9 t), drives it forever (about a third of a pixel back
//       and forth from the default camera), and its sag depends on the step length, because six
//       relaxation passes do not converge (steady steps of 0.033 s and of 1/60 s hang it 0.1 m
//       apart). Where drawing is slow, the long step after each drawn frame kicks it by about
//       25 mm, a pixel and a half from the default camera, and a finer rule kept redrawing to
//       follow the kicks of its own frames. Once an item stops, any difference at all is drawn,
//       so a settled frame is always drawn from the exact values.
//   [X] A material whose shader modifier reads the frame time is animated: every frame is new.
// Plain data, no GL; used on the thread that draws, one tracker per view.

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Render/RenderFrame.h"

namespace platform {

class FrameChangeTracker {
  public:
    // True when `frame` at width x height differs from the last frame passed to drawn() (or none
    // was). Remembers the frame's transforms to tell resting items from moving ones.
    bool changed(const RenderFrame& frame, int width, int height);
    // `frame` was drawn at width x height.
    void drawn(const RenderFrame& frame, int width, int height);
    // Forget the last drawn frame: the next one counts as changed.
    void reset() { valid_ = false; }

    static constexpr float kMotionPixels = 2.0f;
    // An item is at rest once its transform has stayed the same for this many frames in a row.
    static constexpr int kRestFrames = 3;

  private:
    struct Item {
        std::weak_ptr<const Geometry> geometry;  // a freed geometry's address may come back for another
        std::uint64_t version = 0;
        const Material* material = nullptr;
        Float4x4 world;
        Float3 lo, hi;  // local bounds
        bool castsShadow = true;
    };

    bool itemChanged(const Item& drawn, const RenderItem& now, bool atRest, const Float4x4& viewProjection,
                     int width, int height) const;

    bool valid_ = false;
    int width_ = 0, height_ = 0;
    Color background_;
    RenderCamera camera_;
    std::vector<RenderLight> lights_;
    std::vector<Item> items_;
    std::vector<const Material*> materialKeys_;
    std::vector<Material> materials_;  // the values drawn, by slot
    bool animated_ = false;
    std::vector<Float4x4> previous_;    // the transforms of the frame looked at last
    std::vector<int> unchangedFrames_;  // frames in a row each transform stayed, up to kRestFrames
};

}  // namespace platform
