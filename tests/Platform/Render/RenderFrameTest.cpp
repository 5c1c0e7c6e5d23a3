/*
 * Builds small scene trees and checks what collectRenderFrame gathers from them: drawable items,
 * lights in world space and the camera to view from. Each test attaches its nodes to the root,
 * collects into a RenderFrame and reads the result. Some tests collect into the same frame again
 * after changing the scene, so the outcome must depend on the scene as it is now and not on what
 * the frame held before.
 */
#include <gtest/gtest.h>

#include "Platform/Render/RenderFrame.h"

namespace platform {
namespace {

void expectNear(Float3 a, Float3 b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The node is left unrotated, so only its position has to be compared with the collected camera.
NodePtr cameraNode(Float3 position) {
    auto node = Node::make();
    node->camera = Camera::make();
    node->setPosition(position);
    return node;
}

TEST(RenderFrameTest, LightsAreInWorldSpaceAndDirectionalOnesShineAlongTheirNodesMinusZ) {
    auto scene = Scene::make();
    auto parent = Node::make();
    parent->setPosition({1, 0, 0});
    scene->rootNode()->addChild(parent);
    auto key = Node::make();
    key->light = Light::make(LightType::directional);
    key->setPosition({5, 10, 7});
    key->look({1, 0, 0});  // in the parent's space: the world origin's neighbour (2, 0, 0)
    parent->addChild(key);
    auto fill = Node::make();
    fill->light = Light::make(LightType::omni);
    fill->setPosition({-1.2f, 4.2f, 0.8f});
    parent->addChild(fill);

    RenderFrame frame;
    collectRenderFrame(*scene, nullptr, frame);
    // The indices below follow the order in which the nodes were added, key before fill; the
    // assertion also stops the test before a missing light is indexed.
    ASSERT_EQ(frame.lights.size(), 2u);
    // The parent only translates, so the direction is the same in its space as in the world: (1,
    // 0, 0) - (5, 10, 7) = (-4, -10, -7), normalized.
    expectNear(frame.lights[0].direction, normalize(Float3{1, 0, 0} - Float3{5, 10, 7}));
    // The parent's offset of 1 in x is added to the node's own position: -1.2 + 1 = -0.2.
    expectNear(frame.lights[1].position, {-0.2f, 4.2f, 0.8f});
}

TEST(RenderFrameTest, HiddenSubtreesAndTheirLightsAreLeftOut) {
    auto scene = Scene::make();
    auto group = Node::make();
    scene->rootNode()->addChild(group);
    auto box = Node::make(Geometry::makeBox(1, 1, 1));
    group->addChild(box);
    auto lamp = Node::make();
    lamp->light = Light::make(LightType::omni);
    group->addChild(lamp);
    RenderFrame frame;
    collectRenderFrame(*scene, nullptr, frame);
    EXPECT_EQ(frame.items.size(), 1u);
    EXPECT_EQ(frame.lights.size(), 1u);
    // Only the group is marked; the box and the lamp keep their own flags and must drop out
    // through their parent.
    group->hidden = true;
    collectRenderFrame(*scene, nullptr, frame);
    EXPECT_TRUE(frame.items.empty()) << "the vectors are reused, not appended to";
    EXPECT_TRUE(frame.lights.empty());
}

TEST(RenderFrameTest, TranslucentItemsCastNoShadow) {
    auto scene = Scene::make();
    auto geometry = Geometry::makeBox(1, 0.01f, 1);
    auto zone = Material::make();
    // The alpha of 0.24 is what makes the box translucent. It must still be collected as an item
    // and lose only its shadow.
    zone->diffuse.setColor({0.06f, 0.88f, 0.62f, 0.24f});
    geometry->materials.push_back(zone);
    scene->rootNode()->addChild(Node::make(geometry));
    RenderFrame frame;
    collectRenderFrame(*scene, nullptr, frame);
    ASSERT_EQ(frame.items.size(), 1u);
    EXPECT_FALSE(frame.items[0].castsShadow);
}

// One scene grows step by step, so each stage adds the source that should win over the one before.
// The order of the stages matters.
TEST(RenderFrameTest, CameraIsThePointOfViewThenTheFirstCameraThenAFramingView) {
    auto scene = Scene::make();
    scene->rootNode()->addChild(Node::make(Geometry::makeBox(2, 2, 2)));
    RenderFrame frame;

    collectRenderFrame(*scene, nullptr, frame);
    const Float3 framing{frame.camera.world.columns[3].x, frame.camera.world.columns[3].y,
                         frame.camera.world.columns[3].z};
    EXPECT_GT(framing.z, 2) << "no camera: a view from the front";
    // The negated third column is the direction of view; from the framing position it must point
    // at the origin, where the box's node sits.
    expectNear(normalize(Float3{-frame.camera.world.columns[2].x, -frame.camera.world.columns[2].y,
                                -frame.camera.world.columns[2].z}),
               normalize(Float3{} - framing), 1e-3f);

    auto first = cameraNode({0, 1, 9});
    first->camera->fieldOfViewDeg = 46;
    scene->rootNode()->addChild(first);
    // The point of view is still null, so this camera can only be found by searching the scene.
    collectRenderFrame(*scene, nullptr, frame);
    EXPECT_EQ(frame.camera.fieldOfViewDeg, 46);
    expectNear(
        {frame.camera.world.columns[3].x, frame.camera.world.columns[3].y, frame.camera.world.columns[3].z},
        {0, 1, 9});

    auto chosen = cameraNode({3, 3, 3});
    chosen->setScale({2, 2, 2});  // the view must stay rigid whatever the node's scale
    scene->rootNode()->addChild(chosen);
    collectRenderFrame(*scene, chosen.get(), frame);
    expectNear(
        {frame.camera.world.columns[3].x, frame.camera.world.columns[3].y, frame.camera.world.columns[3].z},
        {3, 3, 3});
    // The first column is the camera's right axis. With the node's scale left in, its length would
    // be 2.
    EXPECT_NEAR(length(Float3{frame.camera.world.columns[0].x, frame.camera.world.columns[0].y,
                              frame.camera.world.columns[0].z}),
                1.0f, 1e-5);

    SCOPED_TRACE("a point of view without a camera falls back to the first camera");
    // The temporary node lives until the end of this full expression, so the raw pointer is valid
    // during the call. The scene now holds two cameras, and the expected position shows that the
    // one added first wins over the chosen one.
    collectRenderFrame(*scene, Node::make().get(), frame);
    expectNear(
        {frame.camera.world.columns[3].x, frame.camera.world.columns[3].y, frame.camera.world.columns[3].z},
        {0, 1, 9});
}

}  // namespace
}  // namespace platform
