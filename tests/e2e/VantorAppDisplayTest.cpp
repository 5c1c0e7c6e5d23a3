// The real vantor3d in a window on its own Xvfb server: keys sent with xdotool (XTEST, so the
// server's own auto-repeat applies to held keys), screenshots taken with ImageMagick's import.
// Where to look in a screenshot comes from laying out the root screen with the same fonts.

#include <gtest/gtest.h>
#include <imgui.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/UI/App/ImGuiFontLibrary.h"
#include "Platform/UI/Layout.h"
#include "Vantor3D/VantorRootView/VantorRootView.h"
#include "e2e/FrameAuditCheck.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Starts a program with an environment addition; stdout and stderr go to `logFile` if given.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
            const std::string& logFile = "", int keepFd = -1) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& e : env) {
            if (e.find('=') == std::string::npos)
                unsetenv(e.c_str());
            else
                putenv(const_cast<char*>(e.c_str()));
        }
        if (!logFile.empty()) {
            FILE* f = std::fopen(logFile.c_str(), "w");
            if (f) {
                dup2(fileno(f), 1);
                dup2(fileno(f), 2);
            }
        }
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepFd) close(fd);
        }
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Output {
    int status;
    std::string text;
};

Output runCapturing(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    const std::string log =
        (fs::temp_directory_path() / ("vantor-e2e-" + std::to_string(getpid()) + ".log")).string();
    int status = waitFor(spawn(args, env, log));
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    fs::remove(log);
    return {status, ss.str()};
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

std::optional<Image> readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Image img;
    in >> magic >> img.width >> img.height >> maxval;
    if (magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0) return std::nullopt;
    in.get();
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
    if (!in) return std::nullopt;
    return img;
}

const char* const kDockTags[] = {"dock.Driver Door", "dock.Liftgate", "dock.Overhead", "dock.EV 48A"};

class VantorAppDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Xvfb picks a free display itself and writes its number to the pipe.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb_ = spawn(
            {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x900x24", "-nolisten", "tcp"},
            {}, "/dev/null", fds[1]);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start (is xvfb installed?)";
        display_ = ":" + number;

        appLog_ = (fs::temp_directory_path() / ("vantor3d-e2e-" + number + ".log")).string();
        app_ = spawn({VANTOR3D_PATH}, {"DISPLAY=" + display_}, appLog_);
        for (int i = 0; i < 150 && window_.empty(); ++i) {
            std::this_thread::sleep_for(100ms);
            Output o = x({"xdotool", "search", "--name", "^Vantor 3D$"});
            if (o.status == 0) window_ = o.text.substr(0, o.text.find('\n'));
        }
        ASSERT_FALSE(window_.empty()) << "no Vantor 3D window appeared";
        x({"xdotool", "windowfocus", "--sync", window_});
        // The window maps before its first frame is drawn: wait for a picture.
        for (int i = 0; i < 100 && !drawn(screenshot()); ++i) std::this_thread::sleep_for(100ms);
        std::this_thread::sleep_for(200ms);
    }

    void TearDown() override {
        if (app_ > 0) {
            kill(app_, SIGTERM);
            waitFor(app_);
        }
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitFor(xvfb_);
        }
        fs::remove(appLog_);
    }

    Output x(std::vector<std::string> args) { return runCapturing(args, {"DISPLAY=" + display_}); }

    void key(const std::string& k) {
        x({"xdotool", "key", k});
        std::this_thread::sleep_for(250ms);
    }

    Image screenshot() {
        const std::string path =
            (fs::temp_directory_path() / ("vantor3d-e2e-" + display_.substr(1) + ".ppm")).string();
        Output o = x({"import", "-window", window_, "-depth", "8", "ppm:" + path});
        EXPECT_EQ(o.status, 0) << o.text;
        auto img = readPpm(path);
        fs::remove(path);
        if (!img) {
            ADD_FAILURE() << "unreadable screenshot";
            return {};
        }
        return *img;
    }

    static bool drawn(const Image& img) {
        if (img.rgb.empty()) return false;
        const auto corner = img.at(0, 0);
        for (int y = 0; y < img.height; y += 7) {
            for (int x = 0; x < img.width; x += 7) {
                if (img.at(x, y) != corner) return true;
            }
        }
        return false;
    }

    // Where the views with these tags lie in a window of this size.
    static std::vector<platform::ui::Rect> layoutRects(const std::vector<std::string>& tags, int width,
                                                       int height) {
        ImGui::CreateContext();
        std::vector<platform::ui::Rect> rects;
        {
            platform::ui::ImGuiFontLibrary fonts(ImGui::GetIO().Fonts);
            vantor::VantorStore store;
            vantor::VantorRootView screen(store);
            platform::ui::View tree = screen.body();
            const platform::ui::Rect bounds{0, 0, static_cast<float>(width), static_cast<float>(height)};
            platform::ui::layoutTree(tree, bounds, fonts);
            fonts.rebuildIfNeeded();
            platform::ui::layoutTree(tree, bounds, fonts);
            for (const auto& tag : tags) rects.push_back(tree.find(tag)->layout.frame);
        }
        ImGui::DestroyContext();
        return rects;
    }

    // Where each dock button's fill shows: left of its centred icon and title.
    static std::vector<std::pair<int, int>> dockSamplePoints(int width, int height) {
        std::vector<std::pair<int, int>> points;
        for (const auto& r : layoutRects({kDockTags, kDockTags + 4}, width, height)) {
            points.emplace_back(static_cast<int>(r.x + r.width * 0.18f),
                                static_cast<int>(r.y + r.height / 2));
        }
        return points;
    }

    static bool isMint(std::array<int, 3> c) {
        return std::abs(c[0] - 102) < 24 && std::abs(c[1] - 212) < 24 && std::abs(c[2] - 207) < 24;
    }

    void click(float x, float y) {
        this->x({"xdotool", "mousemove", "--window", window_, std::to_string(static_cast<int>(x)),
                 std::to_string(static_cast<int>(y)), "click", "1"});
        std::this_thread::sleep_for(250ms);
    }

    // Active (mint) or not, per dock button, read off a screenshot. `clear` tells whether every
    // button showed one of the two fills; an unclear sample fails the test only when `report`.
    std::array<bool, 4> dockStates(const Image& img, bool report = true, bool* clear = nullptr) {
        if (clear) *clear = !img.rgb.empty();
        if (img.rgb.empty()) return {};
        if (points_.empty()) points_ = dockSamplePoints(img.width, img.height);
        std::array<bool, 4> states{};
        for (int i = 0; i < 4; ++i) {
            auto [px, py] = points_[i];
            auto c = img.at(px, py);
            // Mint is about (102, 212, 207); the inactive fill is a faint white over the dark scene.
            const bool mint = isMint(c);
            const bool dim = c[0] < 110 && c[1] < 110 && c[2] < 110;
            if (!mint && !dim && clear) *clear = false;
            if (report) {
                EXPECT_TRUE(mint || dim)
                    << kDockTags[i] << " shows (" << c[0] << ", " << c[1] << ", " << c[2] << ")";
            }
            states[i] = mint;
        }
        return states;
    }

    // Frames can be slow on a loaded machine: looks again until the dock shows `expected` or
    // ten seconds pass, and returns what it saw last.
    // The same patience for any one fact of a screenshot.
    bool soon(const std::function<bool(const Image&)>& holds) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (holds(screenshot())) return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    std::array<bool, 4> dockSoon(const std::array<bool, 4>& expected) {
        // A sample may catch a button between looks (pressed, under a slow frame): look again.
        std::array<bool, 4> seen{};
        Image last;
        for (int attempt = 0; attempt < 50; ++attempt) {
            last = screenshot();
            bool clear = false;
            seen = dockStates(last, false, &clear);
            if (clear && seen == expected) return seen;
            std::this_thread::sleep_for(200ms);
        }
        return dockStates(last);  // reports what the last look showed
    }

    pid_t xvfb_ = -1, app_ = -1;
    std::string display_, window_, appLog_;
    std::vector<std::pair<int, int>> points_;
};

using States = std::array<bool, 4>;

TEST_F(VantorAppDisplayTest, DockButtonsFollowTheKeys) {
    Image first = screenshot();
    EXPECT_GE(first.width, 960);
    EXPECT_GE(first.height, 680);
    EXPECT_EQ(dockSoon(States{true, true, true, true}), (States{true, true, true, true}));

    struct Step {
        const char* key;
        States expected;
    };
    const Step steps[] = {
        {"1", {false, true, true, true}},   {"space", {false, false, true, true}},
        {"2", {false, false, false, true}}, {"3", {false, false, false, false}},
        {"1", {true, false, false, false}}, {"3", {true, false, false, true}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.key);
        key(s.key);
        EXPECT_EQ(dockSoon(s.expected), s.expected);
    }
}

TEST_F(VantorAppDisplayTest, AHeldKeyTogglesOnce) {
    EXPECT_EQ(dockSoon(States{true, true, true, true}), (States{true, true, true, true}));
    x({"xdotool", "keydown", "1"});
    const auto pressed = std::chrono::steady_clock::now();
    // On a loaded machine the press itself may show late: wait for it while the key is held.
    EXPECT_EQ(dockSoon(States{false, true, true, true}), (States{false, true, true, true}));
    // The server starts repeating after 660 ms and then sends 25 repeats a second; had the
    // repeats toggled the door, these screenshots would catch it flipping back and forth.
    std::this_thread::sleep_until(pressed + 800ms);
    std::this_thread::sleep_for(300ms);
    std::vector<States> during;
    for (int i = 0; i < 4; ++i) {
        during.push_back(dockStates(screenshot()));
        std::this_thread::sleep_for(90ms);
    }
    x({"xdotool", "keyup", "1"});
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(dockSoon(States{false, true, true, true}), (States{false, true, true, true}));
    // Every look while the key was held saw exactly one toggle.
    for (const States& s : during) EXPECT_EQ(s, (States{false, true, true, true}));
}

TEST_F(VantorAppDisplayTest, ClicksPressTheButtonsTheyLandOn) {
    Image img = screenshot();
    const auto rects = layoutRects({"dock.Overhead", "coopCapsule"}, img.width, img.height);
    const platform::ui::Rect overhead = rects[0], coop = rects[1];
    auto coopIsMint = [&](const Image& shot) {
        return isMint(shot.at(static_cast<int>(coop.x + 5), static_cast<int>(coop.y + coop.height / 2)));
    };
    EXPECT_FALSE(coopIsMint(img));

    click(overhead.x + overhead.width / 2, overhead.y + overhead.height / 2);
    click(coop.x + coop.width / 2, coop.y + coop.height / 2);
    EXPECT_EQ(dockSoon(States{true, true, false, true}), (States{true, true, false, true}));
    EXPECT_TRUE(soon(coopIsMint));

    // Between the panels the pointer reaches no control.
    click(img.width / 2.0f, img.height / 2.0f);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(dockSoon(States{true, true, false, true}), (States{true, true, false, true}));
}

TEST_F(VantorAppDisplayTest, PanelsShowTheSceneThroughTheirMaterial) {
    Image img = screenshot();
    const auto rects = layoutRects({"topBar", "badge"}, img.width, img.height);
    const platform::ui::Rect bar = rects[0], badge = rects[1];
    // A spot of the top bar with nothing drawn on it, and the scene just below the bar where the
    // badge row leaves it bare: both show the view's plain background, so the bar must show it
    // too, darkened by the material's light tint (28 % of a near-black) rather than covered.
    const int x = static_cast<int>(bar.x + bar.width * 0.7f);
    const auto inside = img.at(x, static_cast<int>(bar.y + 4));
    const auto outside = img.at(x, static_cast<int>((bar.maxY() + badge.maxY()) / 2));
    const int tint[3] = {18, 18, 23};
    for (int ch = 0; ch < 3; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_GT(outside[ch], 8);  // the scene is drawn there
        EXPECT_NEAR(inside[ch], 0.72 * outside[ch] + 0.28 * tint[ch], 10);
    }
}

TEST_F(VantorAppDisplayTest, KeepsItsMinimumContentSize) {
    x({"xdotool", "windowsize", window_, "700", "500"});
    Image img;
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::this_thread::sleep_for(200ms);
        img = screenshot();
        if (img.width >= 960 && img.height >= 680) break;
    }
    EXPECT_GE(img.width, 960);
    EXPECT_GE(img.height, 680);
    // Still inside the 1280 × 900 screen, which would crop a screenshot of a larger window.
    x({"xdotool", "windowsize", window_, "1100", "760"});
    for (int attempt = 0; attempt < 50 && img.width != 1100; ++attempt) {
        std::this_thread::sleep_for(200ms);
        img = screenshot();
    }
    EXPECT_EQ(img.width, 1100);  // larger sizes are the user's to choose
    EXPECT_EQ(img.height, 760);
}

TEST_F(VantorAppDisplayTest, TheWindowPassesItsOwnFrameAudit) {
    // The frame a user sees once the doors have settled: two screenshots in a row alike, or the
    // latest after a few seconds (the cable may sway on).
    Image last = screenshot(), shot;
    for (int attempt = 0; attempt < 12; ++attempt) {
        std::this_thread::sleep_for(200ms);
        shot = screenshot();
        if (shot.rgb == last.rgb) break;
        last = shot;
    }
    const std::string png =
        (fs::temp_directory_path() / ("vantor3d-e2e-audit-" + display_.substr(1) + ".png")).string();
    Output o = x({"import", "-window", window_, "-depth", "8", "png:" + png});
    ASSERT_EQ(o.status, 0) << o.text;
    e2e::expectFrameAuditPasses(
        VANTOR3D_PATH, png,
        "window (Xvfb " + std::to_string(shot.width) + "x" + std::to_string(shot.height) + ")");
    fs::remove(png);
}

TEST(VantorAppNoDisplayTest, SaysSoInOneLineAndPointsAtHeadless) {
    Output o = runCapturing({VANTOR3D_PATH}, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(std::count(o.text.begin(), o.text.end(), '\n'), 1) << o.text;
    EXPECT_NE(o.text.find("display"), std::string::npos) << o.text;
    EXPECT_NE(o.text.find("--headless"), std::string::npos) << o.text;
}

}  // namespace
