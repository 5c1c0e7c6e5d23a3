#include "Platform/Render/ShadowMapPlan.h"

#include <cmath>

namespace platform {
namespace {

// More than about 0.1 mm anywhere in a few metres: smaller moves cannot show in a shadow map.
bool movedVisibly(const Float4x4& a, const Float4x4& b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::abs(a.at(r, c) - b.at(r, c)) > 2e-5f) return true;
    return false;
}

}  // namespace

ShadowMapPlan planShadowMap(const std::vector<ShadowCaster>& drawn, std::vector<ShadowCaster>& now,
                            bool sameMap) {
    ShadowMapPlan plan;
    bool full = !sameMap || now.size() != drawn.size();
    for (std::size_t i = 0; !full && i < now.size(); ++i) {
        ShadowCaster& c = now[i];
        const ShadowCaster& then = drawn[i];
        if (c.geometry != then.geometry) {
            full = true;
        } else if (c.version != then.version || movedVisibly(c.world, then.world)) {
            plan.dirty.add(c);
            plan.dirty.add(then);
            // Leaving the still map: it must lose this caster where it was.
            if (!then.moving) plan.stillDirty.add(then);
            c.moving = true;
            c.stillFrames = 0;
        } else {
            c = then;
            ++c.stillFrames;
        }
    }
    if (full) {
        for (ShadowCaster& c : now) c = ShadowCaster{c.geometry, c.version, c.world, c.lo, c.hi};
        plan.action = ShadowMapAction::full;
        return plan;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].moving && now[i].stillFrames == kShadowSettledFrames) {
            plan.settled.push_back(i);
            now[i].moving = false;
        }
    }
    plan.action = plan.dirty.empty() ? ShadowMapAction::keep : ShadowMapAction::patch;
    return plan;
}

}  // namespace platform
