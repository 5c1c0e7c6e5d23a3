// The window output: an SDL2 OpenGL 3.3 core context on a private Xvfb server, the scene drawn
// into the window's default framebuffer inside the rectangle a window gives it.

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/Render/SceneViewRenderer.h"
#include "support/Xvfb.h"

namespace platform {
namespace {

// Each test gets its own X server, SDL window and GL context. xvfb_ is a member, so the server
// starts before SetUp and stops only after TearDown has closed SDL's connection to it.
class SceneWindowDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(xvfb_.display().empty()) << xvfb_.problem() << " (label display)";
        // SDL looks up DISPLAY when its video part starts, so this must come before SDL_Init. The
        // 1 replaces a display already set in the environment.
        setenv("DISPLAY", xvfb_.display().c_str(), 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Attributes count only for what is created afterwards, and the window's pixel format
        // depends on them too, so they are set before the window.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow("scene", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();
    }

    void TearDown() override {
        // gtest calls TearDown even when an ASSERT in SetUp has failed, so either handle may still
        // be null here.
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    static constexpr int kWidth = 320, kHeight = 240;
    test_support::Xvfb xvfb_{"640x480x24"};
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

TEST_F(SceneWindowDisplayTest, DrawsIntoTheWindowsFramebufferWithinItsRectangle) {
    SceneView view;
    view.scene = Scene::make();
    view.scene->background = {0, 0, 1, 1};
    view.antialiasingSamples = 4;
    auto camera = Node::make();
    camera->camera = Camera::make();
    camera->setPosition({0, 0, 3});
    view.scene->rootNode()->addChild(camera);
    view.pointOfView = camera;
    auto box = Geometry::makeBox(1, 1, 0.1f);
    auto m = Material::make();
    // Constant lighting needs no light in the scene and gives exactly the green set below, so the
    // pixel can be compared without a tolerance.
    m->lightingModel = LightingModel::constant;
    m->diffuse.setColor({0, 1, 0, 1});
    box->materials.push_back(m);
    view.scene->rootNode()->addChild(Node::make(box));

    SceneViewRenderer renderer(view);
    const auto ready = renderer.initialize();
    ASSERT_TRUE(ready) << ready.error().message;
    // The window clears itself, then the scene view fills the right half.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The scene gets 160 x 240 pixels of framebuffer 0, starting at x = 160.
    renderer.draw(kWidth / 2, kHeight, 0, kWidth / 2, 0);

    const auto pixel = [](int x, int y) {
        unsigned char p[4] = {};
        // Pixels are read before the swap, since the back buffer's contents are undefined after
        // it.
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(kWidth / 4, kHeight / 2), (std::array<int, 3>{255, 0, 0})) << "the window's own half";
    EXPECT_EQ(pixel(kWidth * 3 / 4, kHeight / 2), (std::array<int, 3>{0, 255, 0}))
        << "the box, centred in its half";
    // Pixel (317, 3) lies near the bottom right corner, as GL counts rows from the bottom, and so
    // clear of the box.
    EXPECT_EQ(pixel(kWidth - 3, 3), (std::array<int, 3>{0, 0, 255})) << "the scene's background";
    SDL_GL_SwapWindow(window_);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace platform
