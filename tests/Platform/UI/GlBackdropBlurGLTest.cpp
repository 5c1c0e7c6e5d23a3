// The backdrop blur on a real OpenGL context (Mesa's surfaceless EGL, no display needed).

#include "Platform/UI/App/GlBackdropBlur.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Platform/Render/EglOffscreenContext.h"

namespace platform::ui {
namespace {

constexpr int kWidth = 240, kHeight = 120;

// A framebuffer of the given sample count, white on its left half and black on its right.
struct Source {
    unsigned fbo = 0, colour = 0;
    explicit Source(int samples) {
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        if (samples > 1)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, kWidth, kHeight);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, kWidth / 2, kHeight);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    ~Source() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &colour);
    }
};

// The red channel of the blurred texture's middle row, left to right.
std::vector<int> middleRow(unsigned texture, int width, int height) {
    unsigned fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * 4);
    glReadPixels(0, height / 2, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glDeleteFramebuffers(1, &fbo);
    std::vector<int> red;
    for (int x = 0; x < width; ++x) red.push_back(rgba[static_cast<std::size_t>(x) * 4]);
    return red;
}

// Every channel of the blurred texture, row by row.
std::vector<unsigned char> allTexels(unsigned texture, int width, int height) {
    unsigned fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glDeleteFramebuffers(1, &fbo);
    return rgba;
}

TEST(GlBackdropBlurGLTest, BlursAnEdgeAtAQuarterOfTheSize) {
    auto context = EglOffscreenContext::create();
    ASSERT_TRUE(context) << context.error().message;
    for (int samples : {1, 4}) {
        SCOPED_TRACE(samples);
        Source source(samples);
        GlBackdropBlur blur;
        EXPECT_EQ(blur.texture(), 0u);
        blur.capture(kWidth, kHeight, source.fbo);
        ASSERT_NE(blur.texture(), 0u);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        const std::vector<int> row = middleRow(blur.texture(), kWidth / 4, kHeight / 4);
        ASSERT_EQ(row.size(), 60u);
        EXPECT_GT(row.front(), 245);  // far from the edge the picture is kept
        EXPECT_LT(row.back(), 10);
        for (std::size_t x = 1; x < row.size(); ++x) EXPECT_LE(row[x], row[x - 1] + 1) << "at " << x;
        // The edge (between texels 29 and 30) is spread over several texels each side.
        int softened = 0;
        for (int v : row) softened += v > 20 && v < 235;
        EXPECT_GE(softened, 6);
    }
}

// The blur of a frame in motion stands in for the exact one without changing what a settled frame
// shows: the exact blur made after moving ones is the exact blur made alone, texel for texel.
TEST(GlBackdropBlurGLTest, MovingBlurIsCloseAndLeavesTheExactOneUnchanged) {
    auto context = EglOffscreenContext::create();
    ASSERT_TRUE(context) << context.error().message;
    Source source(1);
    GlBackdropBlur alone;
    alone.capture(kWidth, kHeight, source.fbo);
    const std::vector<unsigned char> exact = allTexels(alone.texture(), kWidth / 4, kHeight / 4);

    GlBackdropBlur blur;
    blur.capture(kWidth, kHeight, source.fbo, BlurQuality::moving);
    blur.capture(kWidth, kHeight, source.fbo, BlurQuality::moving);
    const std::vector<unsigned char> moving = allTexels(blur.texture(), kWidth / 4, kHeight / 4);
    blur.capture(kWidth, kHeight, source.fbo);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(allTexels(blur.texture(), kWidth / 4, kHeight / 4), exact);

    ASSERT_EQ(moving.size(), exact.size());
    int worst = 0;
    for (std::size_t i = 0; i < exact.size(); ++i) worst = std::max(worst, std::abs(moving[i] - exact[i]));
    EXPECT_LE(worst, 3) << "the moving blur must look like the exact one";
    EXPECT_NE(moving, exact) << "a moving blur identical to the exact one would make this test vacuous";
}

}  // namespace
}  // namespace platform::ui
