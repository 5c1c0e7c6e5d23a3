// Makes Resources/FabAssets/*.usdz from boxes and cylinders. Each model is authored in the
// coordinates its scene node gives it (metres, y up), so the garage's fixed points land on it:
//   workbench  placed at (−0.3, 0, −3.1) against the back wall (inner face at z = −3.57)
//   charger    placed at (−3.42, 1.38, −0.45), turned a quarter about y: local +z faces the room,
//              the cable leaves its boom at local (−0.03, −0.06, 0.47) = the cable anchor
//   SUV        under suvRoot, facing −z: door hinge (−0.98, 0.85, −0.78), liftgate hinge
//              (0, 1.56, 2.32); the charge port sits where the cable ends at the default yaw
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "Platform/Scene/UsdaWriter.h"
#include "Platform/Scene/UsdzArchive.h"

using namespace platform;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

std::shared_ptr<Material> pbr(const char* name, Color diffuse, float roughness, float metalness = 0,
                              Color emission = {0, 0, 0, 0}) {
    auto m = Material::make();
    m->name = name;
    m->lightingModel = LightingModel::physicallyBased;
    m->diffuse.setColor(diffuse);
    m->roughness.setNumber(roughness);
    m->metalness.setNumber(metalness);
    if (emission.a > 0) m->emission.setColor({emission.r, emission.g, emission.b, 1});
    return m;
}

NodePtr group(const NodePtr& parent, const char* name, Float3 position = {}, Float3 euler = {}) {
    auto n = Node::make();
    n->name = name;
    n->setPosition(position);
    n->setEulerAngles(euler);
    parent->addChild(n);
    return n;
}

NodePtr part(const NodePtr& parent, const char* name, std::shared_ptr<Geometry> g,
             const std::shared_ptr<Material>& m, Float3 position, Float3 euler = {}) {
    g->materials.push_back(m);
    auto n = Node::make(std::move(g));
    n->name = name;
    n->setPosition(position);
    n->setEulerAngles(euler);
    parent->addChild(n);
    return n;
}

// A box given by its two corners, for parts laid out by their extents.
NodePtr slab(const NodePtr& parent, const char* name, const std::shared_ptr<Material>& m, Float3 lo,
             Float3 hi, float chamfer = 0) {
    const Float3 size = hi - lo;
    return part(parent, name, Geometry::makeBox(size.x, size.y, size.z, chamfer), m, (lo + hi) * 0.5f);
}

// A cylinder from a to b (any direction).
NodePtr rod(const NodePtr& parent, const char* name, const std::shared_ptr<Material>& m, Float3 a, Float3 b,
            float radius) {
    const Float3 d = b - a;
    auto n = part(parent, name, Geometry::makeCylinder(radius, length(d)), m, (a + b) * 0.5f);
    n->setOrientation(Quaternion::shortestArc({0, 1, 0}, normalize(d)));
    return n;
}

NodePtr workbench() {
    auto root = Node::make();
    root->name = "Workbench";
    const auto wood = pbr("ButcherBlock", {0.58f, 0.40f, 0.23f, 1}, 0.55f);
    const auto frame = pbr("PowderCoatSteel", {0.30f, 0.32f, 0.35f, 1}, 0.45f, 0.6f);
    const auto red = pbr("CabinetRed", {0.70f, 0.09f, 0.07f, 1}, 0.35f, 0.25f);
    const auto peg = pbr("Pegboard", {0.66f, 0.58f, 0.46f, 1}, 0.85f);
    // Half metallic: without reflections around them fully metallic tools read as black.
    const auto chrome = pbr("ChromeVanadium", {0.82f, 0.83f, 0.85f, 1}, 0.3f, 0.5f);
    const auto grip = pbr("YellowGrip", {0.92f, 0.68f, 0.08f, 1}, 0.5f);
    const auto rubber = pbr("BlackRubber", {0.05f, 0.05f, 0.05f, 1}, 0.85f);
    const auto vise = pbr("ViseBlue", {0.12f, 0.25f, 0.55f, 1}, 0.4f, 0.4f);
    const auto lamp = pbr("TaskLight", {0.95f, 0.95f, 0.9f, 1}, 0.3f, 0, {1, 0.95f, 0.82f, 1});

    // Bench: top, legs, rails, lower shelf, drawer cabinet.
    slab(root, "Top", wood, {-1.0f, 0.87f, -0.35f}, {1.0f, 0.93f, 0.35f}, 0.01f);
    const float lx[] = {-0.93f, 0.93f}, lz[] = {-0.29f, 0.29f};
    const char* legNames[] = {"LegFrontLeft", "LegBackLeft", "LegFrontRight", "LegBackRight"};
    int leg = 0;
    for (float x : lx)
        for (float z : lz) {
            slab(root, legNames[leg++], frame, {x - 0.035f, 0, z - 0.035f}, {x + 0.035f, 0.87f, z + 0.035f},
                 0.005f);
        }
    slab(root, "RailFront", frame, {-0.93f, 0.78f, 0.26f}, {0.93f, 0.86f, 0.30f});
    slab(root, "Shelf", frame, {-0.93f, 0.20f, -0.29f}, {0.93f, 0.23f, 0.29f});
    auto cabinet = group(root, "DrawerCabinet", {0.55f, 0, 0});
    slab(cabinet, "Carcass", red, {-0.3f, 0.24f, -0.28f}, {0.3f, 0.77f, 0.29f}, 0.01f);
    for (int i = 0; i < 3; ++i) {
        const float y = 0.34f + 0.19f * static_cast<float>(i);
        slab(cabinet,
             i == 0   ? "Drawer0"
             : i == 1 ? "Drawer1"
                      : "Drawer2",
             frame, {-0.16f, y, 0.29f}, {0.16f, y + 0.025f, 0.32f}, 0.008f);
    }

    // Pegboard on the wall with hanging tools.
    auto board = group(root, "Pegboard", {0, 1.45f, -0.39f});
    slab(board, "Board", peg, {-0.95f, -0.45f, -0.01f}, {0.95f, 0.45f, 0.01f});
    slab(board, "LightBar", lamp, {-0.8f, 0.44f, 0.01f}, {0.8f, 0.47f, 0.06f}, 0.01f);
    for (int i = 0; i < 5; ++i) {
        // Combination wrenches, longest first.
        const float x = -0.8f + 0.075f * static_cast<float>(i);
        const float len = 0.30f - 0.035f * static_cast<float>(i);
        auto wrench = group(board, ("Wrench" + std::to_string(i)).c_str(), {x, 0.12f, 0.025f});
        slab(wrench, "Shank", chrome, {-0.012f, -len / 2, -0.004f}, {0.012f, len / 2, 0.004f});
        part(wrench, "Ring", Geometry::makeCylinder(0.022f, 0.01f), chrome, {0, len / 2, 0}, {pi / 2, 0, 0});
        slab(wrench, "Jaw", chrome, {-0.024f, -len / 2 - 0.03f, -0.005f}, {0.024f, -len / 2, 0.005f});
    }
    auto hammer = group(board, "Hammer", {-0.28f, 0.05f, 0.03f});
    rod(hammer, "Handle", grip, {0, -0.16f, 0}, {0, 0.14f, 0}, 0.016f);
    slab(hammer, "Head", chrome, {-0.07f, 0.14f, -0.018f}, {0.07f, 0.18f, 0.018f}, 0.004f);
    for (int i = 0; i < 4; ++i) {
        const float x = -0.05f + 0.07f * static_cast<float>(i);
        auto driver = group(board, ("Screwdriver" + std::to_string(i)).c_str(), {x, 0.05f, 0.03f});
        rod(driver, "Grip", i % 2 ? grip : red, {0, 0.0f, 0}, {0, 0.11f, 0}, 0.014f);
        rod(driver, "Blade", chrome, {0, -0.14f, 0}, {0, 0.0f, 0}, 0.004f);
    }
    auto saw = group(board, "HandSaw", {0.55f, 0.02f, 0.02f});
    slab(saw, "Blade", chrome, {-0.25f, -0.06f, -0.002f}, {0.2f, 0.06f, 0.002f});
    slab(saw, "Handle", rubber, {0.2f, -0.07f, -0.012f}, {0.32f, 0.08f, 0.012f}, 0.01f);

    // On the top: vise, toolbox, cordless drill, parts bins.
    auto viseNode = group(root, "BenchVise", {-0.72f, 0.93f, 0.2f});
    slab(viseNode, "Base", vise, {-0.09f, 0, -0.1f}, {0.09f, 0.05f, 0.1f}, 0.01f);
    slab(viseNode, "FixedJaw", vise, {-0.08f, 0.05f, -0.08f}, {0.08f, 0.17f, -0.02f}, 0.008f);
    slab(viseNode, "MovingJaw", vise, {-0.08f, 0.05f, 0.04f}, {0.08f, 0.15f, 0.1f}, 0.008f);
    rod(viseNode, "Screw", chrome, {0, 0.1f, 0.1f}, {0, 0.1f, 0.25f}, 0.012f);
    rod(viseNode, "Tommy", chrome, {-0.08f, 0.1f, 0.25f}, {0.08f, 0.1f, 0.25f}, 0.007f);
    auto box = group(root, "Toolbox", {0.05f, 0.93f, 0.02f});
    slab(box, "Case", red, {-0.24f, 0, -0.12f}, {0.24f, 0.22f, 0.12f}, 0.015f);
    slab(box, "Lid", red, {-0.245f, 0.22f, -0.125f}, {0.245f, 0.25f, 0.125f}, 0.01f);
    slab(box, "Latch", chrome, {-0.03f, 0.17f, 0.12f}, {0.03f, 0.23f, 0.13f});
    rod(box, "Handle", rubber, {-0.12f, 0.3f, 0}, {0.12f, 0.3f, 0}, 0.015f);
    rod(box, "HandlePostLeft", rubber, {-0.12f, 0.25f, 0}, {-0.12f, 0.3f, 0}, 0.01f);
    rod(box, "HandlePostRight", rubber, {0.12f, 0.25f, 0}, {0.12f, 0.3f, 0}, 0.01f);
    auto drill = group(root, "CordlessDrill", {0.55f, 0.93f, 0.12f}, {0, 0.5f, 0});
    slab(drill, "Battery", rubber, {-0.05f, 0, -0.06f}, {0.05f, 0.06f, 0.06f}, 0.01f);
    slab(drill, "Grip", grip, {-0.025f, 0.06f, -0.03f}, {0.025f, 0.18f, 0.03f}, 0.01f);
    slab(drill, "Motor", grip, {-0.035f, 0.16f, -0.05f}, {0.035f, 0.23f, 0.13f}, 0.015f);
    rod(drill, "Chuck", rubber, {0, 0.195f, 0.13f}, {0, 0.195f, 0.19f}, 0.02f);
    rod(drill, "Bit", chrome, {0, 0.195f, 0.19f}, {0, 0.195f, 0.27f}, 0.004f);
    for (int i = 0; i < 3; ++i) {
        const float x = 0.35f + 0.15f * static_cast<float>(i);
        slab(root, ("PartsBin" + std::to_string(i)).c_str(), i == 1 ? grip : vise, {x - 0.06f, 0.93f, -0.32f},
             {x + 0.06f, 1.01f, -0.18f}, 0.005f);
    }
    return root;
}

NodePtr charger() {
    auto root = Node::make();
    root->name = "WallCharger";
    const auto shell = pbr("ShellWhite", {0.90f, 0.91f, 0.93f, 1}, 0.3f);
    const auto face = pbr("SmokedFace", {0.04f, 0.05f, 0.07f, 1}, 0.08f, 0.1f);
    const auto glow = pbr("StatusGlow", {0.1f, 0.9f, 0.7f, 1}, 0.3f, 0, {0.04f, 0.85f, 0.6f, 1});
    const auto dark = pbr("Graphite", {0.12f, 0.13f, 0.15f, 1}, 0.5f, 0.2f);
    const auto metal = pbr("BrushedAluminium", {0.72f, 0.74f, 0.77f, 1}, 0.3f, 0.9f);
    const auto cable = pbr("CableJacket", {0.07f, 0.92f, 0.65f, 1}, 0.5f, 0, {0.04f, 0.72f, 0.5f, 1});

    // Back plate on the wall, the rounded box in front of it, the dark face with its light strip.
    slab(root, "WallPlate", dark, {-0.2f, -0.3f, -0.15f}, {0.2f, 0.3f, -0.13f}, 0.005f);
    slab(root, "Housing", shell, {-0.17f, -0.25f, -0.13f}, {0.17f, 0.25f, -0.02f}, 0.04f);
    slab(root, "Face", face, {-0.13f, -0.16f, -0.025f}, {0.13f, 0.2f, -0.01f}, 0.02f);
    slab(root, "StatusStrip", glow, {-0.09f, 0.13f, -0.012f}, {0.09f, 0.145f, -0.004f}, 0.004f);
    part(root, "Logo", Geometry::makeCylinder(0.025f, 0.006f), glow, {0, 0.02f, -0.008f}, {pi / 2, 0, 0});

    // The boom that carries the cable out into the room; the cable hangs from its guide ring.
    rod(root, "Boom", metal, {-0.03f, -0.06f, -0.03f}, {-0.03f, -0.06f, 0.45f}, 0.014f);
    part(root, "BoomBrace", Geometry::makeBox(0.02f, 0.004f, 0.3f), metal, {-0.03f, -0.12f, 0.08f},
         {-0.22f, 0, 0});
    auto outlet =
        part(root, "CableOutlet", Geometry::makeCylinder(0.03f, 0.04f), dark, {-0.03f, -0.06f, 0.47f});
    (void)outlet;
    // The cable runs inside the boom; a short jacketed tail shows where it leaves the ring.
    rod(root, "CableTail", cable, {-0.03f, -0.06f, 0.47f}, {-0.03f, -0.1f, 0.48f}, 0.022f);

    // Holster on the side with the connector resting in it.
    auto holster = group(root, "Holster", {0.26f, -0.12f, -0.06f});
    slab(holster, "Bracket", dark, {-0.04f, -0.05f, -0.09f}, {0.04f, 0.05f, -0.07f});
    part(holster, "Cup", Geometry::makeCylinder(0.035f, 0.07f), dark, {0, 0, -0.035f}, {pi / 2, 0, 0});
    auto plug = group(holster, "Connector", {0, 0, 0.0f});
    slab(plug, "Body", shell, {-0.03f, -0.035f, -0.01f}, {0.03f, 0.035f, 0.08f}, 0.015f);
    slab(plug, "Grip", dark, {-0.025f, -0.12f, 0.02f}, {0.025f, -0.03f, 0.07f}, 0.012f);
    slab(plug, "Button", glow, {-0.012f, -0.03f, 0.075f}, {0.012f, -0.01f, 0.085f}, 0.004f);
    return root;
}

NodePtr suv() {
    auto root = Node::make();
    root->name = "EVSuv";
    // The scene's door and liftgate panels use this paint, so the body must match them.
    const auto paint = pbr("BodyPaint", {0.14f, 0.28f, 0.40f, 1}, 0.22f, 0.65f);
    const auto glass = pbr("TintedGlass", {0.04f, 0.06f, 0.08f, 0.62f}, 0.05f, 0.2f);
    const auto clad = pbr("Cladding", {0.07f, 0.07f, 0.08f, 1}, 0.7f);
    const auto tyre = pbr("Tyre", {0.04f, 0.04f, 0.045f, 1}, 0.92f);
    const auto rim = pbr("AlloyRim", {0.70f, 0.72f, 0.75f, 1}, 0.28f, 0.95f);
    const auto head = pbr("HeadLight", {0.95f, 0.96f, 1.0f, 1}, 0.1f, 0, {1.0f, 0.97f, 0.9f, 1});
    const auto tail = pbr("TailLight", {0.6f, 0.02f, 0.02f, 1}, 0.15f, 0, {0.95f, 0.05f, 0.04f, 1});
    const auto chrome = pbr("Chrome", {0.85f, 0.86f, 0.88f, 1}, 0.15f, 1);
    const auto port = pbr("PortGlow", {0.06f, 0.88f, 0.62f, 1}, 0.3f, 0, {0.05f, 0.85f, 0.6f, 1});

    auto body = group(root, "Body");
    // Upper body over the wheels, then the sills and bumpers between and beyond them.
    slab(body, "Shoulder", paint, {-0.93f, 0.62f, -2.25f}, {0.93f, 1.03f, 2.28f}, 0.1f);
    slab(body, "Hood", paint, {-0.88f, 0.98f, -2.2f}, {0.88f, 1.06f, -0.95f}, 0.04f);
    slab(body, "SillLeft", clad, {-0.92f, 0.3f, -0.92f}, {-0.7f, 0.66f, 1.12f}, 0.03f);
    slab(body, "SillRight", clad, {0.7f, 0.3f, -0.92f}, {0.92f, 0.66f, 1.12f}, 0.03f);
    slab(body, "Floor", clad, {-0.7f, 0.3f, -1.8f}, {0.7f, 0.64f, 2.0f});
    slab(body, "FrontBumper", paint, {-0.92f, 0.26f, -2.24f}, {0.92f, 0.66f, -1.82f}, 0.08f);
    slab(body, "RearBumper", paint, {-0.92f, 0.28f, 1.97f}, {0.92f, 0.66f, 2.27f}, 0.08f);
    slab(body, "SkidPlate", chrome, {-0.5f, 0.24f, -2.26f}, {0.5f, 0.3f, -2.0f}, 0.01f);
    const float wheelZ[] = {-1.35f, 1.55f};
    for (int side = 0; side < 2; ++side) {
        // Black arch cladding: a disc proud of the flank, its lower half hidden by the tyre and floor.
        const float x = side == 0 ? -0.935f : 0.935f;
        for (float z : wheelZ)
            part(body, (std::string(side ? "ArchRight" : "ArchLeft") + (z < 0 ? "Front" : "Rear")).c_str(),
                 Geometry::makeCylinder(0.47f, 0.04f), clad, {x, 0.38f, z}, {0, 0, pi / 2});
    }

    // Greenhouse: tinted glass under a painted roof with pillars.
    auto cabin = group(root, "Cabin");
    slab(cabin, "Glasshouse", glass, {-0.8f, 1.03f, -0.62f}, {0.8f, 1.57f, 2.24f}, 0.05f);
    part(cabin, "Windshield", Geometry::makeBox(1.6f, 0.012f, 0.76f), glass, {0, 1.3f, -0.86f},
         {-0.78f, 0, 0});
    slab(cabin, "Roof", paint, {-0.84f, 1.56f, -0.62f}, {0.84f, 1.65f, 2.3f}, 0.04f);
    for (int side = 0; side < 2; ++side) {
        const float x0 = side == 0 ? -0.83f : 0.79f, x1 = x0 + 0.04f;
        const std::string s = side ? "Right" : "Left";
        part(cabin, (s + "APillar").c_str(), Geometry::makeBox(0.04f, 0.05f, 0.78f), paint,
             {(x0 + x1) / 2, 1.3f, -0.86f}, {-0.78f, 0, 0});
        slab(cabin, (s + "BPillar").c_str(), paint, {x0, 1.03f, 0.3f}, {x1, 1.57f, 0.4f});
        slab(cabin, (s + "DPillar").c_str(), paint, {x0, 1.03f, 1.98f}, {x1, 1.57f, 2.3f});
        slab(cabin, (s + "RoofRail").c_str(), chrome, {x0 + (side ? 0.0f : 0.02f) - 0.01f, 1.65f, -0.4f},
             {x1 - (side ? 0.02f : 0.0f) + 0.01f, 1.69f, 2.1f}, 0.01f);
        slab(cabin, (s + "Mirror").c_str(), paint, {side ? 0.93f : -1.08f, 1.04f, -0.76f},
             {side ? 1.08f : -0.93f, 1.13f, -0.62f}, 0.02f);
    }

    // Wheels: tyre, rim and hub, axles along x.
    auto wheels = group(root, "Wheels");
    const char* wheelNames[] = {"WheelFrontLeft", "WheelRearLeft", "WheelFrontRight", "WheelRearRight"};
    int w = 0;
    for (int side = 0; side < 2; ++side)
        for (float z : wheelZ) {
            const float x = side == 0 ? -0.83f : 0.83f;
            auto wheel = group(wheels, wheelNames[w++], {x, 0.38f, z}, {0, 0, pi / 2});
            part(wheel, "Tyre", Geometry::makeCylinder(0.38f, 0.26f), tyre, {});
            part(wheel, "Rim", Geometry::makeCylinder(0.25f, 0.27f), rim, {});
            part(wheel, "Hub", Geometry::makeCylinder(0.06f, 0.28f), chrome, {});
        }

    // Lights: headlights and light bar at the nose, tail lights at the rear corners and under the gate.
    auto lights = group(root, "Lights");
    slab(lights, "HeadLightLeft", head, {-0.86f, 0.86f, -2.27f}, {-0.42f, 0.94f, -2.2f}, 0.02f);
    slab(lights, "HeadLightRight", head, {0.42f, 0.86f, -2.27f}, {0.86f, 0.94f, -2.2f}, 0.02f);
    slab(lights, "LightBar", head, {-0.42f, 0.9f, -2.265f}, {0.42f, 0.915f, -2.2f});
    slab(lights, "Grille", clad, {-0.5f, 0.5f, -2.26f}, {0.5f, 0.8f, -2.2f}, 0.02f);
    slab(lights, "TailLightLeft", tail, {-0.93f, 0.72f, 2.2f}, {-0.84f, 1.0f, 2.3f}, 0.02f);
    slab(lights, "TailLightRight", tail, {0.84f, 0.72f, 2.2f}, {0.93f, 1.0f, 2.3f}, 0.02f);
    slab(lights, "TailBar", tail, {-0.84f, 0.585f, 2.26f}, {0.84f, 0.625f, 2.29f});

    // Charge port on the left rear quarter: lit socket ring inside an opened flap.
    auto chargePort = group(root, "ChargePort", {-0.935f, 0.94f, 0.85f});
    slab(chargePort, "Recess", clad, {-0.012f, -0.07f, -0.07f}, {0.004f, 0.07f, 0.07f}, 0.01f);
    part(chargePort, "Socket", Geometry::makeCylinder(0.045f, 0.02f), port, {-0.012f, 0, 0}, {0, 0, pi / 2});
    part(chargePort, "Flap", Geometry::makeBox(0.008f, 0.14f, 0.14f, 0.01f), paint, {-0.05f, 0, -0.11f},
         {0, -1.2f, 0});
    return root;
}

bool write(const std::filesystem::path& dir, const char* name, const NodePtr& model) {
    const std::string text = writeUsda({model});
    const std::string layer = std::string(name) + ".usda";
    const auto path = dir / (std::string(name) + ".usdz");
    if (!writeUsdzFile(path, {{layer, std::vector<std::uint8_t>(text.begin(), text.end())}})) {
        std::fprintf(stderr, "fab_asset_maker: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%zu bytes of USDA)\n", path.c_str(), text.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path dir = argc > 1 ? argv[1] : "Resources/FabAssets";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const bool ok = write(dir, "fab_vt_workbench", workbench()) &&
                    write(dir, "fab_vt_ev_charger", charger()) && write(dir, "fab_vt_ev_suv", suv());
    return ok ? 0 : 1;
}
