/*
 * Allocates a plain RGBA8 framebuffer on demand and reads its pixels back. framebuffer() has to
 * run before readPixels(), which returns an empty image until then.
 */
#include "Platform/Render/OffscreenTarget.h"

#include <epoxy/gl.h>

#include <cstring>

namespace platform {

unsigned OffscreenTarget::framebuffer(int width, int height) {
    // This path changes no GL binding, while a (re)allocation leaves the framebuffer bound.
    if (fbo_ && width == width_ && height == height_) return fbo_.id();
    if (!fbo_) fbo_ = gl::Framebuffer::make();
    if (!color_) color_ = gl::Renderbuffer::make();
    glBindRenderbuffer(GL_RENDERBUFFER, color_.id());
    // A resize replaces only the storage, so the framebuffer id handed out earlier stays the same.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_.id());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_.id());
    width_ = width;
    height_ = height;
    return fbo_.id();
}

RgbaImage OffscreenTarget::readPixels() const {
    RgbaImage image;
    if (!fbo_) return image;
    image.width = width_;
    image.height = height_;
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    std::vector<std::uint8_t> bottomUp(row * static_cast<std::size_t>(height_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_.id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    image.pixels.resize(bottomUp.size());
    // GL returns the bottom row first, so the rows are flipped: at height 3, output row 0 comes
    // from row 2.
    for (int y = 0; y < height_; ++y) {
        std::memcpy(&image.pixels[static_cast<std::size_t>(y) * row],
                    &bottomUp[static_cast<std::size_t>(height_ - 1 - y) * row], row);
    }
    return image;
}

}  // namespace platform
