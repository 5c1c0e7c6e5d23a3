#pragma once
// The renderer's own framebuffer: multisampled colour (RGBA8) and depth at the view's size, and the
// resolve of a drawn frame into a caller's framebuffer. A multisample resolve must keep its
// rectangle and (by some drivers' reading) its format, so a resolve into a window's framebuffer or
// at an offset goes through a plain buffer of its own, which then holds the frame: showing it again
// is a plain copy. A frame drawn smaller than its output (a view in motion) is stretched over it
// with linear filtering.
// Thread rule: one per renderer, used only on the thread where its context is current (the
// GlObject rule).

#include <vector>

#include "Platform/Render/Gl/GlObject.h"
#include "Platform/Render/OffscreenTarget.h"

namespace platform {

class MultisampleTarget {
  public:
    // (Re)allocates when the size or sample count changes; 1 sample is a plain buffer.
    void ensure(int width, int height, int samples);
    GLuint framebuffer() const { return fbo_.id(); }
    explicit operator bool() const { return static_cast<bool>(fbo_); }
    int width() const { return width_; }
    int height() const { return height_; }

    // A new frame was drawn into framebuffer(): the next present() resolves it again.
    void drawn() { resolved_ = false; }
    // Copies the last frame drawn to (x, y) of `targetFramebuffer`, stretched to outWidth x
    // outHeight, and leaves that framebuffer bound.
    void present(unsigned targetFramebuffer, int x, int y, int outWidth, int outHeight);
    // The drawn depth, one float a pixel, rows bottom to top. Waits for the GPU.
    std::vector<float> readDepth() const;

  private:
    gl::Framebuffer fbo_;
    gl::Renderbuffer color_, depth_;
    int width_ = 0, height_ = 0, samples_ = 0;
    OffscreenTarget resolveTarget_;  // plain copy for resolves the target cannot take directly
    bool resolved_ = false;          // resolveTarget_ holds the last frame drawn
};

}  // namespace platform
