/*
 * Builds the garage's node tree once and then drives it from the store frame by frame.
 * makeSceneView() sets up the view, has the coordinator build the scene and last installs the
 * frame callback. That callback posts to the main queue, where stepFrame() advances the store and
 * syncVisuals() copies its state onto the kept nodes. The pivots, door-zone material, cable links
 * and wall list filled in by buildScene() are the state the later calls work on. Wall fading runs
 * apart from that path, with the eye position passed in by the caller.
 */
#include "Vantor3D/VantorSceneView/VantorSceneView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "Vantor3D/VantorSceneView/FabAssetLoader.h"
#include "ZentrelNextKit/MetalRealismKit/ZentrelSceneKitRealism.h"

namespace vantor {

using platform::Color;
using platform::Float3;
using platform::Geometry;
using platform::Material;
using platform::Node;
using platform::NodePtr;

namespace {

constexpr float halfPi = std::numbers::pi_v<float> / 2;
// Both tints are translucent so the floor shows through; the tight one is denser, 0.36 against
// 0.26.
constexpr Color doorZoneSafe{0.06f, 0.88f, 0.62f, 0.26f};
constexpr Color doorZoneTight{0.95f, 0.22f, 0.20f, 0.36f};
// The alpha is a starting value: fadeWallsFacing() copies this colour and puts the wall's opacity
// in its place.
constexpr Color kWallColor{0.26f, 0.30f, 0.36f, 1};
// A wall the camera is behind keeps a trace of itself, so the room still reads as a room.
constexpr float kFadedWallOpacity = 0.14f;
// The share of the remaining way to the target opacity covered per frame: about 0.15 s at 60 Hz.
constexpr float kWallFadeRate = 0.3f;

std::shared_ptr<Material> material(platform::LightingModel model, Color diffuse) {
    auto m = Material::make();
    m->lightingModel = model;
    m->diffuse.setColor(diffuse);
    return m;
}

// `position` is the box's centre in its parent's space. The material is shared, not copied, so
// recolouring it later changes the other nodes that use it.
NodePtr boxNode(const char* name, float w, float h, float l, float chamfer,
                const std::shared_ptr<Material>& m, Float3 position) {
    auto g = Geometry::makeBox(w, h, l, chamfer);
    g->materials.push_back(m);
    auto n = Node::make(std::move(g));
    n->name = name;
    n->setPosition(position);
    return n;
}

}  // namespace

GarageDoorPose garageDoorPose(int openPercent) {
    // The panel is modelled lying flat, 2.1 deep and 0.08 thick, so a quarter turn about x stands
    // it upright. At 0 percent it is at height 1.45 and z 3.55; at 50, height 2.425, z 3.325 and
    // an eighth turn; at 100 it lies flat at height 3.4 and z 3.1. Percentages outside 0 to 100
    // are not clamped here.
    const float t = static_cast<float>(openPercent) / 100.0f;
    return {{0, 1.45f + 1.95f * t, 3.55f - 0.45f * t}, {(1 - t) * halfPi, 0, 0}};
}

Coordinator::Coordinator(VantorStore& s, platform::MainQueue& queue,
                         const platform::ResourceBundle& resources)
    : store(s), queue_(queue), resources_(resources) {}

void Coordinator::buildScene(const std::shared_ptr<platform::Scene>& sceneRef, platform::SceneView& view) {
    namespace realism = zentrel::ZentrelSceneKitRealism;
    using platform::LightingModel;
    platform::Scene& sc = *sceneRef;
    const NodePtr& root = sc.rootNode();
    // The member is a weak pointer, so keeping the scene alive is up to the caller;
    // makeSceneView() stores it in the view.
    scene = sceneRef;
    sc.background = {0.11f, 0.14f, 0.19f, 1};

    auto camera = Node::make();
    camera->name = "camera";
    camera->camera = platform::Camera::make();
    camera->camera->fieldOfViewDeg = 46;
    camera->camera->zNear = 0.1f;
    camera->camera->zFar = 120;
    camera->camera->wantsHDR = false;
    camera->camera->screenSpaceAmbientOcclusionIntensity = 0;
    camera->setPosition({7.4f, 5.2f, 8.8f});
    camera->look({-0.4f, 1.0f, 0});
    root->addChild(camera);
    view.pointOfView = camera;

    auto key = Node::make();
    key->name = "keyLight";
    key->light = platform::Light::make(platform::LightType::directional);
    key->light->intensity = 620;
    key->light->color = {1.0f, 0.96f, 0.90f, 1};
    key->light->castsShadow = true;
    key->light->shadowMode = platform::ShadowMode::forward;
    key->light->shadowMapWidth = key->light->shadowMapHeight = 2048;
    key->light->shadowRadius = 3;
    key->setPosition({5, 10, 7});
    key->look({0, 0, 0});
    root->addChild(key);

    auto fill = Node::make();
    fill->name = "fillLight";
    fill->light = platform::Light::make(platform::LightType::omni);
    fill->light->intensity = 220;
    fill->light->color = {0.8f, 0.9f, 1.0f, 1};
    fill->setPosition({-1.2f, 4.2f, 0.8f});
    root->addChild(fill);

    realism::attachNeuralRadianceBounceLight(sc, {0, 2.8f, -2.5f}, {0.95f, 0.82f, 0.68f},
                                             {0.38f, 0.65f, 0.92f}, 175);

    auto floorMat = realism::makeWeatheredMaterial(zentrel::WeatheringMaterialPreset::pouredConcrete, 128);
    // Scaling by 4 takes the texture coordinates past 1, and the repeat wrapping below turns that
    // into tiles instead of one stretched image.
    floorMat->diffuse.contentsTransform = platform::Float4x4::scale({4, 4, 1});
    floorMat->diffuse.wrapS = floorMat->diffuse.wrapT = platform::WrapMode::repeat;
    floorMat->multiply.setColor({0.34f, 0.38f, 0.43f, 1});
    floorMat->roughness.setNumber(0.34f);
    // Half the slab's height is 0.07, so centred at -0.07 its top lies at y = 0, the ground level
    // for the other positions.
    root->addChild(boxNode("floor", 7.4f, 0.14f, 7.4f, 0.02f, floorMat, {0, -0.07f, 0}));

    const auto laneMat = material(LightingModel::constant, {0.14f, 0.88f, 0.72f, 0.85f});
    // Centre 0.006 less half of 0.01 puts the underside at 0.001, just clear of the floor, so the
    // two surfaces do not flicker against each other.
    root->addChild(boxNode("laneMarkingLeft", 0.05f, 0.01f, 5.2f, 0, laneMat, {-1.55f, 0.006f, 0.2f}));
    root->addChild(boxNode("laneMarkingRight", 0.05f, 0.01f, 5.2f, 0, laneMat, {1.55f, 0.006f, 0.2f}));

    // One material per wall: each fades on its own when the camera stands behind it.
    auto wallMat = [&] {
        auto m = material(LightingModel::physicallyBased, kWallColor);
        m->roughness.setNumber(0.78f);
        return m;
    };
    const auto backMat = wallMat(), leftMat = wallMat();
    root->addChild(boxNode("backWall", 7.4f, 3.1f, 0.16f, 0.01f, backMat, {0, 1.55f, -3.65f}));
    root->addChild(boxNode("leftWall", 0.16f, 3.1f, 7.4f, 0.01f, leftMat, {-3.65f, 1.55f, 0}));
    // The outer faces follow from the boxes above: centre -3.65 less half the 0.16 thickness is
    // -3.73. Moving or resizing a wall means changing its entry here too.
    walls = {FadingWall{backMat, {0, 0, -3.73f}, {0, 0, 1}}, FadingWall{leftMat, {-3.73f, 0, 0}, {1, 0, 0}}};

    const auto stripMat = material(LightingModel::constant, {0.92f, 0.98f, 1.0f, 1});
    root->addChild(boxNode("ceilingStripBack", 4.4f, 0.05f, 0.1f, 0.01f, stripMat, {0, 3.05f, -1.4f}));
    root->addChild(boxNode("ceilingStripFront", 4.4f, 0.05f, 0.1f, 0.01f, stripMat, {0, 3.05f, 0.6f}));

    // A model that cannot be loaded comes back null and is left out, while the rest of the garage
    // is still built.
    if (NodePtr bench = loadFabUSDZ("fab_vt_workbench", resources_)) {
        bench->name = "workbench";
        bench->setPosition({-0.3f, 0, -3.1f});
        root->addChild(bench);
    }
    if (NodePtr charger = loadFabUSDZ("fab_vt_ev_charger", resources_)) {
        charger->name = "evCharger";
        charger->setPosition({-3.42f, 1.38f, -0.45f});
        charger->setEulerAngles({0, halfPi, 0});
        root->addChild(charger);
    }

    suvRoot->name = "suvRoot";
    suvRoot->setPosition({-0.1f, 0, 0.45f});
    // The door, liftgate and door zone below hang on suvRoot and not on this model, so they exist
    // and turn with the car even without it.
    if (NodePtr car = loadFabUSDZ("fab_vt_ev_suv", resources_)) {
        car->name = "suv";
        suvRoot->addChild(car);
    }

    const auto bodyMat = material(LightingModel::physicallyBased, {0.14f, 0.28f, 0.40f, 1});
    bodyMat->metalness.setNumber(0.65f);
    bodyMat->roughness.setNumber(0.22f);

    carDoorPivot->name = "carDoorPivot";
    carDoorPivot->setPosition({-0.98f, 0.85f, -0.78f});
    // The centre sits 0.56 along z, half the panel's 1.12 length, so one end lies on the pivot and
    // turning the pivot swings the panel like a hinged door.
    carDoorPivot->addChild(boxNode("carDoorPanel", 0.08f, 0.86f, 1.12f, 0.02f, bodyMat, {0, 0, 0.56f}));
    suvRoot->addChild(carDoorPivot);

    doorZoneMat->lightingModel = LightingModel::constant;
    doorZoneMat->diffuse.setColor({0.06f, 0.88f, 0.62f, 0.24f});
    suvRoot->addChild(boxNode("doorZone", 1.15f, 0.015f, 1.25f, 0.08f, doorZoneMat, {-1.62f, 0.01f, -0.15f}));

    liftgatePivot->name = "liftgatePivot";
    liftgatePivot->setPosition({0, 1.56f, 2.32f});
    // Lowered by 0.46, half its height, the panel hangs from the pivot with its top edge as the
    // hinge.
    liftgatePivot->addChild(boxNode("liftgatePanel", 1.66f, 0.92f, 0.09f, 0.02f, bodyMat, {0, -0.46f, 0}));
    suvRoot->addChild(liftgatePivot);
    root->addChild(suvRoot);

    const auto doorMat = material(LightingModel::physicallyBased, {0.28f, 0.31f, 0.36f, 1});
    doorMat->roughness.setNumber(0.45f);
    garageDoorNode->name = "garageDoor";
    garageDoorNode->addChild(boxNode("garageDoorPanel", 4.8f, 0.08f, 2.1f, 0.02f, doorMat, {}));
    garageDoorNode->setPosition({0, 2.86f, 2.35f});
    root->addChild(garageDoorNode);

    evCableRoot->name = "evCableRoot";
    root->addChild(evCableRoot);
    const auto cableMat = material(LightingModel::physicallyBased, {0.07f, 0.92f, 0.65f, 1});
    cableMat->emission.setColor({0.04f, 0.72f, 0.5f, 1});
    cableMat->emission.intensity = 0.85f;
    // Links have unit height so that syncVisuals() can set their length by scaling y. They are
    // appended, so a second build would leave the first set in the list.
    for (int i = 0; i < 13; ++i) {
        auto g = Geometry::makeCylinder(0.026f, 1.0f);
        g->materials.push_back(cableMat);
        auto link = Node::make(std::move(g));
        link->name = "cableLink" + std::to_string(i);
        evCableRoot->addChild(link);
        cableLinks.push_back(std::move(link));
    }

    // Replaces the provisional poses and door-zone colour set above with the store's. The overhead
    // door, for one, leaves {0, 2.86, 2.35} for what garageDoorPose() returns.
    syncVisuals();
}

void Coordinator::syncVisuals() {
    ++syncCount_;
    carDoorPivot->setEulerAngles({0, -store.carDoorSpring().angleRad, 0});
    liftgatePivot->setEulerAngles({-store.liftgateSpring().angleRad, 0, 0});
    const GarageDoorPose pose = garageDoorPose(store.garageDoorSpring().openPercent());
    garageDoorNode->setPosition(pose.position);
    garageDoorNode->setEulerAngles(pose.eulerAngles);
    // The car turns by a quarter of the front-left yaw: 0.4 rad there gives 0.1 rad here.
    suvRoot->setEulerAngles({0, store.steeringPhysics().frontLeftYawRad * 0.25f, 0});
    doorZoneMat->diffuse.setColor(store.isClearanceSafe() ? doorZoneSafe : doorZoneTight);

    const bool plugged = store.evChargerPlugged();
    evCableRoot->hidden = !plugged;
    // Links keep their last pose while the cable is hidden, which saves the work below.
    if (!plugged || !store.evCableSolver()) return;
    const std::vector<Float3>& p = store.evCableSolver()->nodes;
    // The size is unsigned, so subtracting 1 from an empty list would wrap to a huge count. The
    // minimum below then keeps the loop inside both lists: 14 nodes make 13 segments, one per
    // link.
    const std::size_t segments = p.empty() ? 0 : p.size() - 1;
    const std::size_t m = std::min(segments, cableLinks.size());
    for (std::size_t i = 0; i < m; ++i) {
        const Float3 a = p[i], b = p[i + 1], d = b - a;
        // The lower bound avoids dividing by zero when two nodes coincide and keeps the link from
        // being scaled to nothing.
        const float len = std::max(platform::length(d), 0.01f);
        Node& link = *cableLinks[i];
        // Each link is centred between its two nodes, stretched along its own y axis, and that
        // axis is turned onto the segment. Nodes at heights 1.0 and 1.2, one straight above the
        // other, give centre 1.1, scale 0.2 and no turn.
        link.setPosition((a + b) / 2.0f);
        link.setScale({1, len, 1});
        link.setOrientation(platform::Quaternion::shortestArc({0, 1, 0}, d / len));
    }
}

void Coordinator::rendererUpdateAtTime(const std::weak_ptr<Coordinator>& coordinator,
                                       platform::MainQueue& queue, double timeSec) {
    // The task owns its copy of the weak pointer, as the caller's may be gone when it runs; lock()
    // then keeps the coordinator alive for the whole step.
    queue.post([weak = coordinator, timeSec] {
        if (const auto self = weak.lock()) self->stepFrame(timeSec);
    });
}

void Coordinator::stepFrame(double timeSec) {
    // Used as it stands for the first frame, which has no earlier time to measure from.
    float dt = 1.0f / 60.0f;
    if (lastTime != 0) {
        double d = timeSec - lastTime;
        // A half-second stall advances the store by just 0.033 s, and a time that runs backwards
        // by 0.004 s. NaN needs its own test because it fails both comparisons and would otherwise
        // reach the store.
        d = std::isnan(d) ? 0.033 : d < 0.004 ? 0.004 : d > 0.033 ? 0.033 : d;
        dt = static_cast<float>(d);
    }
    lastTime = timeSec;
    // Stepping comes before syncing, so the nodes show the state just computed and not the
    // previous one.
    store.step(dt);
    syncVisuals();
}

VantorSceneView::VantorSceneView(VantorStore& store, platform::MainQueue& queue,
                                 const platform::ResourceBundle& resources)
    : coordinator_(std::make_shared<Coordinator>(store, queue, resources)), queue_(queue) {}

void VantorSceneView::makeSceneView(platform::SceneView& view) {
    view.background = {0.08f, 0.10f, 0.14f, 1};
    view.allowsCameraControl = true;
    view.antialiasingSamples = 4;
    view.preferredFramesPerSecond = 60;
    view.rendersContinuously = true;
    view.playing = true;
    auto scene = platform::Scene::make();
    view.scene = scene;
    coordinator_->buildScene(scene, view);
    // Only a weak reference reaches the rendering thread: it never keeps the coordinator alive.
    view.updateAtTime = [weak = std::weak_ptr<Coordinator>(coordinator_), queue = &queue_](double timeSec) {
        // `queue` holds the address of the queue itself, not of this view's member, so the
        // callback needs the queue to live on but not this object.
        Coordinator::rendererUpdateAtTime(weak, *queue, timeSec);
    };
}

void VantorSceneView::updateSceneView() {
    coordinator_->syncVisuals();
}

void Coordinator::fadeWallsFacing(Float3 eye) {
    for (FadingWall& wall : walls) {
        // The sign tells the side: an eye at z = -5 gives (-5 + 3.73) × 1 = -1.27 for the back
        // wall, so it is behind. Exactly on the face counts as inside.
        const bool behind = platform::dot(eye - wall.outerFace, wall.inward) < 0;
        const float target = behind ? kFadedWallOpacity : 1.0f;
        // The gap shrinks to 70 percent per call: from solid, opacity goes 1, 0.742, 0.561. Such
        // easing does not land on the target by itself, so the next line snaps to it once within
        // 0.01, here on the thirteenth call.
        wall.opacity += (target - wall.opacity) * kWallFadeRate;
        if (std::abs(wall.opacity - target) < 0.01f) wall.opacity = target;
        Color c = kWallColor;
        c.a = wall.opacity;
        wall.material->diffuse.setColor(c);
    }
}

void VantorSceneView::fadeWallsFacing(Float3 eye) {
    coordinator_->fadeWallsFacing(eye);
}

}  // namespace vantor
