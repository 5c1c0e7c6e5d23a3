#pragma once
// What the shadow map needs this frame, decided from the casters it shows and the casters of this
// frame, without GL: keep it, draw it whole, or patch it under the casters that moved. A patch copies
// the still casters (kept in a second map) under the moving ones and draws the moving ones on top,
// so a swaying cable costs a copy and 13 small draws instead of a redraw of the floor and walls.
// Plain data; ShadowMap carries a plan out.

#include <cstdint>
#include <vector>

#include "Platform/Core/SimdMath.h"
#include "Platform/Scene/Geometry.h"

namespace platform {

struct ShadowCaster {
    const Geometry* geometry = nullptr;
    std::uint64_t version = 0;
    Float4x4 world;
    Float2 lo, hi;        // bounds in the light's clip space (x, y)
    bool moving = false;  // drawn in the shadow map only, not in the still map
    int stillFrames = 0;  // frames since it last moved

    bool operator==(const ShadowCaster&) const = default;
};

// A caster that has stopped for this many frames goes back into the still map.
inline constexpr int kShadowSettledFrames = 8;

// A rectangle in the light's clip space (x, y); empty until something is added.
struct LightRect {
    Float2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    void add(const ShadowCaster& c) {
        lo = {lo.x < c.lo.x ? lo.x : c.lo.x, lo.y < c.lo.y ? lo.y : c.lo.y};
        hi = {hi.x > c.hi.x ? hi.x : c.hi.x, hi.y > c.hi.y ? hi.y : c.hi.y};
    }
    bool empty() const { return lo.x > hi.x; }
    bool touches(const ShadowCaster& c) const {
        return !(c.hi.x < lo.x || c.lo.x > hi.x || c.hi.y < lo.y || c.lo.y > hi.y);
    }
};

enum class ShadowMapAction { keep, full, patch };

struct ShadowMapPlan {
    ShadowMapAction action = ShadowMapAction::keep;
    LightRect dirty;       // patch: redrawn from the still map plus the moving casters
    LightRect stillDirty;  // patch: casters that left the still map, to be cleared out of it there
    // Casters that rested kShadowSettledFrames: to be drawn into the still map before anything else;
    // `now` already counts them as still (a full draw makes every caster still anyway).
    std::vector<std::size_t> settled;
};

// `drawn` is what the map shows (empty when there is no map); `now` this frame's casters in draw
// order, with moving and stillFrames left default. `sameMap` is false when the map's size or the
// light's projection changed. Fills in `now`'s motion state; afterwards `now` describes the map as
// the plan leaves it. A caster that moved less than a shadow map can show (about 0.1 mm) keeps the
// transform it was drawn with, so a settling spring's last creep neither redraws nor adds up.
[[nodiscard]] ShadowMapPlan planShadowMap(const std::vector<ShadowCaster>& drawn,
                                          std::vector<ShadowCaster>& now, bool sameMap);

}  // namespace platform
