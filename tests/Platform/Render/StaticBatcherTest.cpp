// The batcher's rules that need no GL: which items count as resting (not those a blended item
// touches), and which surface modifiers shade merged (world-space) geometry as they shade the
// item on its own.

#include "Platform/Render/StaticBatcher.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(StaticBatcherTest, AnItemRestsAfterItsFramesUnchangedAndAnyChangeStartsOver) {
    auto box = Geometry::makeBox(1, 1, 1);
    auto sphere = Geometry::makeBox(2, 2, 2);
    Material a, b;
    RenderFrame frame;
    frame.items = {{box, &a, Float4x4{}, true}, {sphere, &b, Float4x4{}, true}};
    StaticBatcher batcher;
    for (int i = 0; i < StaticBatcher::kRestFrames; ++i) {
        batcher.observe(frame);
        EXPECT_FALSE(batcher.resting(0)) << "frame " << i;
    }
    batcher.observe(frame);
    EXPECT_TRUE(batcher.resting(0));
    EXPECT_TRUE(batcher.resting(1));
    EXPECT_FALSE(batcher.resting(2)) << "no such item";

    struct Case {
        const char* what;
        void (*change)(RenderFrame&, Material&, std::shared_ptr<Geometry>&);
    };
    const Case cases[] = {
        {"moved",
         [](RenderFrame& f, Material&, std::shared_ptr<Geometry>&) {
             f.items[0].world = Float4x4::translation({0, 1e-6f, 0});
         }},
        {"other material",
         [](RenderFrame& f, Material& m, std::shared_ptr<Geometry>&) { f.items[0].material = &m; }},
        {"new version",
         [](RenderFrame&, Material&, std::shared_ptr<Geometry>& g) {
             g->setBox({1, 1, 2, 0});
         }},
    };
    Material other;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderFrame changed = frame;
        c.change(changed, other, box);
        batcher.observe(changed);
        EXPECT_FALSE(batcher.resting(0));
        EXPECT_TRUE(batcher.resting(1)) << "the other item is untouched";
        for (int i = 0; i < StaticBatcher::kRestFrames; ++i) batcher.observe(changed);
        EXPECT_TRUE(batcher.resting(0));
        frame = changed;
    }
}

TEST(StaticBatcherTest, AnItemTouchingABlendedItemNeverRests) {
    // A glass box standing on an opaque one (their faces meet at y = 1), one beside it (their
    // sides meet at x = 0.5) and one well away: a merged surface would decide the glass's depth
    // ties differently from the item on its own, so only the one away may rest.
    Material paint;
    const auto glass = Material::make();
    glass->diffuse.setColor({0.1f, 0.1f, 0.1f, 0.6f});
    RenderFrame frame;
    frame.items = {
        {Geometry::makeBox(2, 1, 2), &paint, Float4x4::translation({0, 0.5f, 0}), true},
        {Geometry::makeBox(1, 1, 1), glass.get(), Float4x4::translation({0, 1.5f, 0}), true},
        {Geometry::makeBox(1, 1, 1), &paint, Float4x4::translation({1, 1.5f, 0}), true},
        {Geometry::makeBox(1, 1, 1), &paint, Float4x4::translation({0, 1.5f, 5}), true},
    };
    EXPECT_TRUE(StaticBatcher::drawnBlended(glass.get()));
    EXPECT_FALSE(StaticBatcher::drawnBlended(&paint));
    EXPECT_FALSE(StaticBatcher::drawnBlended(nullptr));
    StaticBatcher batcher;
    for (int i = 0; i <= 2 * StaticBatcher::kRestFrames; ++i) batcher.observe(frame);
    EXPECT_FALSE(batcher.resting(0)) << "under the glass";
    EXPECT_FALSE(batcher.resting(2)) << "beside the glass";
    EXPECT_TRUE(batcher.resting(3)) << "away from the glass";

    // Once the glass is opaque, the items it touched rest like any other.
    glass->diffuse.setColor({0.1f, 0.1f, 0.1f, 1});
    for (int i = 0; i < StaticBatcher::kRestFrames; ++i) batcher.observe(frame);
    EXPECT_TRUE(batcher.resting(0));
    EXPECT_TRUE(batcher.resting(2));
}

TEST(StaticBatcherTest, OnlyModifiersThatReadWorldPositionsAllowMerging) {
    struct Case {
        const char* modifier;
        bool allows;
    };
    const Case cases[] = {
        {"", true},
        {"_surface.diffuse.rgb *= 0.5;", true},
        {"#pragma body\nvec3 wp = (scn_node.modelTransform * vec4(_surface.position, 1.0)).xyz;\n"
         "_surface.roughness = sin(wp.x);",
         true},
        {"_surface.diffuse.rgb = fract(_surface.position);", false},  // model space
        {"vec3 wp = (scn_node.modelTransform * vec4(_surface.position, 1.0)).xyz;\n"
         "_surface.diffuse.r = _surface.position.y;",
         false},
        {"_surface.diffuse.rgb = scn_node.modelTransform[3].xyz;", false},  // the node's origin
        {"vec4 p = scn_node.modelViewTransform * vec4(0.0, 0.0, 0.0, 1.0);", false},
        {"_surface.normal = mat3(scn_node.normalTransform) * vec3(0.0, 1.0, 0.0);", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StaticBatcher::modifierAllowsMerging(c.modifier), c.allows) << c.modifier;
}

}  // namespace
}  // namespace platform
