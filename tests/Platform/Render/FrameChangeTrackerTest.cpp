// Whether a frame would draw differently from the last one drawn: every value the renderer reads
// counts exactly, with the one allowance for sub-pixel motion of an item that is still moving.

#include <gtest/gtest.h>

#include <functional>

#include "Platform/Render/FrameChangeTracker.h"

namespace platform {
namespace {

// The height sets how many millimetres a pixel covers, and the motion tests below depend on that.
constexpr int kWidth = 400, kHeight = 300;

// A one-metre box 10 m from the camera under a directional light that casts shadows. A test edits
// the nodes or the material directly, then asks changed(); draw() makes the present state the one
// later frames are compared with.
struct Garage {
    std::shared_ptr<Scene> scene = Scene::make();
    NodePtr camera = Node::make();
    NodePtr box;
    NodePtr light = Node::make();
    std::shared_ptr<Material> wall = Material::make();
    FrameChangeTracker tracker;
    RenderFrame frame;

    Garage() {
        camera->camera = Camera::make();
        camera->setPosition({0, 0, 10});
        camera->look({0, 0, 0});
        scene->rootNode()->addChild(camera);
        light->light = Light::make(LightType::directional);
        light->light->castsShadow = true;
        scene->rootNode()->addChild(light);
        wall->diffuse.setColor({0.26f, 0.30f, 0.36f, 1});
        auto geometry = Geometry::makeBox(1, 1, 1, 0.01f);
        // The material is shared between the geometry and `wall`, so an edit through `wall`
        // reaches the box.
        geometry->materials.push_back(wall);
        box = Node::make(geometry);
        scene->rootNode()->addChild(box);
    }

    // Collects the scene afresh, so edits since the last call are seen. This is more than a query:
    // each call counts as one frame in the tracker's judgement of whether an item is at rest.
    bool changed(int width = kWidth, int height = kHeight) {
        collectRenderFrame(*scene, camera.get(), frame);
        return tracker.changed(frame, width, height);
    }
    // Follows the order of a real frame, changed() and then drawn(). The answer is dropped because
    // the frame counts as drawn either way.
    void draw(int width = kWidth, int height = kHeight) {
        collectRenderFrame(*scene, camera.get(), frame);
        tracker.changed(frame, width, height);
        tracker.drawn(frame, width, height);
    }
};

TEST(FrameChangeTrackerTest, EveryValueTheRendererReadsCountsExactly) {
    struct Case {
        const char* name;
        std::function<void(Garage&)> change;
        bool changed;
        // Only the last two rows set these, to 401 wide and to 299 high; there the scene stays the
        // same and the size alone must count.
        int width = kWidth, height = kHeight;
    };
    const Case cases[] = {
        {"nothing", [](Garage&) {}, false},
        {"the same values written again",
         [](Garage& g) {
             // Values are compared, not writes: setting what is already there is no change.
             g.box->setPosition(g.box->position());
             g.wall->diffuse.setColor({0.26f, 0.30f, 0.36f, 1});
         },
         false},
        {"a wall fading",
         [](Garage& g) {
             g.wall->diffuse.setColor({0.26f, 0.30f, 0.36f, 0.999f});
         },
         true},
        {"roughness", [](Garage& g) { g.wall->roughness.setNumber(0.78f); }, true},
        {"texture transform",
         [](Garage& g) {
             g.wall->diffuse.contentsTransform = Float4x4::scale({4, 4, 1});
         },
         true},
        {"lighting model", [](Garage& g) { g.wall->lightingModel = LightingModel::constant; }, true},
        {"shader modifier",
         [](Garage& g) {
             g.wall->shaderModifiers[ShaderModifierEntryPoint::surface] = "_surface.roughness = 1.0;";
         },
         true},
        {"a node moved a metre",
         [](Garage& g) {
             // With a pixel of about 37 mm a metre is some 27 pixels, so it counts at once
             // although the box has not come to rest.
             g.box->setPosition({1, 0, 0});
         },
         true},
        {"a node hidden", [](Garage& g) { g.box->hidden = true; }, true},
        {"a node stops casting shadows", [](Garage& g) { g.box->castsShadow = false; }, true},
        {"the geometry reshaped",
         [](Garage& g) {
             // Reshapes the same geometry object by a tenth of a millimetre. The sub-pixel
             // allowance covers an item's motion, not its shape.
             g.box->geometry->setBox({1, 1, 1.0001f, 0.01f});
         },
         true},
        {"light intensity", [](Garage& g) { g.light->light->intensity = 999.9f; }, true},
        {"light turned",
         [](Garage& g) {
             // Lights get no allowance either: a thousandth of a radian counts.
             g.light->setEulerAngles({0.001f, 0, 0});
         },
         true},
        {"camera field of view", [](Garage& g) { g.camera->camera->fieldOfViewDeg = 46; }, true},
        {"camera moved a micrometre",
         [](Garage& g) {
             // Floats near 10 lie about 0.00000095 apart, so this is the very next value after 10;
             // the camera is compared exactly.
             g.camera->setPosition({0, 0, 10.000001f});
         },
         true},
        {"background",
         [](Garage& g) {
             g.scene->background = {0.11f, 0.14f, 0.19f, 1};
         },
         true},
        {"view width", [](Garage&) {}, true, kWidth + 1},
        {"view height", [](Garage&) {}, true, kWidth, kHeight - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene and tracker for each row, so no edit carries over into the next.
        Garage g;
        g.draw();
        c.change(g);
        EXPECT_EQ(g.changed(c.width, c.height), c.changed);
    }
}

TEST(FrameChangeTrackerTest, NothingDrawnYetCountsAsChanged) {
    Garage g;
    EXPECT_TRUE(g.changed());
    g.draw();
    EXPECT_FALSE(g.changed());
    // Forgets the drawn frame, which brings back the answer of a new tracker even though the scene
    // is the same.
    g.tracker.reset();
    EXPECT_TRUE(g.changed());
}

TEST(FrameChangeTrackerTest, SmallMotionWaitsWhileMovingAndIsDrawnOnceItRests) {
    Garage g;
    g.draw();
    // 10 m away at 300 pixels high with a 60° view, a pixel is about 37 mm: 1 mm steps are far below
    // the allowance.
    g.box->setPosition({0.001f, 0, 0});
    EXPECT_FALSE(g.changed()) << "moving, under a pixel from where it was drawn";
    g.box->setPosition({0.002f, 0, 0});
    EXPECT_FALSE(g.changed()) << "still moving";
    for (int i = 1; i < FrameChangeTracker::kRestFrames; ++i)
        EXPECT_FALSE(g.changed()) << "unchanged for " << i << " frames: not yet at rest";
    // The frame that brought the box to 0.002 is not counted as unchanged. The loop adds
    // kRestFrames - 1 unchanged frames, and this call is number kRestFrames, at which the box is
    // at rest.
    EXPECT_TRUE(g.changed()) << "at rest, but not where it was drawn";
    g.draw();
    EXPECT_FALSE(g.changed());
}

TEST(FrameChangeTrackerTest, AnItemFlickeringBetweenTwoNearbyPlacesIsNotAtRest) {
    // As the link at the cable's pinned end does: it keeps each of two values a frame or two.
    Garage g;
    g.draw();
    // No value holds for more than two frames, also across the end of a round, where 0.0012 is
    // followed by 0.001 twice. Both differ from the drawn x = 0, so coming to rest at either would
    // make changed() true.
    const float places[] = {0.001f, 0.001f, 0.0012f, 0.0012f, 0.001f, 0.0012f, 0.0012f, 0.001f, 0.0012f};
    for (int round = 0; round < 10; ++round) {
        for (float x : places) {
            g.box->setPosition({x, 0, 0});
            ASSERT_FALSE(g.changed()) << "round " << round << ", x = " << x;
        }
    }
}

TEST(FrameChangeTrackerTest, SmallStepsThatAddUpToTheAllowanceAreDrawn) {
    Garage g;
    g.draw();
    bool drawnOnTheWay = false;
    float x = 0;
    // Nothing is drawn inside the loop, so the distance is measured from x = 0 throughout. Two
    // pixels are about 74 mm, reached near step 37 and below the 0.08 bound; the 60 steps allowed
    // would go to 0.12.
    for (int i = 0; i < 60 && !drawnOnTheWay; ++i) {
        x += 0.002f;
        g.box->setPosition({x, 0, 0});
        drawnOnTheWay = g.changed();
    }
    EXPECT_TRUE(drawnOnTheWay) << "a slow drift is drawn once it has covered two pixels, x = " << x;
    EXPECT_LT(x, 0.08f);
}

TEST(FrameChangeTrackerTest, AMaterialThatReadsTheFrameTimeChangesEveryFrame) {
    Garage g;
    g.wall->shaderModifiers[ShaderModifierEntryPoint::surface] = "_surface.roughness = fract(u_time);";
    g.draw();
    // Nothing was edited since the draw: reading u_time is enough to make each frame count as
    // different.
    EXPECT_TRUE(g.changed());
}

TEST(FrameChangeTrackerTest, AGeometryReplacedAtTheSameAddressStillCounts) {
    Garage g;
    g.draw();
    // An equal new material and geometry: different objects, even if the allocator reuses addresses.
    auto geometry = Geometry::makeBox(1, 1, 1, 0.01f);
    auto wall = Material::make();
    *wall = *g.wall;
    geometry->materials.push_back(wall);
    g.box->geometry = geometry;
    EXPECT_TRUE(g.changed());
    // Once drawn, the new objects are the reference and the frame is steady again.
    g.draw();
    EXPECT_FALSE(g.changed());
}

}  // namespace
}  // namespace platform
