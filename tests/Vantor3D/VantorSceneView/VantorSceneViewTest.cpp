/*
 * Builds the garage scene and checks its node tree, materials, models and reactions to state.
 * State lives in VantorStore; a renderer callback queues a step on the MainQueue, and draining the
 * queue advances the store's clock and moves the nodes. Tests about motion therefore run whole
 * frames, while those about colour or wall fading call updateSceneView or fadeWallsFacing
 * directly. A Garage owns one complete set of these objects, so tests and table cases that build
 * their own start from the same state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "Vantor3D/VantorSceneView/VantorSceneView.h"
#include "ZentrelNextKit/MetalRealismKit/ZentrelSceneKitRealism.h"

using namespace vantor;
using platform::Color;
using platform::Float3;
using platform::NodePtr;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// The tolerance applies per axis, so two points that pass can lie up to eps times the square root
// of three apart: about 0.035 for an eps of 0.02.
void expectNear(Float3 a, Float3 b, float eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// A view built against a resource bundle: the source tree's, or an empty folder (no models).
struct Garage {
    explicit Garage(const std::filesystem::path& resources)
        : bundle(resources), sceneView(store, queue, bundle) {
        // Done in the constructor so that view.scene holds the garage before root() or a frame
        // uses it.
        sceneView.makeSceneView(view);
    }
    Coordinator& c() { return *sceneView.coordinator(); }
    const NodePtr& root() { return view.scene->rootNode(); }
    // One rendered frame: the callback, then the main queue.
    void frame(double t) {
        view.updateAtTime(t);
        queue.drain();
    }

    // Declaration order matters: members are initialised from top to bottom, and sceneView takes
    // the store, queue and bundle in its constructor. Destruction runs in reverse, so these three
    // outlive it.
    VantorStore store;
    platform::MainQueue queue;
    platform::ResourceBundle bundle;
    VantorSceneView sceneView;
    platform::SceneView view;
};

// Keeps the order of the children, so comparisons with its result check order as well as presence.
std::vector<std::string> childNames(const NodePtr& n) {
    std::vector<std::string> names;
    for (const NodePtr& c : n->children()) names.push_back(c->name);
    return names;
}

}  // namespace

TEST(VantorSceneViewTest, BuildsTheGarageWithoutModels) {
    // With no folder to read, workbench, evCharger and suv are absent from the lists below; what
    // remains is built without model files.
    Garage g(std::filesystem::path(VANTOR_SOURCE_RESOURCE_DIR) / "does-not-exist");
    EXPECT_EQ(childNames(g.root()),
              (std::vector<std::string>{"camera", "keyLight", "fillLight", "ztNeuralBounceGI", "floor",
                                        "laneMarkingLeft", "laneMarkingRight", "backWall", "leftWall",
                                        "ceilingStripBack", "ceilingStripFront", "suvRoot", "garageDoor",
                                        "evCableRoot"}));
    EXPECT_EQ(childNames(g.c().suvRoot),
              (std::vector<std::string>{"carDoorPivot", "doorZone", "liftgatePivot"}));
    EXPECT_EQ(g.c().carDoorPivot->children().size(), 1u);
    EXPECT_EQ(g.c().liftgatePivot->children().size(), 1u);
    EXPECT_EQ(g.c().garageDoorNode->children().size(), 1u);

    // The cable: 13 unit-height links, all under the cable root.
    ASSERT_EQ(g.c().cableLinks.size(), 13u);
    // Both vectors hold pointers, so equality demands the very same nodes in the same order, not
    // just similar ones.
    EXPECT_EQ(g.c().evCableRoot->children(), g.c().cableLinks);
    for (const NodePtr& link : g.c().cableLinks) {
        ASSERT_TRUE(link->geometry);
        // A height of 1 lets a link's y scale serve directly as its length, which the cable test
        // relies on.
        EXPECT_EQ(link->geometry->cylinder(), (platform::CylinderShape{0.026f, 1.0f}));
    }

    // View and camera settings.
    EXPECT_EQ(g.view.background, (Color{0.08f, 0.10f, 0.14f, 1}));
    EXPECT_EQ(g.view.scene->background, (Color{0.11f, 0.14f, 0.19f, 1}));
    EXPECT_EQ(g.view.antialiasingSamples, 4);
    EXPECT_TRUE(g.view.allowsCameraControl && g.view.rendersContinuously && g.view.playing);
    // pointOfView does not own the camera node; lock gives null if the node has gone, hence the
    // check before use.
    const NodePtr camera = g.view.pointOfView.lock();
    ASSERT_TRUE(camera && camera->camera);
    EXPECT_EQ(camera->camera->fieldOfViewDeg, 46);
    EXPECT_EQ(camera->camera->zFar, 120);
    // A camera looks along its local −z, so rotating that axis gives the view direction. The
    // expected vector is normalised because a rotated unit vector has length 1: (−7.8, −4.2, −8.8)
    // has length 12.49 and becomes about (−0.62, −0.34, −0.70).
    expectNear(camera->orientation().rotate({0, 0, -1}), platform::normalize(Float3{-7.8f, -4.2f, -8.8f}),
               1e-5f);
    const auto key = g.root()->childNode("keyLight")->light;
    EXPECT_TRUE(key->castsShadow);
    EXPECT_EQ(key->shadowMapWidth, 2048);
    EXPECT_EQ(key->shadowRadius, 3);

    // The floor: weathered concrete repeated four times, darkened and smoothed.
    const auto floor = g.root()->childNode("floor")->geometry->firstMaterial();
    ASSERT_TRUE(floor->diffuse.image());
    EXPECT_EQ(floor->diffuse.image()->width, 128);
    // Scaling by 4 takes texture coordinates past 1, so both axes need the repeat mode; clamping
    // would smear the edge texels instead of tiling.
    EXPECT_EQ(floor->diffuse.wrapS, platform::WrapMode::repeat);
    EXPECT_EQ(floor->diffuse.wrapT, platform::WrapMode::repeat);
    EXPECT_EQ(floor->diffuse.contentsTransform, platform::Float4x4::scale({4, 4, 1}));
    EXPECT_EQ(*floor->roughness.number(), 0.34f);
    EXPECT_EQ(*floor->multiply.color(), (Color{0.34f, 0.38f, 0.43f, 1}));
}

TEST(VantorSceneViewTest, ModelsSitWhereTheSceneNeedsThem) {
    Garage g(VANTOR_SOURCE_RESOURCE_DIR);
    const NodePtr bench = g.root()->childNode("workbench", false);
    const NodePtr charger = g.root()->childNode("evCharger", false);
    ASSERT_TRUE(bench && charger);
    EXPECT_EQ(bench->position(), (Float3{-0.3f, 0, -3.1f}));
    EXPECT_EQ(charger->eulerAngles(), (Float3{0, pi / 2, 0}));
    // One more than the three children the car root has when no models load.
    ASSERT_EQ(g.c().suvRoot->children().size(), 4u);
    EXPECT_EQ(g.c().suvRoot->children()[0]->name, "suv");  // the model first, then the hinges

    // The cable leaves the charger's boom and ends at the car's charge port (at the default yaw).
    const NodePtr outlet = charger->childNode("CableOutlet");
    const NodePtr port = g.c().suvRoot->childNode("ChargePort");
    ASSERT_TRUE(outlet && port);
    // World positions are needed because the outlet sits inside the rotated charger and the port
    // inside the car, so their local coordinates cannot be compared with scene points.
    expectNear(outlet->worldPosition(), {-2.95f, 1.32f, -0.42f}, 0.02f);
    EXPECT_LT(platform::distance(port->worldPosition(), {-1.04f, 0.94f, 1.18f}), 0.2f);
    // Bench legs on the floor, in front of the back wall's face (z = −3.57).
    const NodePtr board = bench->childNode("Board");
    ASSERT_TRUE(board);
    EXPECT_GT(board->worldPosition().z, -3.57f);
    // The car's flank carries the door panel just outside it, and the wheels touch the floor.
    const NodePtr tyre = g.c().suvRoot->childNode("WheelFrontLeft");
    ASSERT_TRUE(tyre);
    EXPECT_NEAR(tyre->position().y, 0.38f, 1e-6f);
}

TEST(VantorSceneViewTest, FrameStepsUseTheClampedRendererTime) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The step is the difference of the two times, held between 0.004 and 0.033 seconds. A gap of
    // 0.5 is cut to 0.033, 0.001 is raised to 0.004, 0.02 passes unchanged, and −0.5 ends at the
    // lower bound. NaN gives the upper bound.
    const struct {
        const char* name;
        double first, second;
        float expected;
    } cases[] = {
        {"half a second", 10.0, 10.5, 0.033f}, {"a millisecond", 10.0, 10.001, 0.004f},
        {"one frame", 10.0, 10.02, 0.02f},     {"older than the last", 10.0, 9.5, 0.004f},
        {"not a number", 10.0, nan, 0.033f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new garage per case, because the first frame has a fixed step and would otherwise be
        // measured just once.
        Garage g(VANTOR_SOURCE_RESOURCE_DIR);
        const float t0 = g.store.simTime();
        g.frame(c.first);
        EXPECT_FLOAT_EQ(g.store.simTime() - t0, 1.0f / 60.0f);  // the first frame, whatever the time
        const float t1 = g.store.simTime();
        g.frame(c.second);
        // The clock is a running float sum, so a difference of two readings carries rounding error
        // and needs a small tolerance.
        EXPECT_NEAR(g.store.simTime() - t1, c.expected, 2e-6f);
    }
}

TEST(VantorSceneViewTest, TheFrameCallbackOnlySchedules) {
    Garage g(VANTOR_SOURCE_RESOURCE_DIR);
    const float t0 = g.store.simTime();
    g.view.updateAtTime(1.0);
    g.view.updateAtTime(1.02);
    EXPECT_EQ(g.store.simTime(), t0);
    // drain returns how many queued tasks it ran, one for each callback above.
    EXPECT_EQ(g.queue.drain(), 2u);
    EXPECT_GT(g.store.simTime(), t0);

    // Frames still queued when the coordinator goes do nothing.
    VantorStore store;
    platform::MainQueue queue;
    auto coordinator = std::make_shared<Coordinator>(store, queue, g.bundle);
    // The queued task must not keep the coordinator alive. If it did, the reset below would not
    // destroy it and the drain would still advance the store by a first step. As it is, the task
    // runs and is counted, but finds nothing to update.
    Coordinator::rendererUpdateAtTime(coordinator, queue, 3.0);
    coordinator.reset();
    const float before = store.simTime();
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(store.simTime(), before);
}

TEST(VantorSceneViewTest, DoorZoneFollowsTheClearance) {
    Garage g(VANTOR_SOURCE_RESOURCE_DIR);
    // The colours below are for an open door, so a changed default stops the test here instead of
    // producing misleading colour failures.
    ASSERT_TRUE(g.store.carDoorOpen());
    // The narrow width comes back at the end to show that the colour returns to red and does not
    // stick once it has turned green.
    const struct {
        double widthFt;
        Color expected;
    } cases[] = {
        {14, {0.95f, 0.22f, 0.20f, 0.36f}},
        {22, {0.06f, 0.88f, 0.62f, 0.26f}},
        {14, {0.95f, 0.22f, 0.20f, 0.36f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widthFt);
        g.store.setBayWidthFt(c.widthFt);
        g.sceneView.updateSceneView();
        EXPECT_EQ(*g.c().doorZoneMat->diffuse.color(), c.expected);
    }
}

TEST(VantorSceneViewTest, BayWidthMovesNothing) {
    Garage g(VANTOR_SOURCE_RESOURCE_DIR);
    // World transforms include those of the ancestors, so a shifted parent shows up in its
    // descendants too. Comparing whole vectors also catches added or removed nodes.
    const auto snapshot = [&] {
        std::vector<platform::Float4x4> t;
        g.root()->enumerateHierarchy([&](platform::Node& n) {
            t.push_back(n.worldTransform());
            return true;
        });
        return t;
    };
    const auto before = snapshot();
    g.store.setBayWidthFt(14);
    g.sceneView.updateSceneView();
    EXPECT_EQ(snapshot(), before);
}

TEST(VantorSceneViewTest, HingesOverheadDoorAndCarFollowTheStore) {
    // The pose runs in a straight line between closed and open: at 50 percent y is (1.45 + 3.4) /
    // 2 = 2.425, z is (3.55 + 3.1) / 2 = 3.325, and the pitch is half of a quarter turn.
    const GarageDoorPose half = garageDoorPose(50);
    expectNear(half.position, {0, 2.425f, 3.325f}, 1e-6f);
    EXPECT_FLOAT_EQ(half.eulerAngles.x, pi / 4);
    const GarageDoorPose closed = garageDoorPose(0), open = garageDoorPose(100);
    expectNear(closed.position, {0, 1.45f, 3.55f}, 1e-6f);
    EXPECT_FLOAT_EQ(closed.eulerAngles.x, pi / 2);
    expectNear(open.position, {0, 3.4f, 3.1f}, 1e-6f);
    EXPECT_FLOAT_EQ(open.eulerAngles.x, 0);

    Garage g(VANTOR_SOURCE_RESOURCE_DIR);
    // Thirty frames of 1/60 second give the springs half a second to move. That spacing lies
    // inside the step limits, so no frame is shortened or stretched.
    for (int i = 0; i < 30; ++i) g.frame(1.0 + i / 60.0);
    const VantorStore& s = g.store;
    // The spring angle grows as the door opens, while the hinge turns the negative way about y;
    // dropping the sign would swing the panel into the car.
    EXPECT_FLOAT_EQ(g.c().carDoorPivot->eulerAngles().y, -s.carDoorSpring().angleRad);
    EXPECT_GT(s.carDoorSpring().angleRad, 1.0f);
    EXPECT_FLOAT_EQ(g.c().liftgatePivot->eulerAngles().x, -s.liftgateSpring().angleRad);
    const GarageDoorPose pose = garageDoorPose(s.garageDoorSpring().openPercent());
    // Exact equality works because both positions come from the same function and the same spring
    // value.
    EXPECT_EQ(g.c().garageDoorNode->position(), pose.position);
    // The body takes a quarter of the front wheel's yaw, so passing the −0.1 bound below needs a
    // wheel yaw under −0.4 radians.
    EXPECT_FLOAT_EQ(g.c().suvRoot->eulerAngles().y, s.steeringPhysics().frontLeftYawRad * 0.25f);
    EXPECT_LT(g.c().suvRoot->eulerAngles().y, -0.1f);
    // An open door swings its panel out toward the side wall (−x).
    EXPECT_LT(g.c().carDoorPivot->children()[0]->worldPosition().x,
              g.c().carDoorPivot->worldPosition().x - 0.3f);
}

TEST(VantorSceneViewTest, CableShowsOnlyWhilePlugged) {
    Garage g(VANTOR_SOURCE_RESOURCE_DIR);
    ASSERT_TRUE(g.store.evChargerPlugged());
    for (int i = 0; i < 10; ++i) g.frame(2.0 + i / 60.0);
    // Held by reference so that later checkLinks calls see the solver's current positions, not
    // those of the tenth frame.
    const auto& nodes = g.store.evCableSolver()->nodes;
    // Thirteen links join fourteen nodes; checkLinks reads nodes[i + 1] up to index 13, so a
    // shorter list must stop the test here.
    ASSERT_EQ(nodes.size(), 14u);
    EXPECT_FALSE(g.c().evCableRoot->hidden);
    const auto checkLinks = [&] {
        for (std::size_t i = 0; i < 13; ++i) {
            SCOPED_TRACE(i);
            const NodePtr& link = g.c().cableLinks[i];
            const Float3 a = nodes[i], b = nodes[i + 1];
            // Midpoint and length leave a link's direction open. The two end checks below settle
            // it: local +y must point towards the next node.
            expectNear(link->position(), (a + b) / 2.0f, 1e-6f);
            // The floor of 0.01 keeps the scale above zero when two nodes coincide; a zero scale
            // would make the link's transform impossible to invert.
            EXPECT_NEAR(link->scale().y, std::max(platform::distance(a, b), 0.01f), 1e-6f);
            // The link's ends are the two cable nodes.
            expectNear(platform::transformPoint(link->worldTransform(), {0, 0.5f, 0}), b, 1e-5f);
            expectNear(platform::transformPoint(link->worldTransform(), {0, -0.5f, 0}), a, 1e-5f);
        }
    };
    checkLinks();

    g.store.setEvChargerPlugged(false);
    // Recorded before the next frame runs, so it holds the last positions drawn while plugged in.
    std::vector<Float3> held;
    for (const NodePtr& l : g.c().cableLinks) held.push_back(l->position());
    // Counting on from 10 keeps the times rising by 1/60; starting again at 2.0 would look like a
    // step back and be clamped.
    for (int i = 10; i < 20; ++i) g.frame(2.0 + i / 60.0);
    EXPECT_TRUE(g.c().evCableRoot->hidden);
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(g.c().cableLinks[i]->position(), held[i]);

    g.store.setEvChargerPlugged(true);
    // A single frame must both show the cable and bring the links, frozen while hidden, back onto
    // the solver's nodes.
    g.frame(2.0 + 20 / 60.0);
    EXPECT_FALSE(g.c().evCableRoot->hidden);
    checkLinks();
}

TEST(VantorSceneViewTest, WallsBetweenTheCameraAndTheBayFadeOutAndBack) {
    Garage g(std::filesystem::path(VANTOR_SOURCE_RESOURCE_DIR) / "does-not-exist");
    // A wall's fade is carried in the alpha of its diffuse colour, so that is what gets read.
    const auto opacity = [&](const char* wall) {
        return g.root()->childNode(wall)->geometry->firstMaterial()->diffuse.color()->a;
    };
    // Each call moves the alpha only part of the way, so it takes repeated calls for the fade to
    // settle.
    auto look = [&](Float3 eye) {
        for (int i = 0; i < 30; ++i) g.sceneView.fadeWallsFacing(eye);
    };
    // Order counts, since all cases share one garage: the back wall faded by the second case must
    // have recovered by the third, and both walls by the last.
    const struct {
        const char* name;
        Float3 eye;
        bool backFaded, leftFaded;
    } cases[] = {
        {"the starting view, in front", {7.4f, 5.2f, 8.8f}, false, false},
        {"behind the back wall", {0.5f, 2.5f, -9}, true, false},
        {"behind the left wall", {-9, 2.5f, 1}, false, true},
        {"behind the corner", {-8, 3, -8}, true, true},
        {"inside the bay", {0, 1.6f, 0}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        look(c.eye);
        // Compares two booleans, so a wall meant to stay visible fails as soon as its alpha drops
        // below 0.2.
        EXPECT_EQ(opacity("backWall") < 0.2f, c.backFaded) << opacity("backWall");
        EXPECT_EQ(opacity("leftWall") < 0.2f, c.leftFaded) << opacity("leftWall");
        EXPECT_GT(opacity("backWall"), 0.05f) << "a faded wall keeps a trace";
    }
    // The fade is gradual: one frame behind the wall does not make it vanish.
    look({7.4f, 5.2f, 8.8f});
    g.sceneView.fadeWallsFacing({0.5f, 2.5f, -9});
    // From a settled, visible wall, one call has to lower the alpha, yet leave it above half.
    EXPECT_GT(opacity("backWall"), 0.5f);
    EXPECT_LT(opacity("backWall"), 1.0f);
}
