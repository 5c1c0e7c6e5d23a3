// The application window's loop on a private Xvfb server.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <epoxy/gl.h>

#include "Platform/UI/App/SdlApplication.h"
#include "support/Screenshot.h"
#include "support/Xvfb.h"

namespace platform::ui {
namespace {

// One server for the whole program: SDL keeps its first display connection until it quits.
test_support::Xvfb& testDisplay() {
    static test_support::Xvfb xvfb{"1024x768x24"};
    if (!xvfb.display().empty()) setenv("DISPLAY", xvfb.display().c_str(), 1);
    return xvfb;
}

// Records the renderer time of every frame; closes the window after `frames` of them.
struct RecordingScene final : HostedScene {
    explicit RecordingScene(int frames) : frames(frames) {}
    void frameCallback(double rendererTime) override {
        times.push_back(rendererTime);
        if (static_cast<int>(times.size()) == frames) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }
    bool needsRender(int, int) override { return false; }
    void render(Rect, int, int) override {}

    int frames;
    std::vector<double> times;
};

// A scene of hard edges that moves on each of its first `movingTurns` turns and then keeps still
// where `rest` puts it: a bright bar on a dark ground, under the glass panel.
struct SlidingScene final : HostedScene {
    SlidingScene(int movingTurns, int rest) : movingTurns(movingTurns), position(rest - movingTurns) {}
    void frameCallback(double) override {
        if (turn++ < movingTurns) ++position;
    }
    bool needsRender(int, int) override { return position != drawnPosition; }
    void render(Rect, int w, int h) override {
        glClearColor(0.1f, 0.15f, 0.2f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(w / 4 + position * 7, 0, w / 8, h);
        glClearColor(1, 0.9f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        drawnPosition = position;
    }

    int movingTurns, turn = 0, position, drawnPosition = -1000;
};

// The window's picture once a scene behind a glass panel has settled: `movingTurns` turns of motion
// first, then still turns until nothing more is drawn.
test_support::Image settledPicture(const std::string& display, int movingTurns) {
    SdlApplication app(
        WindowOptions{.title = "glass", .width = 320, .height = 240, .minWidth = 320, .minHeight = 240});
    const auto opened = app.open();
    EXPECT_TRUE(opened) << opened.error().message;
    if (!opened) return {};
    SlidingScene scene(movingTurns, 12);
    const auto body = [] {
        return zstack({hosted("scene"), roundedRectangle(16).fill(Material::thin).frame(200, 120)});
    };
    for (int turn = 0; turn < movingTurns + 30; ++turn) app.runFrame(body, &scene);
    auto shot = test_support::screenshot(display, "root");
    EXPECT_TRUE(shot) << "no screenshot";
    return shot ? *shot : test_support::Image{};
}

// Frames in motion take a cheaper blur behind glass; the frame left once the scene keeps still must
// be the one a scene that never moved shows, pixel for pixel.
TEST(SdlApplicationDisplayTest, TheSettledFrameBehindGlassIsTheExactOne) {
    test_support::Xvfb& xvfb = testDisplay();
    ASSERT_FALSE(xvfb.display().empty()) << xvfb.problem() << " (label display)";
    const test_support::Image still = settledPicture(xvfb.display(), 0);
    const test_support::Image moved = settledPicture(xvfb.display(), 8);
    ASSERT_FALSE(still.empty());
    ASSERT_EQ(moved.width, still.width);
    ASSERT_EQ(moved.height, still.height);
    int differing = 0;
    for (std::size_t i = 0; i < still.rgb.size(); ++i) differing += moved.rgb[i] != still.rgb[i];
    EXPECT_EQ(differing, 0);
}

TEST(SdlApplicationDisplayTest, TheRendererTimeKeepsToTheDisplaysGrid) {
    test_support::Xvfb& xvfb = testDisplay();
    ASSERT_FALSE(xvfb.display().empty()) << xvfb.problem() << " (label display)";
    SdlApplication app(
        WindowOptions{.title = "grid", .width = 320, .height = 240, .minWidth = 320, .minHeight = 240});
    const auto opened = app.open();
    ASSERT_TRUE(opened) << opened.error().message;
    RecordingScene scene(90);
    EXPECT_EQ(app.run([] { return spacer(); }, &scene), 0);
    ASSERT_GE(scene.times.size(), 90u);  // the turn that reads the quit runs its frame too

    // The first frame is one period in: no frame has the time 0, which the frame step reads as none.
    constexpr double period = 1.0 / 60;
    EXPECT_NEAR(scene.times.front(), period, 1e-9);
    // Turns that kept up step by exactly one period, whenever the scheduler woke them; a turn that
    // ran late (a loaded machine) steps by the time it really took. Woken times scatter by tens of
    // microseconds at best, so a loop that passed them would give no exact period at all.
    int exact = 0;
    for (std::size_t i = 1; i < scene.times.size(); ++i) {
        const double step = scene.times[i] - scene.times[i - 1];
        EXPECT_GT(step, 0) << i;
        if (std::abs(step - period) < 1e-6) ++exact;
    }
    EXPECT_GE(exact, 20) << "of 89 steps";
}

}  // namespace
}  // namespace platform::ui
