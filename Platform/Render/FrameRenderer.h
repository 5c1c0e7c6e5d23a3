#pragma once
// The forward renderer: physically based shading (GGX, metal/rough) of a RenderFrame with the
// first shadow-casting directional light's shadow map (PCF over its radius), omni and ambient
// lights, emission, unlit materials and alpha-blended items drawn back to front, into its own 4x
// multisampled framebuffer, resolved with glBlitFramebuffer into the caller's framebuffer.
//   [X] Any current OpenGL 3.3 core context: a window's or EglOffscreenContext's.
//   [X] Caches GPU buffers per geometry key, textures per image key, programs per material variant
//       and surface modifier, all under one rule: an entry unused for 240 drawn frames is freed.
//   [X] Resting opaque items that share a material are drawn as one merged buffer.
//   [ ] No shadows from omni lights, no environment map (ambient light stands in for it).
// One renderer per context, used only on the thread where that context is current.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Core/Error.h"
#include "Platform/Render/RenderFrame.h"

namespace platform {

class FrameRenderer {
  public:
    FrameRenderer();
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Needs a current context; a one-line reason when it lacks what the renderer uses.
    [[nodiscard]] Expected<void> initialize();

    // Draws at width x height and resolves into `targetFramebuffer` (0: the context's default
    // framebuffer) with its lower-left corner at (x, y) in that framebuffer's pixels.
    void render(const RenderFrame& frame, int width, int height, unsigned targetFramebuffer = 0, int x = 0,
                int y = 0);

    // Shows the last frame drawn again, at (x, y) of `targetFramebuffer`, without drawing it: a copy
    // of its resolved pixels. False when nothing has been drawn yet.
    [[nodiscard]] bool presentLast(unsigned targetFramebuffer = 0, int x = 0, int y = 0);

    // The last drawn frame's depth (0 at the near plane, 1 at the far one and where nothing was
    // drawn), one float a pixel, rows from bottom to top; empty before the first frame. Waits for
    // the GPU: for passes that reconstruct positions, not for every frame.
    std::vector<float> readDepth() const;

    // Multisample count of the offscreen colour buffer (4 unless the GPU offers fewer); 1 is plain.
    void setSampleCount(int samples);
    int sampleCount() const;

    // 1 (the default): every pixel is drawn. 2 and up: the frame is drawn at 1/divisor of the width
    // and height (rounded up) and stretched over the output with linear filtering, for frames of a
    // view in motion; readDepth() then has the smaller size.
    void setPixelDivisor(int divisor);
    int pixelDivisor() const;

    // On: the shadow lookup is one filtered tap instead of the light's disc of taps, for frames of
    // a view in motion. Off by default.
    void setShadowOneTap(bool oneTap);

    // Flat frames: the same draws, multisampling and resolve, but every material drawn as its plain
    // unlit colour without images, modifiers or shadow lookups. The rasteriser's floor for a scene,
    // for measurements.
    void setFlat(bool flat);

    // On (the default): opaque items that have rested for a few frames and share a material are
    // drawn as one merged world-space buffer (StaticBatcher). Off: one draw per item.
    void setMergeStatic(bool merge);

    struct Stats {
        int drawCalls = 0;      // last frame, both passes
        int shadowDraws = 0;    // last frame
        int programsBuilt = 0;  // since start
        int meshesBuilt = 0;
        int texturesBuilt = 0;
        int shadowMapsDrawn = 0;     // since start: whole shadow maps drawn
        int shadowMapsPatched = 0;   // since start: maps where only the casters that moved were redrawn
        int mergedItems = 0;         // last frame: items drawn within merged buffers
        int mergedBuffersBuilt = 0;  // since start
    };
    const Stats& stats() const;
    // The info log of the last surface modifier that failed to compile; such materials are drawn
    // without their modifier. Empty when every modifier compiled.
    const std::string& lastShaderError() const;

    // Projection x view for a camera at this aspect ratio, as the renderer uses it.
    static Float4x4 viewProjection(const RenderCamera& camera, float aspect);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
