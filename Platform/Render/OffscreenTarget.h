#pragma once
// A single-sampled RGBA8 framebuffer the renderer resolves into, and its pixels read back, for
// headless frames and tests. Needs a current context (EglOffscreenContext).

#include <cstdint>
#include <vector>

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
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // (Re)allocates when the size changes; returns the framebuffer to pass to FrameRenderer::render.
    unsigned framebuffer(int width, int height);
    // Waits for the GPU and reads the last resolved frame.
    RgbaImage readPixels() const;

  private:
    unsigned fbo_ = 0, color_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace platform
