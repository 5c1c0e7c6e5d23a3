// What the shadow map needs from one frame to the next, decided without a GL context.

#include "Platform/Render/ShadowMapPlan.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace platform {
namespace {

// Casters point at these shapes without owning them, so the scene must outlive every caster list
// made from it.
struct Scene3 {
    std::shared_ptr<Geometry> floor = Geometry::makeBox(7, 0.1f, 7), car = Geometry::makeBox(2, 1.5f, 4),
                              cable = Geometry::makeCylinder(0.03f, 1);
};

// A caster at x in the light's clip space, a tenth wide.
ShadowCaster caster(const Geometry& g, float x, bool moving = false, int stillFrames = 0) {
    // The bounds ignore the geometry's real size, so patches can be worked out by hand: x = -0.5
    // spans -0.55 to -0.45. The version is copied now, so a later reshape leaves this caster with
    // the old one.
    ShadowCaster c;
    c.geometry = &g;
    c.version = g.version();
    c.world = Float4x4::translation({x, 0, 0});
    c.lo = {x - 0.05f, -0.05f};
    c.hi = {x + 0.05f, 0.05f};
    c.moving = moving;
    c.stillFrames = stillFrames;
    return c;
}

TEST(ShadowMapPlanTest, KeepsDrawsWholeOrPatchesUnderWhatMoved) {
    Scene3 s;
    struct Case {
        const char* name;
        std::vector<ShadowCaster> drawn;
        std::function<std::vector<ShadowCaster>()> now;  // built after `drawn`, so versions can move on
        // False means the earlier map cannot be used again, which forces a full draw even when the
        // casters are identical.
        bool sameMap;
        ShadowMapAction action;
        // Expected state of the cable (index 2) afterwards, and the patch's x extent if any.
        bool cableMoving;
        int cableStillFrames;
        float dirtyLo = 0, dirtyHi = 0;
        // Whether the map of resting casters must be redrawn somewhere, because the cable has just
        // left it.
        bool stillDirty = false;
        // Whether slot 2 is the one index listed as having come to rest in this frame.
        bool cableSettled = false;
    };
    // The slot order matters: the checks below read the floor at 0, the car at 1 and the cable at
    // 2.
    const std::vector<ShadowCaster> resting{caster(*s.floor, 0), caster(*s.car, 0.3f),
                                            caster(*s.cable, -0.5f)};
    const std::vector<ShadowCaster> swaying{caster(*s.floor, 0), caster(*s.car, 0.3f),
                                            caster(*s.cable, -0.5f, true, 0)};
    const Case cases[] = {
        {"no map yet", {}, [&] { return resting; }, false, ShadowMapAction::full, false, 0},
        {"the light moved", resting, [&] { return resting; }, false, ShadowMapAction::full, false, 0},
        {"a caster more", resting,
         [&] {
             auto v = resting;
             v.push_back(caster(*s.car, 0.9f));
             return v;
         },
         true, ShadowMapAction::full, false, 0},
        {"another geometry in a slot", resting,
         [&] {
             auto v = resting;
             // The count and the bounds stay the same here; only the geometry in the slot differs,
             // and that alone calls for a full draw.
             v[2] = caster(*s.car, -0.5f);
             return v;
         },
         true, ShadowMapAction::full, false, 0},
        {"nothing moved", resting, [&] { return resting; }, true, ShadowMapAction::keep, false, 1},
        {"the cable moved 1 cm: patch over where it was and is, and out of the still map", resting,
         [&] {
             auto v = resting;
             // The cable spanned -0.55 to -0.45 and now spans -0.54 to -0.44, so the patch covers
             // both, from -0.55 to -0.44.
             v[2] = caster(*s.cable, -0.49f);
             return v;
         },
         true, ShadowMapAction::patch, true, 0, -0.55f, -0.44f, true},
        {"a creep below what the map shows keeps the drawn transform", resting,
         [&] {
             auto v = resting;
             // So small a step counts as rest: the still frames go from 0 to 1 instead of starting
             // over.
             v[2] = caster(*s.cable, -0.5f + 1e-5f);
             return v;
         },
         true, ShadowMapAction::keep, false, 1},
        {"a moving cable moves again: already out of the still map", swaying,
         [&] {
             auto v = swaying;
             // The old span of -0.55 to -0.45 joined with the new one of -0.57 to -0.47 gives
             // -0.57 to -0.45.
             v[2] = caster(*s.cable, -0.52f);
             return v;
         },
         true, ShadowMapAction::patch, true, 0, -0.57f, -0.45f, false},
        {"a moving cable rests a frame: kept, still counted as moving", swaying, [&] { return resting; },
         true, ShadowMapAction::keep, true, 1},
        {"a moving cable rests its settling frame: back into the still map",
         {caster(*s.floor, 0), caster(*s.car, 0.3f), caster(*s.cable, -0.5f, true, kShadowSettledFrames - 1)},
         [&] { return resting; },
         true,
         ShadowMapAction::keep,
         false,
         kShadowSettledFrames,
         0,
         0,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ShadowCaster> now = c.now();
        // With both fields cleared, whatever they hold after the call was put there by
        // planShadowMap, working from the drawn list.
        for (ShadowCaster& n : now) n.moving = false, n.stillFrames = 0;  // as the renderer gathers them
        const ShadowMapPlan plan = planShadowMap(c.drawn, now, c.sameMap);
        EXPECT_EQ(plan.action, c.action);
        if (c.action == ShadowMapAction::full) {
            // The checks after this one are skipped for a full draw, because the drawn list may be
            // empty and the current one may hold four casters.
            for (const ShadowCaster& n : now) EXPECT_FALSE(n.moving);
            continue;
        }
        ASSERT_EQ(now.size(), 3u);
        EXPECT_EQ(now[2].moving, c.cableMoving);
        EXPECT_EQ(now[2].stillFrames, c.cableStillFrames);
        EXPECT_EQ(plan.dirty.empty(), c.action != ShadowMapAction::patch);
        if (c.action == ShadowMapAction::patch) {
            EXPECT_NEAR(plan.dirty.lo.x, c.dirtyLo, 1e-4f);
            EXPECT_NEAR(plan.dirty.hi.x, c.dirtyHi, 1e-4f);
            // The car spans 0.25 to 0.35, well away from either patch.
            EXPECT_FALSE(plan.dirty.touches(now[1])) << "the car is not redrawn";
        }
        EXPECT_EQ(!plan.stillDirty.empty(), c.stillDirty);
        // The last case enters with one still frame fewer than kShadowSettledFrames. This frame
        // completes the count, so the cable stops being moving and its index is listed.
        EXPECT_EQ(plan.settled == std::vector<std::size_t>{2}, c.cableSettled);
        // The whole caster is compared, so its transform and bounds must equal the drawn ones. The
        // braces follow the member order of ShadowCaster and must change with it.
        EXPECT_EQ(now[0], c.drawn[0].moving ? now[0]
                                            : (ShadowCaster{c.drawn[0].geometry, c.drawn[0].version,
                                                            c.drawn[0].world, c.drawn[0].lo, c.drawn[0].hi,
                                                            false, c.drawn[0].stillFrames + 1}))
            << "the resting floor only counts another still frame";
    }
}

TEST(ShadowMapPlanTest, AReshapedCasterIsPatchedEvenWhereItStands) {
    Scene3 s;
    const std::vector<ShadowCaster> drawn{caster(*s.floor, 0), caster(*s.cable, -0.5f)};
    // The reshape must fall between the two lists: the drawn one keeps the old version and the
    // next one picks up the new. Geometry pointer, transform and bounds stay equal, so the version
    // alone causes the patch.
    s.cable->setCylinder({0.03f, 1.2f});
    std::vector<ShadowCaster> now{caster(*s.floor, 0), caster(*s.cable, -0.5f)};
    const ShadowMapPlan plan = planShadowMap(drawn, now, true);
    EXPECT_EQ(plan.action, ShadowMapAction::patch);
    EXPECT_TRUE(now[1].moving);
}

}  // namespace
}  // namespace platform
