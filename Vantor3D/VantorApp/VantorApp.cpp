#include "Vantor3D/VantorApp/VantorApp.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Render/SceneViewRenderer.h"
#include "Platform/Scene/Scene.h"
#include "Vantor3D/VantorSceneView/VantorSceneView.h"

namespace vantor {

namespace {

// Where the user may take the camera in the garage: above the floor, looking at the bay from
// close up to across the street, never under it or far off in the dark.
platform::OrbitCameraLimits garageCameraLimits() {
    platform::OrbitCameraLimits limits;
    limits.minDistance = 1.5f;
    limits.maxDistance = 24.0f;
    limits.minPitchRad = -0.35f;  // a little below the horizon, as a person crouching would look
    limits.maxPitchRad = 1.45f;
    limits.minEyeY = 0.35f;
    limits.pivotMin = {-4.5f, 0.0f, -4.5f};
    limits.pivotMax = {4.5f, 2.8f, 4.5f};
    return limits;
}

platform::ui::WindowOptions windowOptions() {
    platform::ui::WindowOptions options;
    options.title = "Vantor 3D";
    // The window opens at its minimum content size.
    options.width = options.minWidth = 960;
    options.height = options.minHeight = 680;
    return options;
}

}  // namespace

VantorStore& sharedStore() {
    static VantorStore* store = new VantorStore();  // lives until the process ends
    return *store;
}

// The 3D garage hosted under the interface: the scene view, its coordinator and its renderer in
// the window's GL context. Pointer drags outside the panels orbit (left) and pan (right or
// middle), the wheel zooms; Home or a double click returns to the starting view.
struct VantorApp::Scene final : platform::ui::HostedScene {
    explicit Scene(VantorStore& store) : store(store), sceneView(store), renderer(view) {
        sceneView.makeSceneView(view);
        renderer.setCameraLimits(garageCameraLimits());
        // The hosted view is updated when its input, the store, has changed since the last sync: the
        // frame step's own notifications come before the sync that follows it and need no second one.
        subscription = store.subscribe([this](std::string_view) {
            inputsChanged = true;
            notifiedAtSync = sceneView.coordinator()->syncCount();
        });
    }
    ~Scene() override { store.unsubscribe(subscription); }

    [[nodiscard]] platform::Expected<void> initialize() { return renderer.initialize(); }

    void frameCallback(double rendererTime) override { renderer.update(rendererTime); }

    bool needsRender(int pixelsWide, int pixelsHigh) override {
        if (inputsChanged && notifiedAtSync >= sceneView.coordinator()->syncCount())
            sceneView.updateSceneView();
        inputsChanged = false;
        // Walls between the camera and the bay fade; a fading wall is a changed material.
        sceneView.fadeWallsFacing(renderer.cameraPosition());
        return renderer.prepare(pixelsWide, pixelsHigh);
    }

    void render(platform::ui::Rect, int pixelsWide, int pixelsHigh) override {
        renderer.draw(pixelsWide, pixelsHigh, 0);
        lastHeight = static_cast<float>(pixelsHigh);
    }

    void pointer(float x, float y, int buttons, float wheel) override {
        if (wheel != 0) renderer.zoom(wheel);
        if (dragging && buttons == lastButtons) {
            const float dx = x - lastX, dy = y - lastY;
            if (buttons & 1)
                renderer.orbit(dx, dy);
            else if (buttons & 6)
                renderer.pan(dx, dy, lastHeight);
        }
        dragging = buttons != 0;
        lastButtons = buttons;
        lastX = x;
        lastY = y;
    }

    void doubleClick(float, float) override { renderer.resetCamera(); }

    platform::ui::KeyPressResult keyPress(const platform::ui::KeyPress& press) override {
        if (press.characters != platform::ui::kHomeKeyCharacters)
            return platform::ui::KeyPressResult::ignored;
        renderer.resetCamera();
        return platform::ui::KeyPressResult::handled;
    }

    VantorStore& store;
    VantorSceneView sceneView;
    platform::SceneView view;
    platform::SceneViewRenderer renderer;
    platform::Observable::Token subscription = 0;
    bool inputsChanged = false;
    std::uint64_t notifiedAtSync = 0;
    bool dragging = false;
    int lastButtons = 0;
    float lastX = 0, lastY = 0, lastHeight = 680;
};

VantorApp::VantorApp() : store_(sharedStore()), root_(store_), window_(windowOptions()) {
    screenSubscription_ = store_.subscribe([this](std::string_view property) {
        if (VantorRootView::dependsOn(property)) screenMayHaveChanged_ = true;
    });
    window_.setBodyInvalidation([this] { return std::exchange(screenMayHaveChanged_, false); });
    // The first sheet opened in a session finds its fonts baked.
    window_.prepareFonts(zentrel::ZentrelNextControlPill::sheetFonts());
}

VantorApp::~VantorApp() {
    store_.unsubscribe(screenSubscription_);
}

platform::Expected<void> VantorApp::open() {
    if (auto opened = window_.open(); !opened) return opened;
    scene_ = std::make_unique<Scene>(store_);
    if (auto ready = scene_->initialize(); !ready)
        return platform::fail("cannot draw the 3D scene: " + ready.error().message);
    return {};
}

int VantorApp::run() {
    return window_.run([this] { return root_.body(); }, scene_.get());
}

bool VantorApp::runFrame() {
    return window_.runFrame([this] { return root_.body(); }, scene_.get());
}

void VantorApp::orbitCamera(float dx, float dy) {
    if (scene_) scene_->renderer.orbit(dx, dy);
}

int runVantorApp() {
    VantorApp app;
    if (auto opened = app.open(); !opened) {
        std::fprintf(stderr, "vantor3d: %s; run `vantor3d --headless` to render offscreen instead\n",
                     opened.error().message.c_str());
        return 1;
    }
    return app.run();
}

}  // namespace vantor
