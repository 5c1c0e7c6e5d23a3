// The real vantor3d in a window on its own Xvfb server: keys sent with xdotool (XTEST, so the
// server's own auto-repeat applies to held keys), screenshots taken with ImageMagick's import.
// Where to look in a screenshot comes from laying out the root screen with the same fonts.
// Every check waits for the picture it expects (frames are slow on a loaded machine, and a
// button fades between its looks): a frame caught on the way is never a failure by itself.

#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Net/HttpsTestServer.h"
#include "Platform/Storage/StorageTestSupport.h"
#include "Platform/UI/App/ImGuiFontLibrary.h"
#include "Platform/UI/Layout.h"
#include "Vantor3D/VantorRootView/VantorRootView.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelPortfolioGraph.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelLiveOpsCatalog.h"
#include "e2e/FrameAuditCheck.h"
#include "e2e/ScreenText.h"
#include "support/Poll.h"
#include "support/Process.h"
#include "support/Screenshot.h"
#include "support/Xvfb.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::Image;
using test_support::kPatience;
using test_support::pollUntil;

const char* const kDockTags[] = {"dock.Driver Door", "dock.Liftgate", "dock.Overhead", "dock.EV 48A"};

using States = std::array<bool, 4>;

std::string describe(const States& s) {
    std::string text;
    for (bool on : s) text += on ? "on " : "off ";
    return text;
}

class VantorAppDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(xvfb_.display().empty()) << xvfb_.problem();
        appLog_ = fs::temp_directory_path() / ("vantor3d-e2e-" + xvfb_.display().substr(1) + ".log");
        // The program's stores and temporary files (the reel) live in this test's own home, and
        // its web endpoint is a closed loopback port unless the test says otherwise: the hub opens
        // offline. Shaders compiled once are kept between tests, as on a user's machine.
        fs::create_directories(home_.root() / "tmp");
        std::vector<std::string> env{
            xvfb_.displayVariable(),
            "HOME=" + home_.root().string(),
            "XDG_CONFIG_HOME=" + (home_.root() / "config").string(),
            "XDG_DATA_HOME=" + (home_.root() / "data").string(),
            "XDG_CACHE_HOME=" + (home_.root() / "cache").string(),
            "XDG_STATE_HOME=" + (home_.root() / "state").string(),
            "TMPDIR=" + (home_.root() / "tmp").string(),
            "MESA_SHADER_CACHE_DIR=" + (fs::temp_directory_path() / "vantor3d-e2e-shader-cache").string(),
            "ZENTREL_WEB_ENDPOINT=https://127.0.0.1:9"};
        env.insert(env.end(), appEnv_.begin(), appEnv_.end());  // later settings win
        app_ = test_support::ChildProcess({VANTOR3D_PATH}, {.env = env, .logFile = appLog_});
        ASSERT_TRUE(app_.started());
        // The first start on a loaded machine compiles shaders and builds fonts: be patient.
        std::optional<int> exited;
        pollUntil(
            [&] {
                const auto o = x({"xdotool", "search", "--name", "^Vantor 3D$"});
                if (o.exitCode == 0) window_ = o.out.substr(0, o.out.find('\n'));
                exited = app_.wait(0ms);
                return !window_.empty() || exited;
            },
            2 * kPatience, 100ms);
        ASSERT_FALSE(window_.empty())
            << "no Vantor 3D window appeared; "
            << (exited ? "vantor3d ended with " + std::to_string(*exited) : "vantor3d runs")
            << ", its output:\n"
            << appOutput();
        x({"xdotool", "windowfocus", "--sync", window_});
        // The window maps before its first frame is drawn: wait for a picture.
        ASSERT_TRUE(soon(drawn)) << "the window shows no picture";
    }

    std::string appOutput() const {
        std::ifstream in(appLog_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void TearDown() override {
        app_.stop();
        fs::remove(appLog_);
    }

    test_support::ProcessResult x(const std::vector<std::string>& args) {
        return test_support::run(args, {.env = {xvfb_.displayVariable()}});
    }

    void key(const std::string& k) { EXPECT_EQ(x({"xdotool", "key", k}).exitCode, 0) << k; }

    // A screenshot; none while the window cannot be read.
    std::optional<Image> grab() { return test_support::screenshot(xvfb_.display(), window_); }

    // The window's picture, waiting for one to be readable.
    Image screenshot() {
        std::optional<Image> img;
        if (!pollUntil([&] { return (img = grab()).has_value(); })) {
            ADD_FAILURE() << "no readable screenshot of the window";
            return {};
        }
        return *img;
    }

    // Waits until two screenshots in a row are alike, or for a few seconds when the scene sways on
    // (the cable may never come to rest bit for bit).
    Image waitForAStillPicture() {
        Image shot = screenshot();
        pollUntil(
            [&] {
                const auto next = grab();
                if (!next) return false;
                const bool settled = next->rgb == shot.rgb;
                shot = *next;
                return settled;
            },
            5s, 200ms);
        return shot;
    }

    // Waits until a screenshot shows what `holds` checks; true if one did before the deadline.
    bool soon(const std::function<bool(const Image&)>& holds,
              std::chrono::milliseconds deadline = kPatience) {
        return pollUntil(
            [&] {
                const auto img = grab();
                return img && holds(*img);
            },
            deadline);
    }

    static bool drawn(const Image& img) {
        if (img.empty()) return false;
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
    // The inactive fill is a faint white over the dark scene.
    static bool isDim(std::array<int, 3> c) { return c[0] < 110 && c[1] < 110 && c[2] < 110; }

    void click(float x, float y) {
        EXPECT_EQ(this->x({"xdotool", "mousemove", "--window", window_, std::to_string(static_cast<int>(x)),
                           std::to_string(static_cast<int>(y)), "click", "1"})
                      .exitCode,
                  0);
    }

    // Active (mint) or not, per dock button, when every button shows one of its two looks; none
    // while one is between them (fading) or the picture is unreadable.
    std::optional<States> dockStates(const Image& img) {
        if (img.empty()) return std::nullopt;
        if (points_.empty()) points_ = dockSamplePoints(img.width, img.height);
        States states{};
        lastColours_.clear();
        for (int i = 0; i < 4; ++i) {
            auto [px, py] = points_[i];
            const auto c = img.at(px, py);
            lastColours_ += std::string(kDockTags[i]) + " (" + std::to_string(c[0]) + ", " +
                            std::to_string(c[1]) + ", " + std::to_string(c[2]) + ") ";
            if (!isMint(c) && !isDim(c)) return std::nullopt;
            states[i] = isMint(c);
        }
        return states;
    }

    // Waits until the dock shows `expected`; on failure says what it showed last.
    ::testing::AssertionResult dockShows(const States& expected) {
        std::optional<States> seen;
        if (soon([&](const Image& img) { return (seen = dockStates(img)) == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the dock never showed " << describe(expected) << "; last "
               << (seen ? describe(*seen) : "no settled look") << ": " << lastColours_;
    }

    // Extra environment for the program, set by a test's fixture before SetUp.
    std::vector<std::string> appEnv_;
    storage_test::TemporaryXdgHome home_;
    test_support::Xvfb xvfb_{"1280x900x24"};
    test_support::ChildProcess app_;
    fs::path appLog_;
    std::string window_;
    std::vector<std::pair<int, int>> points_;
    std::string lastColours_;
    // The last text textIn read, and where from.
    Image readCrop_;
    platform::ui::Rect readRegion_;
    double readConfidence_ = 0;
    std::string readText_;
};

TEST_F(VantorAppDisplayTest, DockButtonsFollowTheKeys) {
    Image first = screenshot();
    EXPECT_GE(first.width, 960);
    EXPECT_GE(first.height, 680);
    EXPECT_TRUE(dockShows({true, true, true, true}));

    struct Step {
        const char* key;
        States expected;  // differs from the step before, so seeing it means the key arrived
    };
    const Step steps[] = {
        {"1", {false, true, true, true}},   {"space", {false, false, true, true}},
        {"2", {false, false, false, true}}, {"3", {false, false, false, false}},
        {"1", {true, false, false, false}}, {"3", {true, false, false, true}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.key);
        key(s.key);
        EXPECT_TRUE(dockShows(s.expected));
    }
}

TEST_F(VantorAppDisplayTest, AHeldKeyTogglesOnce) {
    ASSERT_TRUE(dockShows({true, true, true, true}));
    const States toggled{false, true, true, true};
    const auto pressed = std::chrono::steady_clock::now();
    x({"xdotool", "keydown", "1"});
    // First the press itself must show, however long the machine takes to draw it.
    EXPECT_TRUE(dockShows(toggled));
    // Then the key stays down well past the server's auto-repeat delay (660 ms, then 25 repeats a
    // second): had the repeats toggled the door, these looks would catch it flipping back or
    // fading. Once the press has shown, nothing may change while the key is held.
    std::vector<std::string> changes;
    int looks = 0;
    while ((looks < 4 || std::chrono::steady_clock::now() - pressed < 1500ms) &&
           std::chrono::steady_clock::now() - pressed < 2 * kPatience) {
        const auto img = grab();
        if (!img) continue;
        ++looks;
        if (const auto seen = dockStates(*img); seen != toggled)
            changes.push_back(seen ? describe(*seen) : "between looks: " + lastColours_);
    }
    x({"xdotool", "keyup", "1"});
    EXPECT_GE(looks, 4);
    EXPECT_TRUE(changes.empty()) << "while held the dock showed " << changes.front();
    // The release toggles nothing either: a later key's effect shows on top of the same state.
    key("2");
    EXPECT_TRUE(dockShows({false, true, false, true}));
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
    EXPECT_TRUE(dockShows({true, true, false, true}));
    click(coop.x + coop.width / 2, coop.y + coop.height / 2);
    EXPECT_TRUE(soon(coopIsMint));

    // Between the panels the pointer reaches no control. Events arrive in order, so once the key
    // sent after that click has shown, the click has been handled too, and it changed nothing.
    click(img.width / 2.0f, img.height / 2.0f);
    key("1");
    EXPECT_TRUE(dockShows({false, true, false, true}));
    EXPECT_TRUE(coopIsMint(screenshot()));
}

TEST_F(VantorAppDisplayTest, PanelsShowTheSceneThroughTheirMaterial) {
    Image img = screenshot();
    const auto rects = layoutRects({"topBar", "badge"}, img.width, img.height);
    const platform::ui::Rect bar = rects[0], badge = rects[1];
    // A spot of the top bar with nothing drawn on it, and the scene just below the bar where the
    // badge row leaves it bare: both show the view's plain background, so the bar must show it
    // too, darkened by the material's light tint (28 % of a near-black) rather than covered.
    const int x = static_cast<int>(bar.x + bar.width * 0.7f);
    const int tint[3] = {18, 18, 23};
    std::array<int, 3> inside{}, outside{};
    const bool tinted = soon([&](const Image& shot) {
        inside = shot.at(x, static_cast<int>(bar.y + 4));
        outside = shot.at(x, static_cast<int>((bar.maxY() + badge.maxY()) / 2));
        for (int ch = 0; ch < 3; ++ch) {
            if (outside[ch] <= 8) return false;  // the scene is not drawn there (yet)
            if (std::abs(inside[ch] - (0.72 * outside[ch] + 0.28 * tint[ch])) > 10) return false;
        }
        return true;
    });
    EXPECT_TRUE(tinted);
    for (int ch = 0; ch < 3; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_GT(outside[ch], 8);
        EXPECT_NEAR(inside[ch], 0.72 * outside[ch] + 0.28 * tint[ch], 10);
    }
}

TEST_F(VantorAppDisplayTest, KeepsItsMinimumContentSize) {
    const auto sized = [&](int width, int height) {
        return soon([&](const Image& img) { return img.width == width && img.height == height; });
    };
    // Larger sizes are the user's to choose (still inside the 1280 × 900 screen, which would crop
    // a screenshot of a larger window).
    x({"xdotool", "windowsize", window_, "1100", "760"});
    EXPECT_TRUE(sized(1100, 760));
    // Smaller ones come back to the minimum; coming from 1100 × 760, seeing it means the window
    // was made smaller and then grew back.
    x({"xdotool", "windowsize", window_, "700", "500"});
    EXPECT_TRUE(sized(960, 680));
    const Image img = screenshot();
    EXPECT_GE(img.width, 960);
    EXPECT_GE(img.height, 680);
}

TEST_F(VantorAppDisplayTest, TheWindowPassesItsOwnFrameAudit) {
    // The frame a user sees once the doors have settled.
    const Image shot = waitForAStillPicture();
    const std::string png =
        (fs::temp_directory_path() / ("vantor3d-e2e-audit-" + xvfb_.display().substr(1) + ".png")).string();
    const auto o = x({"import", "-window", window_, "-depth", "8", "png:" + png});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    e2e::expectFrameAuditPasses(
        VANTOR3D_PATH, png,
        "window (Xvfb " + std::to_string(shot.width) + "x" + std::to_string(shot.height) + ")");
    fs::remove(png);
}

// Mean difference per channel over the middle of the window, where only the scene shows.
double sceneDifference(const Image& a, const Image& b) {
    if (a.rgb.empty() || a.width != b.width || a.height != b.height) return 255;
    double sum = 0;
    int n = 0;
    for (int y = a.height / 4; y < a.height * 3 / 4; y += 4) {
        for (int x = a.width / 5; x < a.width * 4 / 5; x += 4) {
            const auto p = a.at(x, y), q = b.at(x, y);
            for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - q[c]);
            n += 3;
        }
    }
    return sum / n;
}

TEST_F(VantorAppDisplayTest, HomeAndADoubleClickBringTheStartingViewBack) {
    // The starting view once it has settled: frames drawn while anything moves skip multisampling,
    // so a frame from the first moments differs at every edge from the settled one.
    Image start = screenshot();
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::this_thread::sleep_for(200ms);
        const Image next = screenshot();
        if (sceneDifference(next, start) == 0) break;
        start = next;
    }
    const std::string w = window_;
    const auto drag = [&] {
        x({"xdotool",  "mousemove", "--window", w,     "480",     "330", "mousedown",
           "1",        "mousemove", "--window", w,     "560",     "320", "mousemove",
           "--window", w,           "700",      "300", "mouseup", "1"});
    };
    const auto moved = [&](const Image& img) { return sceneDifference(img, start) > 6; };
    const auto back = [&](const Image& img) { return sceneDifference(img, start) < 2; };

    drag();
    ASSERT_TRUE(soon(moved)) << "the drag did not orbit the camera";
    key("Home");
    EXPECT_TRUE(soon(back)) << "Home left the camera at " << sceneDifference(screenshot(), start);

    drag();
    ASSERT_TRUE(soon(moved));
    // A starved X server can stamp the two clicks too far apart to make a double click, as a user
    // whose double click was too slow: then the user clicks twice again.
    bool returned = false;
    for (int attempt = 0; attempt < 3 && !returned; ++attempt) {
        x({"xdotool", "mousemove", "--window", w, "480", "330", "click", "--repeat", "2", "--delay", "60",
           "1"});
        returned = pollUntil([&] { return back(screenshot()); }, 8s, 200ms);
    }
    EXPECT_TRUE(returned) << "a double click left the camera at " << sceneDifference(screenshot(), start);
}

TEST(VantorAppNoDisplayTest, SaysSoInOneLineAndPointsAtHeadless) {
    const auto o =
        test_support::run({VANTOR3D_PATH}, {.env = {"DISPLAY", "WAYLAND_DISPLAY"}, .errorsIntoOutput = true});
    EXPECT_NE(o.exitCode, 0);
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
    EXPECT_NE(o.out.find("display"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("--headless"), std::string::npos) << o.out;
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
        // The pointer rests on the control for a few frames before the press, as a user's would.
        x({"xdotool", "mousemove", "--window", window_, std::to_string(static_cast<int>(p.x)),
           std::to_string(static_cast<int>(p.y))});
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(x({"xdotool", "click", "1"}).exitCode, 0);
        std::this_thread::sleep_for(250ms);
    }
    // The sheet's own colour shows at the left end of its title bar.
    static bool sheetShows(const Image& img, const platform::ui::Rect& panel) {
        if (img.empty()) return false;
        const auto c = img.at(static_cast<int>(panel.x + 6), static_cast<int>(panel.y + 30));
        return std::abs(c[0] - 28) <= 5 && std::abs(c[1] - 28) <= 5 && std::abs(c[2] - 33) <= 5;
    }
    // The text in `region` of `img`, read again only when that part of the picture changed:
    // recognition takes seconds on a busy machine, and most polls see the same picture.
    std::string textIn(const Image& img, const platform::ui::Rect& region,
                       double minimumWordConfidence = 0.3) {
        Image crop = cropped(img, region);
        const bool sameRegion = region.x == readRegion_.x && region.y == readRegion_.y &&
                                region.width == readRegion_.width && region.height == readRegion_.height;
        if (crop.rgb != readCrop_.rgb || !sameRegion || minimumWordConfidence != readConfidence_) {
            readText_ = e2e::oneLine(e2e::readText(img, region, minimumWordConfidence));
            readCrop_ = std::move(crop);
            readRegion_ = region;
            readConfidence_ = minimumWordConfidence;
        }
        return readText_;
    }
    // Waits until the text in `region` of a screenshot reads as each of `expected` (see
    // e2e::readsAs); on failure says what was read last and what it lacked.
    ::testing::AssertionResult showsText(const platform::ui::Rect& region,
                                         const std::vector<std::string>& expected, int errorsPerTen = 1) {
        std::string seen;
        if (soon([&](const Image& img) {
                seen = textIn(img, region);
                return std::ranges::all_of(
                    expected, [&](const auto& e) { return e2e::readsAs(seen, e, errorsPerTen); });
            }))
            return ::testing::AssertionSuccess();
        std::string lacking;
        for (const auto& e : expected)
            if (!e2e::readsAs(seen, e, errorsPerTen)) lacking += " \"" + e + "\"";
        return ::testing::AssertionFailure() << "never read" << lacking << "; last read \"" << seen << "\"";
    }
    ::testing::AssertionResult showsText(const platform::ui::Rect& region, const std::string& expected) {
        return showsText(region, std::vector<std::string>{expected});
    }
    // Waits until the text in `region` matches `pattern` (on the text as read, lines joined with
    // spaces) and returns the match; none, with a failure that says what was read, at the deadline.
    std::optional<std::smatch> readMatch(const platform::ui::Rect& region, const std::regex& pattern,
                                         std::string& seen, double minimumWordConfidence = 0.3,
                                         std::chrono::milliseconds deadline = kPatience) {
        std::smatch m;
        if (soon(
                [&](const Image& img) {
                    seen = textIn(img, region, minimumWordConfidence);
                    return std::regex_search(seen, m, pattern);
                },
                deadline))
            return m;
        ADD_FAILURE() << "the text never matched; last read \"" << seen << "\"";
        return std::nullopt;
    }
    // The strip under the pill, on the right half of the window, where its toasts show.
    platform::ui::Rect toastRegion(int width, int height) {
        const auto capsule = layoutRects({"pill.capsule"}, width, height)[0];
        return {width / 2.0f, capsule.maxY(), width / 2.0f, 44};
    }
    // Keeps every different picture of a region of the window, with when it was seen, from its
    // making until stop(), on a helper thread: some states last a couple of seconds, shorter than
    // a few recognitions on a busy machine, so the test reads the pictures after they were taken.
    class RegionRecorder {
      public:
        struct Picture {
            Image image;
            std::chrono::steady_clock::time_point seen;
        };
        RegionRecorder(VantorKitSheetsDisplayTest& test, platform::ui::Rect region)
            : thread_([this, &test, region] {
                  Image last;
                  while (!done_) {
                      const auto img = test.grab();
                      if (!img) continue;
                      Image crop = cropped(*img, region);
                      if (crop.rgb == last.rgb) continue;
                      last = crop;
                      std::lock_guard lock(m_);
                      if (pictures_.size() < 400) pictures_.push_back({std::move(crop), clock::now()});
                  }
              }) {}
        ~RegionRecorder() { stop(); }
        void stop() {
            done_ = true;
            if (thread_.joinable()) thread_.join();
        }
        // The `i`th picture, once there is one.
        std::optional<Picture> at(std::size_t i) {
            std::lock_guard lock(m_);
            if (i >= pictures_.size()) return std::nullopt;
            return pictures_[i];
        }
        std::size_t size() {
            std::lock_guard lock(m_);
            return pictures_.size();
        }

      private:
        using clock = std::chrono::steady_clock;
        std::mutex m_;
        std::vector<Picture> pictures_;
        std::atomic<bool> done_ = false;
        std::thread thread_;
    };

    // Whether a picture the recorder keeps reads as `expected` before the deadline.
    ::testing::AssertionResult recorderReads(RegionRecorder& recorder, const std::string& expected) {
        std::size_t next = 0;
        std::vector<std::string> seen;
        const bool found = pollUntil([&] {
            while (const auto picture = recorder.at(next)) {
                ++next;
                const std::string text = e2e::readText(picture->image, {0, 0, 1e6f, 1e6f});
                if (e2e::readsAs(text, expected)) return true;
                if (!text.empty() && (seen.empty() || seen.back() != e2e::oneLine(text)))
                    seen.push_back(e2e::oneLine(text));
            }
            return false;
        });
        if (found) return ::testing::AssertionSuccess();
        std::string all;
        for (const auto& t : seen) all += " | " + t;
        return ::testing::AssertionFailure() << "never read \"" << expected << "\"; read" << all;
    }
    static Image cropped(const Image& img, const platform::ui::Rect& r) {
        const int x0 = std::clamp(static_cast<int>(r.x), 0, img.width);
        const int y0 = std::clamp(static_cast<int>(r.y), 0, img.height);
        const int x1 = std::clamp(static_cast<int>(r.maxX()), x0, img.width);
        const int y1 = std::clamp(static_cast<int>(r.maxY()), y0, img.height);
        Image out{x1 - x0, y1 - y0, {}};
        for (int y = y0; y < y1; ++y) {
            const auto* row = &img.rgb[(static_cast<std::size_t>(y) * img.width + x0) * 3];
            out.rgb.insert(out.rgb.end(), row, row + static_cast<std::size_t>(out.width) * 3);
        }
        return out;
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
    for (Sheet s : {Sheet::voice, Sheet::viralReel, Sheet::share, Sheet::ecosystem, Sheet::studioPass}) {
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
    EXPECT_TRUE(dockShows(States{true, true, true, true}));
}

TEST_F(VantorKitSheetsDisplayTest, ShareCodeGoesToTheClipboardAndDecodesToTheBayOnScreen) {
    const auto r = openSheet(Sheet::share, {"share.shareCode"});
    clickAt(centre(r[1]));
    std::string code;
    for (int i = 0; i < 50 && !code.starts_with("ZT3D-"); ++i) {
        code = x({"xclip", "-o", "-selection", "clipboard"}).out;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(code.starts_with("ZT3D-")) << code;
    const auto decoded = test_support::run({VANTOR3D_PATH, "share", "decode", code});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    for (const char* part : {"\"bayWidthFt\":22", "\"carDoor\":true", "\"garageDoor\":true",
                             "\"evCharger\":true", "\"liftgate\":true", "\"steerDeg\":14"})
        EXPECT_NE(decoded.out.find(part), std::string::npos) << part << " in " << decoded.out;
}

TEST_F(VantorKitSheetsDisplayTest, TypingGoesToTheFieldAndAPastedCodeLoadsTheBay) {
    const Image first = screenshot();
    const auto topBar = layoutRects({"topBar"}, first.width, first.height)[0];
    const std::string startBanner = vantor::VantorStore().statusBanner();
    ASSERT_TRUE(showsText(topBar, startBanner));

    const auto r = openSheet(Sheet::share, {"share.importField", "share.load"}, true);
    clickAt(centre(r[1]));
    // Keys that are shortcuts elsewhere are text here: no door moves.
    x({"xdotool", "type", "--delay", "60", "1 2 3 hello"});
    clickAt(centre(r[2]));  // not a code: the sheet stays, says so, and nothing changes
    EXPECT_TRUE(showsText(r[0], "Invalid or incomplete ZT3D share code."));
    EXPECT_TRUE(sheetShows(screenshot(), r[0]));
    key("Escape");
    ASSERT_TRUE(soon([&](const Image& shot) { return !sheetShows(shot, r[0]); }));
    EXPECT_TRUE(dockShows(States{true, true, true, true})) << "typing in the field fired no shortcut";
    EXPECT_TRUE(showsText(topBar, startBanner));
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
    const auto made = test_support::run({"python3", "-c", script});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_TRUE(made.out.starts_with("ZT3D-"));
    const std::string file = (home_.root() / "code.txt").string();
    std::ofstream(file) << made.out;
    // xclip stays to serve the clipboard until another program takes it over.
    test_support::ChildProcess clipboard({"xclip", "-quiet", "-selection", "clipboard", "-i", file},
                                         {.env = {xvfb_.displayVariable()}});
    ASSERT_TRUE(clipboard.started());
    ASSERT_TRUE(pollUntil([&] { return x({"xclip", "-o", "-selection", "clipboard"}).out == made.out; }));
    x({"xdotool", "key", "ctrl+a", "ctrl+v"});
    std::this_thread::sleep_for(500ms);
    RegionRecorder toast(*this, toastRegion(first.width, first.height));
    clickAt(centre(r[2]));
    EXPECT_TRUE(recorderReads(toast, "Loaded 3D Blueprint: Friend Bay"));
    toast.stop();
    EXPECT_TRUE(soon([&](const Image& shot) { return !sheetShows(shot, r[0]); }))
        << "loading closes the sheet";
    EXPECT_TRUE(dockShows(States{false, false, true, true}));
    EXPECT_TRUE(showsText(topBar, "Loaded Garage Blueprint: Friend Bay"));
}

namespace {

// Where the overhead door shows at the starting camera in a 960 x 680 window: the strip under the
// ceiling that the open door covers, and the middle of the opening that the closed door fills.
// Both stay clear of the charging cable, which sways for a while after anything changes.
const platform::ui::Rect kOpenDoorStrip{250, 210, 230, 45};
const platform::ui::Rect kClosedDoorFace{220, 330, 210, 150};

// The share of the pixels in `r` whose colour differs between `a` and `b` by more than 24 levels
// in some channel: well above what anti-aliasing or an unsettled (not multisampled) frame changes,
// well below the step between the door and what lies behind it in this dim garage.
double changedShare(const Image& a, const Image& b, const platform::ui::Rect& r) {
    if (a.empty() || a.width != b.width || a.height != b.height) return 1;
    int changed = 0, all = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.maxY()) && y < a.height; ++y) {
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.maxX()) && x < a.width; ++x) {
            const auto p = a.at(x, y), q = b.at(x, y);
            ++all;
            if (std::abs(p[0] - q[0]) > 24 || std::abs(p[1] - q[1]) > 24 || std::abs(p[2] - q[2]) > 24)
                ++changed;
        }
    }
    return all ? static_cast<double>(changed) / all : 1;
}

}  // namespace

TEST_F(VantorKitSheetsDisplayTest, OpenGarageDoorByVoiceMovesTheDoorAndSaysSo) {
    const Image first = screenshot();
    ASSERT_EQ(first.width, 960);
    ASSERT_EQ(first.height, 680) << "the door's place on screen is known for the default window";
    const auto r = openSheet(Sheet::voice, {"voice.command.Open garage door"});
    RegionRecorder toast(*this, toastRegion(first.width, first.height));
    clickAt(centre(r[1]));
    EXPECT_TRUE(recorderReads(toast, "Cycling overhead sectional garage door."));
    toast.stop();
    EXPECT_TRUE(soon([&](const Image& shot) { return !sheetShows(shot, r[0]); }))
        << "the command closes the sheet";
    EXPECT_TRUE(dockShows(States{true, true, false, true}));
    // The door has come down in the scene: both of its places look different from before, and
    // stay as they are for a while (so it is not a frame of the door on its way or of the sheet
    // fading out). Between two pictures of the same state under 1% of these pixels change.
    Image still;
    auto stillSince = std::chrono::steady_clock::now();
    double strip = 0, face = 0;
    EXPECT_TRUE(soon(
        [&](const Image& shot) {
            const auto now = std::chrono::steady_clock::now();
            if (still.empty() || changedShare(shot, still, kOpenDoorStrip) > 0.01 ||
                changedShare(shot, still, kClosedDoorFace) > 0.01) {
                still = shot;
                stillSince = now;
            }
            strip = changedShare(shot, first, kOpenDoorStrip);
            face = changedShare(shot, first, kClosedDoorFace);
            return strip > 0.4 && face > 0.4 && now - stillSince >= 400ms;
        },
        2 * kPatience))
        << "the door did not come to rest elsewhere; changed: under the ceiling " << strip
        << ", in the opening " << face;

    // Opened again, the sheet shows what was said and how long understanding it took.
    const auto again = openSheet(Sheet::voice, {}, true);
    EXPECT_TRUE(showsText(again[0], "You said: \"Open garage door\""));
    std::string seen;
    const auto took =
        readMatch(again[0], std::regex(R"(Executed\D*?([0-9]+)\s*[.,]\s*([0-9]{2})\s*ms)"), seen);
    ASSERT_TRUE(took) << "the measured time is shown";
    EXPECT_LT(std::stod((*took)[1].str() + "." + (*took)[2].str()), 1000) << seen;
}

namespace {

// The day's seed as `vantor3d daily` prints it.
std::string dailySeed() {
    const auto o = test_support::run({VANTOR3D_PATH, "daily"});
    std::smatch m;
    if (o.exitCode != 0 || !std::regex_search(o.out, m, std::regex(R"re("seedID":"([0-9-]+)")re"))) {
        ADD_FAILURE() << "vantor3d daily: " << o.out << o.err;
        return {};
    }
    return m[1].str();
}

}  // namespace

TEST_F(VantorKitSheetsDisplayTest, OfflineTheHubShowsTodaysSeedAndTheBuiltInSeasonAndAFreshPassNoUnlocks) {
    const std::string seedBefore = dailySeed();
    const auto hub = openSheet(Sheet::ecosystem);
    std::string seen;
    const auto seed = readMatch({hub[0].x, hub[0].y, hub[0].width, 120},
                                std::regex(R"(Contracts\W*([0-9]{4}-[0-9]{2}-[0-9]{2}))"), seen);
    if (seed && (*seed)[1] != seedBefore) {
        EXPECT_EQ((*seed)[1], dailySeed()) << "(the day may have turned)";
    }
    // The refresh on opening reaches nobody: the season built into the kit stays.
    std::vector<std::string> builtIn{"Seasonal LiveOps Drops \u00B7 Winter Studio Collection"};
    for (const auto& drop : zentrel::ZentrelLiveOpsCatalog::builtInDrops()) builtIn.push_back(drop.title);
    EXPECT_TRUE(showsText(hub[0], builtIn));
    key("Escape");
    ASSERT_TRUE(soon([&](const Image& shot) { return !sheetShows(shot, hub[0]); }));
    std::this_thread::sleep_for(400ms);  // let it slide away before the next opens

    // A profile no application has written to yet: nothing unlocked, and eight sister studios.
    const auto pass = openSheet(Sheet::studioPass, {"studioPass.summary"});
    const auto counts = readMatch(pass[1], std::regex(R"(([0-9Oo]+)\s*of\s*([0-9]+)\s*cross)"), seen);
    if (counts) {
        EXPECT_TRUE((*counts)[1] == "0" || (*counts)[1] == "O" || (*counts)[1] == "o") << seen;
        EXPECT_EQ((*counts)[2], "12") << seen;
    }
    // The cards end the form, below the rewards: the wheel scrolls to them.
    const auto cards = zentrel::ZentrelPortfolioGraph::evaluate(zentrel::ZentrelStudioProfile::fresh(),
                                                                zentrel::ZentrelAppID::workshopBay)
                           .discoveryCards;
    ASSERT_EQ(cards.size(), 8u);
    std::vector<std::string> expected{"Explore Sister 3D Studios"};
    // Each card by its studio's tagline, which no other row shows (the studio names are also the
    // rewards' badges).
    for (const auto& c : cards) expected.push_back(std::string(c.app.shortTagline()));
    const auto middle = centre(pass[0]);
    x({"xdotool", "mousemove", "--window", window_, std::to_string(static_cast<int>(middle.x)),
       std::to_string(static_cast<int>(middle.y)), "click", "--repeat", "40", "--delay", "20", "5"});
    EXPECT_TRUE(showsText(pass[0], expected));
}

// The hub with its web endpoint at a real HTTPS server on loopback that serves the catalog.
class VantorKitServedHubDisplayTest : public VantorKitSheetsDisplayTest {
  protected:
    VantorKitServedHubDisplayTest() {
        const auto certs = testsupport::TestCertificates::make(home_.root() / "certs", "hub");
        if (!certs) return;
        const fs::path site = home_.root() / "site";
        fs::create_directories(site / "api");
        std::ofstream(site / "api" / "liveops-catalog.json")
            << R"({"schemaVersion":2,"seasonTitle":"Spring Garage Refresh",
 "drops":[{"id":"drop_b","title":"Bay Lights","subtitle":"Strip set for the ceiling","badge":"NEW",
           "presetKey":"bay_lights","priceLabel":"Free"},
          {"id":"drop_a","title":"Epoxy Floor","subtitle":"Grey flake coating","badge":"HOT",
           "presetKey":"epoxy","priceLabel":"Included in Studio Pass"}]})";
        server_ = testsupport::HttpsTestServer::start(*certs, site);
        if (!server_) return;
        appEnv_ = {"ZENTREL_WEB_ENDPOINT=https://127.0.0.1:" + std::to_string(server_->port()),
                   "ZENTREL_HTTPS_CA_FILE=" + certs->caPem.string()};
    }
    void SetUp() override {
        ASSERT_TRUE(server_) << "the loopback HTTPS server did not start";
        VantorKitSheetsDisplayTest::SetUp();
    }
    std::unique_ptr<testsupport::HttpsTestServer> server_;
};

TEST_F(VantorKitServedHubDisplayTest, ShowsTheDropsTheEndpointServes) {
    const auto hub = openSheet(Sheet::ecosystem);
    EXPECT_TRUE(showsText(hub[0], {"Seasonal LiveOps Drops \u00B7 Spring Garage Refresh", "Bay Lights",
                                   "Strip set for the ceiling", "Epoxy Floor", "Grey flake coating"}));
    std::string seen;
    const Image shot = screenshot();
    seen = textIn(shot, hub[0]);
    EXPECT_FALSE(e2e::readsAs(seen, zentrel::ZentrelLiveOpsCatalog::builtInDrops()[0].title))
        << "the built-in drops give way to the served ones: " << seen;
}

TEST_F(VantorKitSheetsDisplayTest, TheReelRendersAClipFfprobeAcceptsAndTheWindowDrawsOnMeanwhile) {
    const auto r = openSheet(Sheet::viralReel, {"reel.render"});
    RegionRecorder button(*this, r[1]);
    const auto pressed = std::chrono::steady_clock::now();
    clickAt(centre(r[1]));
    std::string seen;
    // The receipt block below the button, read with every word kept (its caption is faint).
    const platform::ui::Rect ready{r[0].x, r[1].maxY(), r[0].width, 100};
    // A loaded machine encodes slowly: the reel may take well over a minute there.
    const auto line = readMatch(
        ready,
        std::regex(
            R"(CLIP\s*READY.*?([0-9]+)\s*[xX×]\s*([0-9]+)\D+?([0-9]+)\s*fps\s*HEVC\D+?([0-9]+)\s*KB\W*([0-9]+)\s*[.,]\s*([0-9]{2}))"),
        seen, 0, 4 * kPatience);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    button.stop();
    ASSERT_TRUE(line);

    // The clip in the program's temporary folder, as ffprobe sees it.
    std::vector<fs::path> clips;
    for (const auto& e : fs::directory_iterator(home_.root() / "tmp"))
        if (e.path().filename().string().starts_with("Zentrel_Reel_") && e.path().extension() == ".mp4")
            clips.push_back(e.path());
    ASSERT_EQ(clips.size(), 1u);
    const auto probe = test_support::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "stream=codec_name,width,height,avg_frame_rate,nb_frames", "-of",
                                          "default=noprint_wrappers=1", clips[0].string()});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    for (const char* entry :
         {"codec_name=hevc", "width=1080", "height=1920", "avg_frame_rate=60/1", "nb_frames=90"})
        EXPECT_NE(probe.out.find(entry), std::string::npos) << entry << " in " << probe.out;

    // The line on screen is the clip's: its size, frame rate and size in KB, and an encode time no
    // longer than the wait for the line.
    const auto& m = *line;
    EXPECT_EQ(m[1], "1080") << seen;
    EXPECT_EQ(m[2], "1920") << seen;
    EXPECT_EQ(m[3], "60") << seen;
    char kb[32];
    std::snprintf(kb, sizeof kb, "%.0f", static_cast<double>(fs::file_size(clips[0])) / 1024);
    EXPECT_EQ(m[4], kb) << seen;
    const double encode = std::stod(m[5].str() + "." + m[6].str());
    EXPECT_GT(encode, 0) << seen;
    EXPECT_LE(encode, waited + 0.5) << seen;

    // While it encoded the window drew on: the button showed its spinner in different positions
    // (each picture kept differs from the one before).
    int rendering = 0;
    std::vector<std::string> read;
    for (std::size_t i = 0; i < button.size() && rendering < 3; ++i) {
        const std::string text = e2e::readText(button.at(i)->image, {0, 0, 1e6f, 1e6f});
        if (e2e::readsAs(text, "Rendering 60 fps HEVC...")) ++rendering;
        read.push_back(e2e::oneLine(text));
    }
    std::string all;
    for (const auto& t : read) all += " | " + t;
    EXPECT_GE(rendering, 3) << "pictures of the button while encoding (" << encode << " s):" << all;
}

TEST_F(VantorKitSheetsDisplayTest, TheSheetsPassTheAppsOwnFrameAudit) {
    const auto panelPixels = [](const Image& img, const platform::ui::Rect& panel) {
        std::vector<unsigned char> pixels;
        const int x0 = std::max(0, static_cast<int>(panel.x)),
                  x1 = std::min(img.width, static_cast<int>(panel.maxX()));
        const int y0 = std::max(0, static_cast<int>(panel.y)),
                  y1 = std::min(img.height, static_cast<int>(panel.maxY()));
        for (int y = y0; y < y1; ++y) {
            const auto row = img.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * img.width + x0) * 3;
            pixels.insert(pixels.end(), row, row + static_cast<std::ptrdiff_t>(x1 - x0) * 3);
        }
        return pixels;
    };
    for (Sheet s : {Sheet::voice, Sheet::viralReel, Sheet::share, Sheet::ecosystem, Sheet::studioPass}) {
        SCOPED_TRACE(idOf(s));
        const auto r = openSheet(s);
        // Fully presented: the sheet in its place and its panel alike in two pictures in a row, so
        // the open animation is over.
        std::vector<unsigned char> last;
        EXPECT_TRUE(soon([&](const Image& shot) {
            if (!sheetShows(shot, r[0])) return false;
            auto now = panelPixels(shot, r[0]);
            const bool same = now == last;
            last = std::move(now);
            return same;
        })) << "the sheet never came to rest";
        // Then the whole frame.
        waitForAStillPicture();
        const std::string png = (fs::temp_directory_path() /
                                 ("vantor3d-e2e-audit-" + idOf(s) + "-" + xvfb_.display().substr(1) + ".png"))
                                    .string();
        const auto o = x({"import", "-window", window_, "-depth", "8", "png:" + png});
        ASSERT_EQ(o.exitCode, 0) << o.err;
        e2e::expectFrameAuditPasses(VANTOR3D_PATH, png, "window with the " + idOf(s) + " sheet");
        fs::remove(png);
        key("Escape");
        EXPECT_TRUE(soon([&](const Image& img) { return !sheetShows(img, r[0]); }));
        std::this_thread::sleep_for(400ms);  // let it slide away before the next opens
    }
}
