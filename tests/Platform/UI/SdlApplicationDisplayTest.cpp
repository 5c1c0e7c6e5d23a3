// The application window's loop on a private Xvfb server.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Platform/UI/App/SdlApplication.h"
#include "support/Xvfb.h"

namespace platform::ui {
namespace {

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

TEST(SdlApplicationDisplayTest, TheRendererTimeKeepsToTheDisplaysGrid) {
    test_support::Xvfb xvfb{"1024x768x24"};
    ASSERT_FALSE(xvfb.display().empty()) << xvfb.problem() << " (label display)";
    setenv("DISPLAY", xvfb.display().c_str(), 1);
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
