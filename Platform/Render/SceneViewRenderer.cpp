/*
 * Turns the state of a view into either a newly drawn frame or a repeat of the last one. prepare()
 * fills frame_, compares it with what the tracker last recorded and leaves its verdict in
 * prepared_; draw() uses that verdict once, then presents or renders. Pointer input only moves
 * control_, whose transform enters frame_ at the next prepare().
 */
#include "Platform/Render/SceneViewRenderer.h"

#include <algorithm>
#include <chrono>

namespace platform {

SceneViewRenderer::SceneViewRenderer(SceneView& view) : view_(view) {}

Expected<void> SceneViewRenderer::initialize() {
    return renderer_.initialize();
}

double SceneViewRenderer::clockSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SceneViewRenderer::update(double timeSec) {
    if (view_.updateAtTime) view_.updateAtTime(timeSec);
}

// Call it once per frame: each call moves lastChanged_ on, so an extra call counts as another
// frame when motion is judged.
bool SceneViewRenderer::prepare(int width, int height) {
    // Without a scene nothing else empties these vectors, and the items of an earlier scene would
    // stay in the frame.
    frame_.items.clear();
    frame_.lights.clear();
    if (view_.scene) {
        // Holds the node alive while the scene is collected. If it has expired, the pointer is
        // null and the collector picks the camera itself.
        const NodePtr pov = view_.pointOfView.lock();
        collectRenderFrame(*view_.scene, pov.get(), frame_);
    } else {
        frame_.background = view_.background;
    }
    // Replaces only the placement; field of view and clip distances stay those collected. It must
    // precede the comparison, or an orbit would not count as a change.
    if (control_) frame_.camera.world = control_->cameraTransform();
    const bool sceneChanged = tracker_.changed(frame_, width, height);
    // Two changing frames in a row are motion. The frame after it differs from the last drawn in its
    // multisampling and resolution, so it is drawn again in full quality.
    const bool motion = motionPath_ && sceneChanged && lastChanged_;
    // Stored after `motion` is worked out, which needs the previous value. With three changed
    // frames and then a still one, the first is drawn in full, the next two as motion, and the
    // still one in full because drawnInMotion_ is set.
    lastChanged_ = sceneChanged;
    const bool changed =
        sceneChanged || drawnInMotion_ || std::max(view_.antialiasingSamples, 1) != drawnSamples_;
    prepared_ = Prepared{width, height, changed, motion};
    return changed;
}

void SceneViewRenderer::draw(int width, int height, unsigned targetFramebuffer, int x, int y) {
    if (!prepared_ || prepared_->width != width || prepared_->height != height) prepare(width, height);
    const bool changed = prepared_->changed, motion = prepared_->motion;
    // The verdict holds for one draw; a later draw() without prepare() collects again.
    prepared_.reset();
    // If the renderer cannot show its last frame, control falls through and the frame is rendered
    // even though nothing changed.
    if (!changed && renderer_.presentLast(targetFramebuffer, x, y)) {
        ++counts_.shownAgain;
        return;
    }
    drawnSamples_ = motion ? 1 : std::max(view_.antialiasingSamples, 1);
    drawnInMotion_ = motion;
    renderer_.setSampleCount(drawnSamples_);
    renderer_.setPixelDivisor(motion ? motionDivisor_ : 1);
    renderer_.setShadowOneTap(motion);
    renderer_.render(frame_, width, height, targetFramebuffer, x, y);
    // Recorded only after a real render, so repeated frames keep being compared with the picture
    // last drawn.
    tracker_.drawn(frame_, width, height);
    ++counts_.drawn;
    if (motion) ++counts_.inMotion;
}

OrbitCameraController& SceneViewRenderer::control() {
    if (!control_) {
        // Pivot on the camera's line of sight at the distance of the scene's origin.
        const Float4x4& w = frame_.camera.world;
        const Float3 eye{w.columns[3].x, w.columns[3].y, w.columns[3].z};
        const Float3 forward = normalize(Float3{-w.columns[2].x, -w.columns[2].y, -w.columns[2].z});
        // From an eye at (0, 3, 4) looking down -z, `along` is 4 and the pivot is (0, 3, 0). When
        // the origin is behind the eye or within 0.5 of it, the pivot goes 5 units ahead.
        const float along = dot(Float3{} - eye, forward);
        control_.emplace(eye, eye + forward * (along > 0.5f ? along : 5.0f));
        control_->setLimits(limits_);
    }
    return *control_;
}

void SceneViewRenderer::setCameraLimits(const OrbitCameraLimits& limits) {
    limits_ = limits;
    if (control_) control_->setLimits(limits);
}

Float3 SceneViewRenderer::cameraPosition() const {
    if (control_) return control_->eye();
    const Float4x4& w = frame_.camera.world;
    return {w.columns[3].x, w.columns[3].y, w.columns[3].z};
}

void SceneViewRenderer::pointer(float x, float y, bool leftDown, bool panDown, float wheelSteps,
                                float viewportHeightPixels) {
    if (!view_.allowsCameraControl) return;
    if (wheelSteps != 0) zoom(wheelSteps);
    if (!leftDown && !panDown) {
        // Forgetting the position makes the next press start from its own point instead of jumping
        // by the distance moved in between.
        lastPointer_.reset();
        return;
    }
    if (lastPointer_) {
        const float dx = x - lastPointer_->x, dy = y - lastPointer_->y;
        // Dragging right turns the scene to the right, as if holding it: the camera goes left.
        if (leftDown)
            orbit(-dx, dy);
        else
            pan(dx, dy, viewportHeightPixels);
    }
    lastPointer_ = Float2{x, y};
}

void SceneViewRenderer::orbit(float dxPixels, float dyPixels) {
    if (view_.allowsCameraControl) control().orbit(dxPixels, dyPixels);
}

void SceneViewRenderer::pan(float dxPixels, float dyPixels, float viewportHeightPixels) {
    if (view_.allowsCameraControl)
        control().pan(dxPixels, dyPixels, viewportHeightPixels, frame_.camera.fieldOfViewDeg);
}

void SceneViewRenderer::zoom(float steps) {
    if (view_.allowsCameraControl) control().zoom(steps);
}

std::optional<Float2> projectToPixel(const RenderCamera& camera, Float3 world, int width, int height) {
    const Float4x4 vp =
        FrameRenderer::viewProjection(camera, static_cast<float>(width) / static_cast<float>(height));
    const Float4 clip = vp * Float4{world.x, world.y, world.z, 1};
    // Dividing by a negative w would mirror a point behind the camera into the picture, and zero
    // cannot be divided by.
    if (clip.w <= 0) return std::nullopt;
    const float x = clip.x / clip.w, y = clip.y / clip.w;
    // Clip y points up and pixel y down, hence the minus: (0.5, 0.5) in an 800 x 600 frame becomes
    // pixel (600, 150).
    return Float2{(x * 0.5f + 0.5f) * static_cast<float>(width),
                  (0.5f - y * 0.5f) * static_cast<float>(height)};
}

}  // namespace platform
