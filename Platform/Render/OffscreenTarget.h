#pragma once
// A single-sampled RGBA8 framebuffer the renderer resolves into, and its pixels read back, for
// headless frames and tests; the renderer keeps its own resolved frame in one too. Needs a current
// context (EglOffscreenContext or a window's); the GlObject thread rule applies.

#include <cstdint>
#include <vector>

#include "Platform/Render/Gl/GlObject.h"

namespace platform {

// RGBA8, rows from top to bottom.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;

    const std::uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)) *
                       4];
    }
};

class OffscreenTarget {
  public:
    OffscreenTarget() = default;

    // (Re)allocates when the size changes; returns the framebuffer to pass to FrameRenderer::render.
    unsigned framebuffer(int width, int height);
    // Waits for the GPU and reads the last resolved frame.
    RgbaImage readPixels() const;

  private:
    gl::Framebuffer fbo_;
    gl::Renderbuffer color_;
    int width_ = 0, height_ = 0;
};

}  // namespace platform
