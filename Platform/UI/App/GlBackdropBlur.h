#pragma once
// The blur behind translucent panels, on OpenGL 3.3 core (libepoxy).
//   [X] Copies the rendered frame (any framebuffer, multisampled or not) and blurs it at a
//       quarter of its size with two separable Gaussian passes.
//   [X] A cheaper blur for frames in motion: one pass an axis with the two passes' weights.
//       llvmpipe charges each pass that reads the one before it a flush of its threads, so the
//       moving blur runs three flushes where the exact one runs five.
//   [ ] No per-panel blur radius: every material shares one blur.
// Needs a current GL context on the main thread, for its whole life.

#include "Platform/Render/Gl/GlObject.h"

namespace platform::ui {

// How closely the blur follows the exact one: `moving` is only for frames that another frame
// replaces at once (the view in motion); a frame left on screen takes `exact`.
enum class BlurQuality { exact, moving };

class GlBackdropBlur {
  public:
    GlBackdropBlur();

    // Blurs what `sourceFramebuffer` (0: the window) holds, `width` × `height` pixels. Leaves the
    // window's framebuffer bound with a full viewport.
    void capture(int width, int height, unsigned sourceFramebuffer = 0,
                 BlurQuality quality = BlurQuality::exact);
    // The blurred frame as a GL texture name (origin bottom-left); 0 before the first capture.
    unsigned texture() const { return ready_ ? textures_[2].id() : 0; }

  private:
    void resize(int width, int height);

    gl::Program program_, movingProgram_;
    gl::VertexArray vao_ = gl::VertexArray::make();
    int directionLoc_ = -1, movingDirectionLoc_ = -1;
    // A full-size copy of a multisampled source, then two quarter-size ping-pong targets.
    gl::Framebuffer fbos_[3] = {gl::Framebuffer::make(), gl::Framebuffer::make(), gl::Framebuffer::make()};
    gl::Texture textures_[3] = {gl::Texture::make(), gl::Texture::make(), gl::Texture::make()};
    int width_ = 0, height_ = 0, smallW_ = 0, smallH_ = 0;
    bool ready_ = false;
};

}  // namespace platform::ui
