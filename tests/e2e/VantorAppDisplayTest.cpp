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

#include "Platform/Storage/StorageTestSupport.h"
#include "Platform/UI/App/ImGuiFontLibrary.h"
#include "Platform/UI/Layout.h"
#include "Vantor3D/VantorRootView/VantorRootView.h"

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
        // The program's stores live in this test's own home, and its web endpoint is a closed
        // loopback port: the hub opens offline.
        app_ = spawn({VANTOR3D_PATH},
                     {"DISPLAY=" + display_, "XDG_CONFIG_HOME=" + (home_.root() / "config").string(),
                      "XDG_DATA_HOME=" + (home_.root() / "data").string(), "ZENTREL_CLOUD_KV_URL",
                      "ZENTREL_WEB_ENDPOINT=https://127.0.0.1:9"},
                     appLog_);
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

    // Where the views with these tags lie in a window of this size, with one of the pill's sheets
    // up and settled when `sheet` is given. "panel:" + a sheet's id names its panel.
    static std::vector<platform::ui::Rect> layoutRects(const std::vector<std::string>& tags, int width,
                                                       int height,
                                                       std::optional<zentrel::ZentrelPillSheet> sheet = {},
                                                       bool large = false) {
        ImGui::CreateContext();
        std::vector<platform::ui::Rect> rects;
        {
            platform::ui::ImGuiFontLibrary fonts(ImGui::GetIO().Fonts);
            vantor::VantorStore store;
            vantor::VantorRootView screen(store);
            const platform::ui::Rect bounds{0, 0, static_cast<float>(width), static_cast<float>(height)};
            if (sheet) {
                screen.pill().open(*sheet);
                platform::ui::View first = screen.body();
                if (large) first.find("sheet.grabber")->action();
                std::this_thread::sleep_for(
                    std::chrono::duration<double>(platform::ui::kSheetAnimationSeconds) + 50ms);
            }
            platform::ui::View tree = screen.body();
            platform::ui::layoutTree(tree, bounds, fonts);
            fonts.rebuildIfNeeded();
            platform::ui::layoutTree(tree, bounds, fonts);
            for (const auto& tag : tags) {
                const platform::ui::View* v = tag.starts_with("panel:")
                                                  ? &tree.find("sheet." + tag.substr(6))->children.front()
                                                  : tree.find(tag);
                rects.push_back(v ? v->layout.frame : platform::ui::Rect{});
                EXPECT_NE(v, nullptr) << tag;
            }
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

    // Active (mint) or not, per dock button, read off a screenshot.
    std::array<bool, 4> dockStates(const Image& img) {
        if (img.rgb.empty()) return {};
        if (points_.empty()) points_ = dockSamplePoints(img.width, img.height);
        std::array<bool, 4> states{};
        for (int i = 0; i < 4; ++i) {
            auto [px, py] = points_[i];
            auto c = img.at(px, py);
            // Mint is about (102, 212, 207); the inactive fill is a faint white over the dark scene.
            const bool mint = isMint(c);
            const bool dim = c[0] < 110 && c[1] < 110 && c[2] < 110;
            EXPECT_TRUE(mint || dim) << kDockTags[i] << " shows (" << c[0] << ", " << c[1] << ", " << c[2]
                                     << ")";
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
        std::array<bool, 4> seen{};
        for (int attempt = 0; attempt < 50; ++attempt) {
            seen = dockStates(screenshot());
            if (seen == expected) break;
            std::this_thread::sleep_for(200ms);
        }
        return seen;
    }

    storage_test::TemporaryXdgHome home_;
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
    // The server starts repeating after 660 ms and then sends 25 repeats a second; had the
    // repeats toggled the door, these screenshots would catch it flipping back and forth.
    std::this_thread::sleep_for(800ms);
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

TEST(VantorAppNoDisplayTest, SaysSoInOneLineAndPointsAtHeadless) {
    Output o = runCapturing({VANTOR3D_PATH}, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(std::count(o.text.begin(), o.text.end(), '\n'), 1) << o.text;
    EXPECT_NE(o.text.find("display"), std::string::npos) << o.text;
    EXPECT_NE(o.text.find("--headless"), std::string::npos) << o.text;
}

}  // namespace

// The kit's sheets, reached from the pill at the right end of the badge row.
class VantorKitSheetsDisplayTest : public VantorAppDisplayTest {
  protected:
    using Sheet = zentrel::ZentrelPillSheet;
    static std::string idOf(Sheet s) {
        switch (s) {
            case Sheet::voice:
                return "voice";
            case Sheet::viralReel:
                return "viralReel";
            case Sheet::share:
                return "share";
            case Sheet::ecosystem:
                return "ecosystem";
            case Sheet::studioPass:
                return "studioPass";
        }
        return {};
    }
    static std::string buttonTag(Sheet s) {
        return "pill." +
               std::string(zentrel::zentrelPillButtons()[static_cast<std::size_t>(s)].accessibilityLabel);
    }
    static platform::ui::Point centre(const platform::ui::Rect& r) {
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    void clickAt(platform::ui::Point p) {
        // The pointer rests on the control for a frame before the press, as a user's would.
        x({"xdotool", "mousemove", "--window", window_, std::to_string(static_cast<int>(p.x)),
           std::to_string(static_cast<int>(p.y))});
        std::this_thread::sleep_for(300ms);
        x({"xdotool", "click", "1"});
        std::this_thread::sleep_for(250ms);
    }
    // The sheet's own colour shows at the left end of its title bar.
    static bool sheetShows(const Image& img, const platform::ui::Rect& panel) {
        if (img.rgb.empty()) return false;
        const auto c = img.at(static_cast<int>(panel.x + 6), static_cast<int>(panel.y + 30));
        return std::abs(c[0] - 28) <= 5 && std::abs(c[1] - 28) <= 5 && std::abs(c[2] - 33) <= 5;
    }
    // Opens `sheet` from its pill button and returns its panel and the rectangles of `tags` in it.
    // With `large`, the grabber then moves it to its large detent.
    std::vector<platform::ui::Rect> openSheet(Sheet sheet, std::vector<std::string> tags = {},
                                              bool large = false) {
        Image img = screenshot();
        tags.insert(tags.begin(), "panel:" + idOf(sheet));
        auto rects = layoutRects(tags, img.width, img.height, sheet, large);
        const auto button = layoutRects({buttonTag(sheet)}, img.width, img.height)[0];
        EXPECT_FALSE(sheetShows(img, rects[0])) << idOf(sheet) << " before it opens";
        clickAt(centre(button));
        if (large) {
            const auto medium =
                layoutRects({"panel:" + idOf(sheet), "sheet.grabber"}, img.width, img.height, sheet);
            EXPECT_TRUE(soon([&](const Image& shot) { return sheetShows(shot, medium[0]); })) << idOf(sheet);
            clickAt(centre(medium[1]));
        }
        EXPECT_TRUE(soon([&](const Image& shot) { return sheetShows(shot, rects[0]); })) << idOf(sheet);
        return rects;
    }
};

TEST_F(VantorKitSheetsDisplayTest, ThePillSitsAtTheBadgeRowsRightEndAndEachButtonOpensItsSheet) {
    Image img = screenshot();
    const auto rects = layoutRects({"pill.capsule", "badge", "topBar"}, img.width, img.height);
    EXPECT_NEAR(rects[0].maxX(), rects[2].maxX(), 1) << "right end of the row";
    EXPECT_NEAR(rects[0].y, rects[1].y, 1) << "in the badge row";
    // The pill's glass buttons show their mint symbols.
    const auto button = layoutRects({buttonTag(Sheet::voice)}, img.width, img.height)[0];
    bool mintSeen = false;
    for (int y = static_cast<int>(button.y); y < static_cast<int>(button.maxY()); ++y)
        for (int x = static_cast<int>(button.x); x < static_cast<int>(button.maxX()); ++x)
            mintSeen = mintSeen || isMint(img.at(x, y));
    EXPECT_TRUE(mintSeen);

    int n = 0;
    for (Sheet s : {Sheet::voice, Sheet::share, Sheet::ecosystem, Sheet::studioPass}) {
        SCOPED_TRACE(idOf(s));
        const auto r = openSheet(s, {"toolbar.Done"});
        // Done and Escape take turns closing them.
        if (n++ % 2 == 0)
            clickAt(centre(r[1]));
        else
            key("Escape");
        EXPECT_TRUE(soon([&](const Image& shot) { return !sheetShows(shot, r[0]); }));
        std::this_thread::sleep_for(400ms);  // let it slide away before the next opens
    }
    EXPECT_EQ(dockSoon(States{true, true, true, true}), (States{true, true, true, true}));
}

TEST_F(VantorKitSheetsDisplayTest, ShareCodeGoesToTheClipboardAndDecodesToTheBayOnScreen) {
    const auto r = openSheet(Sheet::share, {"share.shareCode"});
    clickAt(centre(r[1]));
    std::string code;
    for (int i = 0; i < 50 && !code.starts_with("ZT3D-"); ++i) {
        code = x({"xclip", "-o", "-selection", "clipboard"}).text;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(code.starts_with("ZT3D-")) << code;
    Output decoded = runCapturing({VANTOR3D_PATH, "share", "decode", code});
    ASSERT_EQ(decoded.status, 0) << decoded.text;
    for (const char* part : {"\"bayWidthFt\":22", "\"carDoor\":true", "\"garageDoor\":true",
                             "\"evCharger\":true", "\"liftgate\":true", "\"steerDeg\":14"})
        EXPECT_NE(decoded.text.find(part), std::string::npos) << part << " in " << decoded.text;
}

TEST_F(VantorKitSheetsDisplayTest, TypingGoesToTheFieldAndAPastedCodeLoadsTheBay) {
    const auto r = openSheet(Sheet::share, {"share.importField", "share.load"}, true);
    clickAt(centre(r[1]));
    // Keys that are shortcuts elsewhere are text here: no door moves.
    x({"xdotool", "type", "--delay", "60", "1 2 3 hello"});
    std::this_thread::sleep_for(500ms);
    clickAt(centre(r[2]));  // not a code: the sheet stays and nothing changes
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(sheetShows(screenshot(), r[0]));
    key("Escape");
    ASSERT_TRUE(soon([&](const Image& shot) { return !sheetShows(shot, r[0]); }));
    EXPECT_EQ(dockSoon(States{true, true, true, true}), (States{true, true, true, true}));
    std::this_thread::sleep_for(400ms);
    openSheet(Sheet::share, {}, true);
    clickAt(centre(r[1]));

    // A code made by Python's own zlib, base64 and hashlib, pasted with Ctrl+V over the text.
    const std::string script = R"(
import base64, hashlib, json, zlib
bp = {"flags": {"carDoor": False, "evCharger": True, "garageDoor": True, "liftgate": False}, "kind": "roomLayout",
      "nodes": [], "parameters": {"bayWidthFt": 20}, "presetID": "2-Car EV Bay", "schemaVersion": 1,
      "title": "Friend Bay"}
data = json.dumps(bp, sort_keys=True, separators=(",", ":")).encode()
c = zlib.compressobj(9, zlib.DEFLATED, -15)
raw = c.compress(data) + c.flush()
print("ZT3D-" + hashlib.sha256(data).hexdigest()[:8].upper() + "-" + base64.urlsafe_b64encode(raw).decode().rstrip("="), end="")
)";
    Output made = runCapturing({"python3", "-c", script});
    ASSERT_EQ(made.status, 0) << made.text;
    ASSERT_TRUE(made.text.starts_with("ZT3D-"));
    const std::string file = (home_.root() / "code.txt").string();
    std::ofstream(file) << made.text;
    x({"xclip", "-selection", "clipboard", "-i", file});
    x({"xdotool", "key", "ctrl+a", "ctrl+v"});
    std::this_thread::sleep_for(500ms);
    clickAt(centre(r[2]));
    EXPECT_TRUE(soon([&](const Image& shot) { return !sheetShows(shot, r[0]); }))
        << "loading closes the sheet";
    EXPECT_EQ(dockSoon(States{false, false, true, true}), (States{false, false, true, true}));
}

TEST_F(VantorKitSheetsDisplayTest, OpenGarageDoorByVoiceMovesTheDoor) {
    const auto r = openSheet(Sheet::voice, {"voice.command.Open garage door"});
    clickAt(centre(r[1]));
    EXPECT_TRUE(soon([&](const Image& shot) { return !sheetShows(shot, r[0]); }))
        << "the command closes the sheet";
    EXPECT_EQ(dockSoon(States{true, true, false, true}), (States{true, true, false, true}));
}
