/*
 * Draws go into a colour and depth framebuffer whose colour is then copied to a caller's
 * framebuffer and whose depth can be read back. ensure() comes first, since the other methods take
 * their size from it. drawn() must follow each new frame, because present() otherwise shows the
 * resolved copy it already holds.
 */
#include "Platform/Render/MultisampleTarget.h"

namespace platform {

void MultisampleTarget::ensure(int width, int height, int samples) {
    if (fbo_ && width_ == width && height_ == height && samples_ == samples) return;
    // Colour and depth are rebuilt together because a framebuffer whose attachments differ in
    // sample count is incomplete.
    fbo_.reset();
    color_.reset();
    depth_.reset();
    fbo_ = gl::Framebuffer::make();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_.id());
    color_ = gl::Renderbuffer::make();
    glBindRenderbuffer(GL_RENDERBUFFER, color_.id());
    // One sample means a plain buffer: Mesa rounds a multisampled request of 1 up to 4.
    const auto storage = [&](GLenum format) {
        if (samples > 1)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    };
    storage(GL_RGBA8);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_.id());
    depth_ = gl::Renderbuffer::make();
    glBindRenderbuffer(GL_RENDERBUFFER, depth_.id());
    storage(GL_DEPTH_COMPONENT24);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_.id());
    width_ = width;
    height_ = height;
    samples_ = samples;
}

void MultisampleTarget::present(unsigned targetFramebuffer, int x, int y, int outWidth, int outHeight) {
    const int width = width_, height = height_;
    const bool stretched = outWidth != width || outHeight != height;
    GLuint source = fbo_.id();
    // A multisampled frame goes straight to the target only when it is unresolved, unstretched, at
    // (0, 0) and not bound for framebuffer 0. An 800x600 frame shown at 1600x1200 is first
    // resolved at 800x600, then stretched from the plain copy. With one sample the drawn buffer
    // itself is the source.
    if (samples_ > 1 && (resolved_ || stretched || targetFramebuffer == 0 || x != 0 || y != 0)) {
        if (!resolved_) {
            const GLuint resolveFbo = resolveTarget_.framebuffer(width, height);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_.id());
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            resolved_ = true;
        }
        // The size is unchanged since the resolve, so this returns the same framebuffer without
        // reallocating it.
        source = resolveTarget_.framebuffer(width, height);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFramebuffer);
    glBlitFramebuffer(0, 0, width, height, x, y, x + outWidth, y + outHeight, GL_COLOR_BUFFER_BIT,
                      stretched ? GL_LINEAR : GL_NEAREST);
    // The blit needed separate read and draw bindings; this points both at the target again.
    glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
}

std::vector<float> MultisampleTarget::readDepth() const {
    const int width = width_, height = height_;
    // A multisampled depth buffer cannot be read: resolve it into a plain one first.
    gl::Framebuffer fbo = gl::Framebuffer::make();
    gl::Renderbuffer depth = gl::Renderbuffer::make();
    glBindRenderbuffer(GL_RENDERBUFFER, depth.id());
    // A depth blit needs equal formats on both sides, so this must stay the same as the depth
    // format in ensure().
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.id());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.id());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo.id());
    // GL accepts only GL_NEAREST when depth is blitted.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    std::vector<float> values(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.id());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, values.data());
    // The previous binding is not restored: a caller that goes on drawing must bind its
    // framebuffer again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return values;
}

}  // namespace platform
