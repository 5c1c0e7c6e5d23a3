#pragma once
// Draws a SceneView: once per frame it calls the view's `updateAtTime` with the renderer clock,
// then (after the caller has drained the main queue) collects the scene and draws it with the
// view's multisampling into a framebuffer of the current context. With `allowsCameraControl`, the
// window feeds pointer deltas to orbit/pan/zoom; once the user has moved the camera, the frame is
// drawn from the controlled viewpoint instead of the view's point of view. A frame that would draw
// the same as the last one drawn (FrameChangeTracker) is not drawn: the last one is shown again.
// While every frame changes (an orbit, a swinging door) frames are drawn without multisampling and
// at half the width and height, stretched over the view; the first frame once motion stops is drawn
// in full quality from the exact values.
//   [X] Window output: draw(w, h, 0) renders into the current context's default framebuffer.
//   [X] Offscreen output: draw(w, h, OffscreenTarget::framebuffer(w, h)) under EglOffscreenContext.
// Main thread only (this renderer's "rendering thread" is the main thread); the view must outlive it.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Render/FrameChangeTracker.h"
#include "Platform/Render/FrameRenderer.h"
#include "Platform/Render/OrbitCameraController.h"
#include "Platform/Render/RenderFrame.h"
#include "Platform/Scene/Scene.h"

namespace platform {

class SceneViewRenderer {
  public:
    explicit SceneViewRenderer(SceneView& view);

    // Needs a current OpenGL 3.3 core context.
    [[nodiscard]] Expected<void> initialize();

    // The per-frame callback: hands `timeSec` to the view's updateAtTime, if any.
    void update(double timeSec);
    // Seconds on the steady clock, the renderer time passed to update() by the frame loops.
    static double clockSeconds();

    // Collects the scene as it stands; true when it would draw differently from the last frame
    // drawn at this size. draw() uses what this collected (and collects by itself when not called).
    bool prepare(int width, int height);
    // Into `targetFramebuffer` at (x, y), its lower-left corner in that framebuffer's pixels: drawn
    // when it changed, else the last frame shown again.
    void draw(int width, int height, unsigned targetFramebuffer = 0, int x = 0, int y = 0);

    // Off: every frame is drawn in full quality, moving or not (measurements). On by default.
    void setMotionPath(bool enabled) { motionPath_ = enabled; }
    // Frames in motion are drawn at 1/divisor of the width and height (2 by default; 1: every pixel,
    // for passes that need the full-size depth of every frame).
    void setMotionPixelDivisor(int divisor) { motionDivisor_ = std::max(divisor, 1); }

    struct FrameCounts {
        int drawn = 0;       // frames drawn
        int shownAgain = 0;  // frames where the last one was shown again
        int inMotion = 0;    // of the drawn, those drawn the cheaper way while moving
    };
    const FrameCounts& frameCounts() const { return counts_; }

    // The window's pointer, in its pixels (y down), when the interface did not take it: a left drag
    // orbits, a right or middle drag pans, the wheel zooms. Does nothing without camera control.
    void pointer(float x, float y, bool leftDown, bool panDown, float wheelSteps, float viewportHeightPixels);

    void orbit(float dxPixels, float dyPixels);
    void pan(float dxPixels, float dyPixels, float viewportHeightPixels);
    void zoom(float steps);
    // Back to the view's point of view.
    void resetCamera() { control_.reset(); }
    // Where the user's camera may go; applies to the camera being moved now and to later ones.
    void setCameraLimits(const OrbitCameraLimits& limits);
    // Where the frames are drawn from: the user's camera once moved, else the view's point of view
    // as last drawn.
    Float3 cameraPosition() const;

    FrameRenderer& renderer() { return renderer_; }
    // What the last draw() drew (camera included), e.g. to project world points to pixels.
    const RenderFrame& lastFrame() const { return frame_; }

  private:
    OrbitCameraController& control();

    SceneView& view_;
    FrameRenderer renderer_;
    RenderFrame frame_;
    FrameChangeTracker tracker_;
    FrameCounts counts_;
    struct Prepared {
        int width = 0, height = 0;
        bool changed = true;
        bool motion = false;
    };
    std::optional<Prepared> prepared_;
    int drawnSamples_ = 0;
    bool drawnInMotion_ = false;  // the last frame drawn was drawn the cheaper way
    bool motionPath_ = true;
    int motionDivisor_ = 2;
    bool lastChanged_ = false;  // the previous prepare() found a change
    std::optional<OrbitCameraController> control_;
    OrbitCameraLimits limits_;
    std::optional<Float2> lastPointer_;  // while a button is held
};

// Window pixel (origin top-left) of a world point seen by `camera` in a width x height frame; no
// result behind the camera.
std::optional<Float2> projectToPixel(const RenderCamera& camera, Float3 world, int width, int height);

}  // namespace platform
