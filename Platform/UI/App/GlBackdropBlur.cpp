#include "Platform/UI/App/GlBackdropBlur.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <string>
#include <utility>

#include "Platform/Render/Gl/ProgramLinker.h"

namespace platform::ui {

namespace {

const char* const kVertex = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// What both blur passes begin with: the source, the axis and one texel's step along it.
const char* const kPassHead = R"(#version 330 core
in vec2 uv;
out vec4 colour;
uniform sampler2D source;
uniform vec2 direction;
void main() {
    vec2 texel = direction / vec2(textureSize(source, 0));
)";

// Nine taps folded into five bilinear fetches; sigma about 2.5 texels of the quarter-size image.
const char* const kExactPass = R"(
    const float w0 = 0.2270270270, w1 = 0.3162162162, w2 = 0.0702702703;
    const float o1 = 1.3846153846, o2 = 3.2307692308;
    vec3 c = texture(source, uv).rgb * w0;
    c += texture(source, uv + texel * o1 * 1.6).rgb * w1;
    c += texture(source, uv - texel * o1 * 1.6).rgb * w1;
    c += texture(source, uv + texel * o2 * 1.6).rgb * w2;
    c += texture(source, uv - texel * o2 * 1.6).rgb * w2;
    colour = vec4(c, 1.0);
}
)";

// The exact blur's two passes along one axis folded into one: their combined weights on whole
// texels, paired into bilinear fetches (the last pair, under 0.2 %, left out). Equal to the exact
// blur but for the rounding between passes.
const char* const kMovingPass = R"(
    const float w[6] = float[6](0.1910329, 0.1557914, 0.1289715, 0.0703416, 0.0428213, 0.0050279);
    const float o[6] = float[6](0.0, 1.774154, 3.523050, 5.142708, 7.323508, 9.677824);
    vec3 c = texture(source, uv).rgb * w[0];
    for (int i = 1; i < 6; ++i)
        c += (texture(source, uv + texel * o[i]).rgb + texture(source, uv - texel * o[i]).rgb) * w[i];
    colour = vec4(c / (1.0 - 2.0 * 0.0015299), 1.0);
}
)";

// The shaders are fixed text for any GL 3.3 driver; were one refused, program 0 draws no blur
// instead of stopping the window.
gl::Program linkPass(const char* body) {
    auto program = gl::linkProgram(kVertex, std::string(kPassHead) + body);
    return program ? std::move(*program) : gl::Program{};
}

}  // namespace

GlBackdropBlur::GlBackdropBlur() : program_(linkPass(kExactPass)), movingProgram_(linkPass(kMovingPass)) {
    directionLoc_ = glGetUniformLocation(program_.id(), "direction");
    movingDirectionLoc_ = glGetUniformLocation(movingProgram_.id(), "direction");
}

void GlBackdropBlur::resize(int width, int height) {
    width_ = width;
    height_ = height;
    smallW_ = std::max(1, width / 4);
    smallH_ = std::max(1, height / 4);
    for (int i = 0; i < 3; ++i) {
        glBindTexture(GL_TEXTURE_2D, textures_[i].id());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, i == 0 ? width_ : smallW_, i == 0 ? height_ : smallH_, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_FRAMEBUFFER, fbos_[i].id());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures_[i].id(), 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GlBackdropBlur::capture(int width, int height, unsigned sourceFramebuffer, BlurQuality quality) {
    if (width <= 0 || height <= 0) return;
    if (width != width_ || height != height_) resize(width, height);

    // Whatever the scene renderer left bound must not reach these passes: a sampler object on
    // unit 0 would override the textures' own filtering, culling could drop the triangle.
    GLboolean blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST),
              scissor = glIsEnabled(GL_SCISSOR_TEST), cull = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindSampler(0, 0);

    // A multisampled source cannot be scaled in one blit: resolve it at full size first.
    // GL_SAMPLE_BUFFERS describes the draw framebuffer, so bind the source as both first.
    glBindFramebuffer(GL_FRAMEBUFFER, sourceFramebuffer);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    if (samples > 0) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbos_[0].id());
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbos_[0].id());
    }
    const bool moving = quality == BlurQuality::moving;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbos_[2].id());
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, smallW_, smallH_, GL_COLOR_BUFFER_BIT, GL_LINEAR);

    glUseProgram(moving ? movingProgram_.id() : program_.id());
    glBindVertexArray(vao_.id());
    glActiveTexture(GL_TEXTURE0);
    glViewport(0, 0, smallW_, smallH_);
    for (int pass = 0; pass < (moving ? 1 : 2); ++pass) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbos_[1].id());
        glBindTexture(GL_TEXTURE_2D, textures_[2].id());
        glUniform2f(moving ? movingDirectionLoc_ : directionLoc_, 1, 0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindFramebuffer(GL_FRAMEBUFFER, fbos_[2].id());
        glBindTexture(GL_TEXTURE_2D, textures_[1].id());
        glUniform2f(moving ? movingDirectionLoc_ : directionLoc_, 0, 1);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glBindVertexArray(0);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
    if (blend) glEnable(GL_BLEND);
    if (depth) glEnable(GL_DEPTH_TEST);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    if (cull) glEnable(GL_CULL_FACE);
    ready_ = true;
}

}  // namespace platform::ui
