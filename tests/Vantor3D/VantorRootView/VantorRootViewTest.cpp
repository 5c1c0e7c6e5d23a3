// The root screen's tree, built from a real store and laid out with the real fonts, without a window.

#include "Vantor3D/VantorRootView/VantorRootView.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Core/MainQueue.h"
#include "Platform/UI/App/ImGuiFontLibrary.h"
#include "Platform/UI/App/ImGuiViewRenderer.h"
#include "Platform/UI/Layout.h"
#include "Platform/UI/RectTestSupport.h"
#include "support/Poll.h"
#include "tests/Platform/UI/ImGuiFrameDriver.h"

namespace vantor {
namespace {

using namespace platform::ui;
using platform::ui::testing::containsRect;
using platform::ui::testing::intersects;

// Checks what the root screen shows and how it acts on the store, by building its view tree and
// looking up nodes by tag. A tree is a snapshot: tests change the store or run a view's action,
// then build and lay out a new tree to see the effect. Time comes from a clock the test moves by
// hand, except in the click tests, which run real ImGui frames and wait. The last test compares
// fonts baked in the background with fonts baked on demand, by laying out the same sheets with
// both.
class VantorRootViewTest : public ::testing::Test {
  protected:
    // The order matters: GetIO() needs a current context, and the font library works on that
    // context's atlas. The screen gets a function that reads `now`, so a later change to `now`
    // reaches it.
    void SetUp() override {
        ImGui::CreateContext();
        fonts = std::make_unique<ImGuiFontLibrary>(ImGui::GetIO().Fonts);
        screen = std::make_unique<VantorRootView>(store, [this] { return now; });
    }
    // Undoes SetUp in reverse, so that the library is gone before the context whose atlas it uses.
    void TearDown() override {
        screen.reset();
        fonts.reset();
        ImGui::DestroyContext();
    }

    // The screen for the store as it is now, laid out in a window of the given size.
    View laidOut(float width = 960, float height = 680) {
        View tree = screen->body();
        layoutTree(tree, {0, 0, width, height}, *fonts);
        // The first pass may ask for fonts that are not baked yet. When that led to a rebuild, the
        // tree is laid out again so that its sizes come from the finished fonts.
        if (fonts->rebuildIfNeeded()) layoutTree(tree, {0, 0, width, height}, *fonts);
        return tree;
    }

    // The reference points into `tree`, so the tree must outlive it; a temporary tree lasts to the
    // end of the full expression. A missing tag throws, which fails the test with the tag's name
    // rather than reading through a null pointer.
    static const View& node(const View& tree, std::string_view tag) {
        const View* v = tree.find(tag);
        if (!v) throw std::runtime_error("no view tagged " + std::string(tag));
        return *v;
    }

    // The fill of a button label's background shape.
    static Color labelFill(const View& button) {
        // at() throws when the button has no label or the label has no background, so a changed
        // structure fails the test.
        const View& labelView = button.children.at(0);
        return labelView.backgrounds.at(0).shapeFill->color;
    }

    // Declared before the screen that is built on it, so it is also destroyed later.
    VantorStore store;
    // The screen's clock, in seconds. It stands still unless a test moves it, so the time between
    // two key presses is exact.
    double now = 100;
    std::unique_ptr<ImGuiFontLibrary> fonts;
    std::unique_ptr<VantorRootView> screen;
};

TEST_F(VantorRootViewTest, BadgeFollowsTheBayWidth) {
    struct Row {
        double widthFt;
        const char* clearance;
        Color colour;
    };
    // From 20 to 22 ft each foot adds 5 inches, and the colour changes between 14 and 19 inches.
    // That slope would give 14 - 6 * 5 = -16 inches at 14 ft; the row expects 8, so the narrow end
    // does not follow it.
    const Row rows[] = {{14, "8\" CLEAR", Color::red()},
                        {20, "14\" CLEAR", Color::red()},
                        {21, "19\" CLEAR", Color::mint()},
                        {22, "24\" CLEAR", Color::mint()}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.widthFt);
        store.setBayWidthFt(r.widthFt);
        View tree = laidOut();
        const View& clearance = node(tree, "badge.clearance");
        EXPECT_EQ(clearance.text, r.clearance);
        EXPECT_EQ(clearance.layout.foreground, r.colour);
        EXPECT_TRUE(clearance.layout.font.monospacedDigits);
        const View& headroom = node(tree, "badge.headroom");
        EXPECT_EQ(headroom.text, "14\" MARGIN");
        EXPECT_EQ(headroom.layout.foreground, Color::cyan());
    }
    // The liftgate is open at the start, so this closes it, and the headroom margin grows from 14
    // to 38 inches.
    store.toggleLiftgate();
    EXPECT_EQ(node(laidOut(), "badge.headroom").text, "38\" MARGIN");
}

TEST_F(VantorRootViewTest, SliderLabelsTruncateTowardZero) {
    struct Row {
        double value;
        const char* width;
        const char* steer;
    };
    // Negative values tell truncation from rounding down: -7.6 gives -7, not -8. -0.4 must give a
    // plain 0 without a minus sign. The label functions are called directly, so values outside a
    // slider's range can be tried as well.
    const Row rows[] = {{21.9, "Bay Width 21'", "Steer 21\u00B0"},
                        {22, "Bay Width 22'", "Steer 22\u00B0"},
                        {-7.6, "Bay Width -7'", "Steer -7\u00B0"},
                        {-0.4, "Bay Width 0'", "Steer 0\u00B0"},
                        {-30, "Bay Width -30'", "Steer -30\u00B0"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(VantorRootView::bayWidthLabel(r.value), r.width);
        EXPECT_EQ(VantorRootView::steerLabel(r.value), r.steer);
    }
    // The store has to keep the fractions for these labels to come out: rounded to the sliders'
    // step of 1, the values would show as 22 and -8.
    store.setBayWidthFt(21.9);
    store.setPullInSteerDeg(-7.6);
    View tree = laidOut();
    EXPECT_EQ(node(tree, "bayWidthLabel").layout.displayText, "Bay Width 21'");
    EXPECT_EQ(node(tree, "steerLabel").layout.displayText, "Steer -7\u00B0");
    EXPECT_EQ(node(tree, "bayWidthLabel").layout.foreground, Color::white().opacity(0.85f));
    EXPECT_EQ(node(tree, "steerLabel").layout.foreground, Color::cyan());
}

TEST_F(VantorRootViewTest, SlidersAreBoundBothWays) {
    View tree = laidOut();
    const View& width = node(tree, "bayWidthSlider");
    const View& steer = node(tree, "steerSlider");
    EXPECT_EQ(width.slider.lower, 14);
    EXPECT_EQ(width.slider.upper, 28);
    EXPECT_EQ(width.slider.step, 1);
    EXPECT_EQ(width.layout.tint, Color::mint());
    EXPECT_EQ(steer.slider.lower, -30);
    EXPECT_EQ(steer.slider.upper, 30);
    EXPECT_EQ(steer.slider.step, 1);
    EXPECT_EQ(steer.layout.tint, Color::cyan());

    // The bindings read the store, whose starting values are 22 ft and 14 degrees.
    EXPECT_EQ(width.slider.value.get(), 22);
    EXPECT_EQ(steer.slider.value.get(), 14);
    // Setting through the binding writes to the store at once, though this tree keeps the labels
    // it was built with. Only the new tree below shows 18.
    width.slider.value.set(18);
    steer.slider.value.set(-12);
    EXPECT_EQ(store.bayWidthFt(), 18);
    EXPECT_EQ(store.pullInSteerDeg(), -12);
    EXPECT_EQ(node(laidOut(), "bayWidthLabel").text, "Bay Width 18'");
}

TEST_F(VantorRootViewTest, DockButtonsShowAndToggleTheirState) {
    struct Row {
        const char* tag;
        // A pointer to the getter, so that one loop can read a different flag for each row.
        bool (VantorStore::*flag)() const;
    };
    const Row rows[] = {{"dock.Driver Door", &VantorStore::carDoorOpen},
                        {"dock.Liftgate", &VantorStore::liftgateOpen},
                        {"dock.Overhead", &VantorStore::garageDoorOpen},
                        {"dock.EV 48A", &VantorStore::evChargerPlugged}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tag);
        View tree = laidOut();
        const View& b = node(tree, r.tag);
        ASSERT_EQ(b.kind(), ViewKind::button);
        EXPECT_TRUE((store.*r.flag)());  // every door open and the cable plugged in at start
        EXPECT_EQ(labelFill(b), Color::mint());
        EXPECT_EQ(b.children[0].layout.foreground, Color::black());

        // Calls the button's action directly, without a pointer event, so this shows what the
        // button does and not whether a click reaches it.
        b.action();
        EXPECT_FALSE((store.*r.flag)());
        // `tree` still has the old colours; the new state appears only in a tree built after the
        // action.
        View after = laidOut();
        const View& off = node(after, r.tag);
        EXPECT_EQ(labelFill(off), Color::white().opacity(0.12f));
        EXPECT_EQ(off.children[0].layout.foreground, Color::white());
    }
    // The rows run in order on one store, so the banner is the one set by the last of them, the
    // charger.
    EXPECT_EQ(store.statusBanner(), "EV Cable Holstered on Wall Box");
    // The other pills kept their own state.
    EXPECT_FALSE(store.carDoorOpen());
    EXPECT_FALSE(store.garageDoorOpen());
}

TEST_F(VantorRootViewTest, CoopButtonFollowsCoopActive) {
    // Checks the button in a fresh tree and returns its action by value, so the action can still
    // be called after that tree is gone.
    auto check = [&](const char* label, Color text, Color fill) {
        View tree = laidOut();
        const View& b = node(tree, "coopButton");
        const View& l = node(tree, "coopLabel");
        EXPECT_EQ(l.children.at(1).text, label);
        EXPECT_EQ(l.children.at(0).text, "person.2.fill");
        EXPECT_EQ(l.layout.foreground, text);
        EXPECT_EQ(node(tree, "coopCapsule").shapeFill->color, fill);
        return b.action;
    };
    auto tap = check("2P Co-Op", Color::white(), Color::white().opacity(0.14f));
    tap();
    EXPECT_TRUE(store.coopActive());
    tap = check("2P Co-Design", Color::black(), Color::mint());
    tap();
    check("2P Co-Op", Color::white(), Color::white().opacity(0.14f));
}

TEST_F(VantorRootViewTest, LongBannerStaysOnOneLineInsideTheTopBar) {
    // Far wider than the bar at the default window size, so the text has to be cut.
    store.setStatusBanner(std::string(40, 'W') + " · " + std::string(80, 'M') + " · Loaded Garage Blueprint");
    View tree = laidOut();
    const View& banner = node(tree, "banner");
    const View& bar = node(tree, "topBar");
    const View& coop = node(tree, "coopButton");
    EXPECT_TRUE(banner.layout.truncated);
    EXPECT_TRUE(banner.layout.displayText.ends_with("\u2026"));
    // Compared with the height of a single line, so a banner that wrapped instead of being cut
    // would fail.
    EXPECT_EQ(banner.layout.frame.height, fonts->lineHeight(banner.layout.font));
    EXPECT_TRUE(containsRect(bar.layout.frame, banner.layout.frame));
    EXPECT_LE(banner.layout.frame.maxX(), coop.layout.frame.x);
    EXPECT_EQ(node(tree, "title").layout.displayText, "Vantor 3D");

    // The same view with a short text must not be marked as cut, so the mark follows the text.
    store.setStatusBanner("Driver Door Closed");
    EXPECT_FALSE(node(laidOut(), "banner").layout.truncated);
}

TEST_F(VantorRootViewTest, PanelsFitTheWindowWithoutOverlapping) {
    const Size sizes[] = {{960, 680}, {1600, 1000}};
    for (Size s : sizes) {
        SCOPED_TRACE(s.width);
        View tree = laidOut(s.width, s.height);
        const Rect window{0, 0, s.width, s.height};
        EXPECT_EQ(node(tree, "scene").layout.frame, window);
        // Copies of the frames, compared below with each other and with the window. At 960x680 the
        // bar is 960 - 28 = 932 wide and the dock ends at 680 - 10 = 670.
        const Rect bar = node(tree, "topBar").layout.frame, badge = node(tree, "badge").layout.frame,
                   dock = node(tree, "dock").layout.frame;
        for (const Rect& r : {bar, badge, dock}) EXPECT_TRUE(containsRect(window, r));
        EXPECT_NEAR(bar.x, 14, 0.01f);
        EXPECT_NEAR(bar.y, 10, 0.01f);
        EXPECT_NEAR(bar.width, s.width - 28, 0.01f);
        EXPECT_NEAR(dock.maxY(), s.height - 10, 0.01f);
        EXPECT_NEAR(badge.y, bar.maxY() + 10, 0.01f);
        EXPECT_FALSE(intersects(badge, dock));

        // Four dock buttons of equal width, side by side, none truncated.
        const char* tags[] = {"dock.Driver Door", "dock.Liftgate", "dock.Overhead", "dock.EV 48A"};
        const float w0 = node(tree, tags[0]).layout.frame.width;
        for (int i = 0; i < 4; ++i) {
            const Rect r = node(tree, tags[i]).layout.frame;
            EXPECT_NEAR(r.width, w0, 0.01f);
            EXPECT_TRUE(containsRect(dock, r));
            if (i > 0) {
                // Each button starts 8 after the end of the one before it, so a wrong gap and an
                // overlap both fail.
                EXPECT_NEAR(r.x, node(tree, tags[i - 1]).layout.frame.maxX() + 8, 0.01f);
            }
        }
        // Every text is whole and inside its panel.
        for (const View* panel : {&node(tree, "topBar"), &node(tree, "badge"), &node(tree, "dock")}) {
            // visit() reaches the panel's views at every depth; those that are not text are
            // skipped.
            panel->visit([&](const View& v) {
                if (v.kind() != ViewKind::text) return;
                SCOPED_TRACE(v.text);
                EXPECT_FALSE(v.layout.truncated);
                EXPECT_TRUE(containsRect(panel->layout.frame, v.layout.frame));
            });
        }
    }
}

TEST_F(VantorRootViewTest, KeysDriveTheStoreAsTheRouterMapsThem) {
    struct Row {
        const char* name;
        std::string characters;
        KeyPressPhase phase;
        KeyPressResult result;
        const char* changed;  // which flag flips, if any
    };
    // The rows share one store, so a flag flipped by one row stays flipped for the next. That is
    // why the loop compares with the values read just before each press, not with fixed ones. A
    // key can be handled without changing any of the four flags.
    const Row rows[] = {
        {"1 toggles the driver door", "1", KeyPressPhase::down, KeyPressResult::handled, "car"},
        {"space toggles the liftgate", " ", KeyPressPhase::down, KeyPressResult::handled, "liftgate"},
        {"2 toggles the overhead door", "2", KeyPressPhase::down, KeyPressResult::handled, "garage"},
        {"3 toggles the charger", "3", KeyPressPhase::down, KeyPressResult::handled, "ev"},
        {"r is consumed", "r", KeyPressPhase::down, KeyPressResult::handled, ""},
        {"V is consumed", "V", KeyPressPhase::down, KeyPressResult::handled, ""},
        {"m is consumed", "m", KeyPressPhase::down, KeyPressResult::handled, ""},
        {"t is consumed", "t", KeyPressPhase::down, KeyPressResult::handled, ""},
        {"4 is consumed", "4", KeyPressPhase::down, KeyPressResult::handled, ""},
        {"x is ignored", "x", KeyPressPhase::down, KeyPressResult::ignored, ""},
        {"a repeat is ignored", "1", KeyPressPhase::repeat, KeyPressResult::ignored, ""},
        {"a press without characters is ignored", "", KeyPressPhase::down, KeyPressResult::ignored, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        now += 1;  // well past every key's debounce
        const bool car = store.carDoorOpen(), lift = store.liftgateOpen(), garage = store.garageDoorOpen(),
                   ev = store.evChargerPlugged();
        View tree = laidOut();
        EXPECT_EQ(dispatchKeyPress(tree, {r.characters, r.phase}), r.result);
        const std::string changed = r.changed;
        // Each comparison demands a change when the row names the flag and no change when it does
        // not. An empty name therefore requires all four to stay as they were.
        EXPECT_EQ(store.carDoorOpen() != car, changed == "car");
        EXPECT_EQ(store.liftgateOpen() != lift, changed == "liftgate");
        EXPECT_EQ(store.garageDoorOpen() != garage, changed == "garage");
        EXPECT_EQ(store.evChargerPlugged() != ev, changed == "ev");
    }
}

TEST_F(VantorRootViewTest, AHeldKeyTogglesOnceAndDebounceIsPerKey) {
    // One tree serves the whole test: its key handlers act on the store and read the clock when
    // called, not when the tree was built.
    View tree = laidOut();
    EXPECT_EQ(dispatchKeyPress(tree, {"1", KeyPressPhase::down}), KeyPressResult::handled);
    // Ten repeats 0.05 s apart, half a second of holding the key. They are refused as repeats,
    // however much time has passed.
    for (int i = 1; i <= 10; ++i) {
        now += 0.05;
        EXPECT_EQ(dispatchKeyPress(tree, {"1", KeyPressPhase::repeat}), KeyPressResult::ignored);
    }
    EXPECT_FALSE(store.carDoorOpen());  // toggled once

    // The door was closed by the first press, and this one opens it again. The 2 follows 0.05 s
    // later and is accepted, so one key's wait does not hold back another. The second 1 comes 0.10
    // s after the first and is refused, although a 2 was pressed in between.
    now += 1;
    dispatchKeyPress(tree, {"1", KeyPressPhase::down});
    now += 0.05;
    dispatchKeyPress(tree, {"2", KeyPressPhase::down});
    now += 0.05;
    EXPECT_EQ(dispatchKeyPress(tree, {"1", KeyPressPhase::down}),
              KeyPressResult::ignored);  // 0.10 s after the last 1
    EXPECT_TRUE(store.carDoorOpen());
    EXPECT_FALSE(store.garageDoorOpen());
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

using namespace platform::ui;

// Clicks through a real ImGui context on the root screen with a sheet up: the press lands on
// the control under the pointer, inside the sheet's scroll view, not on what lies behind.
class SheetClickTest : public ::testing::Test {
  protected:
    // Builds the screen's tree anew for each frame, so a change made by one frame is in the next.
    View frame(Point p, bool down) { return driver.frame(screen->body(), p, down); }
    // Three frames, because a click is a change between frames: the pointer first arrives with the
    // button up, then presses, then releases at the same point.
    void click(Point p) {
        frame(p, false);
        frame(p, true);
        frame(p, false);
    }

    VantorStore store;
    ImGuiFrameDriver driver{{960, 680}};
    // Built without a clock from the test, unlike in the other fixture, so the sheet's movement
    // takes real time.
    std::unique_ptr<VantorRootView> screen = std::make_unique<VantorRootView>(store);
};

TEST_F(SheetClickTest, AQuickCommandInTheVoiceSheetTakesTheClick) {
    screen->pill().open(zentrel::ZentrelPillSheet::voice);
    frame({0, 0}, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the sheet settles
    // The position is read from a frame drawn after the wait. A rectangle from the frame before it
    // could belong to a sheet that is still moving.
    View tree = frame({0, 0}, false);
    const Rect r = tree.find("voice.command.Open garage door")->layout.content;
    const bool doorBefore = store.garageDoorOpen();
    click({r.x + r.width / 2, r.y + r.height / 2});
    // Both effects are needed: the command reached the store, and the sheet closed itself after
    // it.
    EXPECT_NE(store.garageDoorOpen(), doorBefore);
    EXPECT_FALSE(screen->pill().isShowing(zentrel::ZentrelPillSheet::voice));
}

// The window keeps the last screen when only properties the screen does not depend on changed:
// every property the frame step notifies must really leave the screen as it was.
TEST_F(VantorRootViewTest, TheFrameStepChangesOnlyPropertiesTheScreenDoesNotShow) {
    store.toggleCarDoor();  // the door swings shut over the next frames: springs and clock move
    store.toggleGarageDoor();
    // Taken after the toggles, whose own changes do show on the screen. What differs from here on
    // can come only from the steps.
    const View before = laidOut();
    std::vector<std::string> notified;
    // The names arrive as views, so they are copied into strings that last beyond the callback.
    const auto token = store.subscribe([&](std::string_view p) { notified.emplace_back(p); });
    // 120 steps of 1/60 s, 2 s of animation in all.
    for (int i = 0; i < 120; ++i) store.step(1.0f / 60);
    store.unsubscribe(token);
    // With no notifications the loop below would check nothing and pass.
    ASSERT_FALSE(notified.empty());
    for (const std::string& p : notified) EXPECT_FALSE(VantorRootView::dependsOn(p)) << p;
    EXPECT_TRUE(drawsSame(before, laidOut()));
    // And what the screen shows does count.
    EXPECT_TRUE(VantorRootView::dependsOn(property::bayWidthFt));
    EXPECT_TRUE(VantorRootView::dependsOn(property::statusBanner));
    EXPECT_TRUE(VantorRootView::dependsOn(property::carDoorOpen));
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

// Measures with the real library and notes every font a layout asks for.
class RecordingMeasurer final : public TextMeasurer {
  public:
    explicit RecordingMeasurer(ImGuiFontLibrary& fonts) : fonts_(fonts) {}
    // Notes the font before handing the call on, so the layout gets the library's own measurements
    // and the list has the font even if it is not baked.
    float textWidth(std::string_view text, const Font& font) override {
        note(asked.text, font);
        return fonts_.textWidth(text, font);
    }
    float lineHeight(const Font& font) override {
        // A line height needs the text font, so it counts as a text request.
        note(asked.text, font);
        return fonts_.lineHeight(font);
    }
    Size symbolSize(std::string_view name, const Font& font) override {
        note(asked.symbols, font);
        return fonts_.symbolSize(name, font);
    }
    // Text and symbol fonts are kept apart, as the same font may be baked for one and not for the
    // other.
    FontSet asked;

  private:
    // Keeps each font once, in the order first asked for. The search is linear, which is enough
    // for the few fonts of a screen.
    static void note(std::vector<Font>& fonts, const Font& f) {
        if (std::find(fonts.begin(), fonts.end(), f) == fonts.end()) fonts.push_back(f);
    }
    ImGuiFontLibrary& fonts_;
};

// Used in failure messages only. A size of 13 is printed as 13.000000, and weight and design as
// the numbers of their enumerators.
std::string describe(const Font& f) {
    return "{" + std::to_string(f.size) + ", w" + std::to_string(static_cast<int>(f.weight)) + ", d" +
           std::to_string(static_cast<int>(f.design)) + (f.monospacedDigits ? ", mono" : "") + "}";
}

// The ASSERT leaves only the current call, which is enough to keep the loop from indexing past the
// end of b.children. Frames are compared exactly, without a tolerance.
void expectSameFrames(const View& a, const View& b, const std::string& where) {
    ASSERT_EQ(a.children.size(), b.children.size()) << where;
    EXPECT_EQ(a.layout.frame, b.layout.frame) << where << " " << a.tagValue;
    for (std::size_t i = 0; i < a.children.size(); ++i) expectSameFrames(a.children[i], b.children[i], where);
}

// The fonts baked ahead in the background cover every sheet of the pill, and measure every text
// exactly as fonts baked on demand do.
TEST_F(VantorRootViewTest, FontsBakedAheadCoverEverySheetAndMeasureAsOnDemand) {
    ASSERT_TRUE(fonts->hasSystemFonts()) << "fonts-inter is not installed";
    laidOut();  // the root screen, as the first frame shows it
    fonts->bakeInBackground(zentrel::ZentrelNextControlPill::sheetFonts());
    // The main queue is drained before each try, so work posted to the main thread gets done while
    // the test waits here.
    ASSERT_TRUE(test_support::pollUntil([&] {
        platform::MainQueue::main().drain();
        return fonts->adoptBackgroundBake();
    }));
    // An atlas of its own, outside the ImGui context, so fonts baked for this library cannot help
    // the one under test. Nothing else owns it, hence the IM_DELETE at the end.
    ImFontAtlas* onDemandAtlas = IM_NEW(ImFontAtlas)();
    auto onDemand = std::make_unique<ImGuiFontLibrary>(onDemandAtlas);
    const zentrel::ZentrelPillSheet sheets[] = {
        zentrel::ZentrelPillSheet::voice, zentrel::ZentrelPillSheet::share,
        zentrel::ZentrelPillSheet::viralReel, zentrel::ZentrelPillSheet::ecosystem,
        zentrel::ZentrelPillSheet::studioPass};
    for (auto sheet : sheets) {
        const std::string where = "sheet " + std::to_string(static_cast<int>(sheet));
        screen->pill().open(sheet);
        now += 1;  // slid in
        View tree = screen->body();
        View reference = tree;  // one screen: the sheet slides and the catalog loads meanwhile
        // Measures through the library under test, so a font it lacks both marks that library for
        // a rebuild and lands in the recorded list.
        RecordingMeasurer recording(*fonts);
        layoutTree(tree, {0, 0, 960, 680}, recording);
        std::string missing;
        // Runs only when a font is missing, to name it in the failure message below; the check
        // itself does not depend on it.
        if (fonts->needsRebuild()) {
            // Which of them: each alone, against a library that has baked the list.
            ImFontAtlas* probeAtlas = IM_NEW(ImFontAtlas)();
            {
                // The inner block ends the probe's life before its atlas is deleted.
                ImGuiFontLibrary probe(probeAtlas);
                probe.bakeInBackground(zentrel::ZentrelNextControlPill::sheetFonts());
                EXPECT_TRUE(test_support::pollUntil([&] {
                    platform::MainQueue::main().drain();
                    return probe.adoptBackgroundBake();
                }));
                // The rebuild after each font clears the pending state, so the next font is judged
                // alone and not blamed for the one before it.
                for (const Font& f : recording.asked.text) {
                    probe.lineHeight(f);
                    if (probe.needsRebuild()) missing += " text" + describe(f);
                    probe.rebuildIfNeeded();
                }
                for (const Font& f : recording.asked.symbols) {
                    // The font is what is being tested here; the symbol's name is just one to ask
                    // with.
                    probe.symbolSize("mic.fill", f);
                    if (probe.needsRebuild()) missing += " symbol" + describe(f);
                    probe.rebuildIfNeeded();
                }
            }
            IM_DELETE(probeAtlas);
        }
        EXPECT_FALSE(fonts->needsRebuild()) << where << " asks for fonts not baked ahead:" << missing;
        layoutTree(reference, {0, 0, 960, 680}, *onDemand);
        // The reference library bakes what the first pass asked for and measures again. It is kept
        // for all sheets, so later ones may need no rebuild.
        if (onDemand->rebuildIfNeeded()) layoutTree(reference, {0, 0, 960, 680}, *onDemand);
        expectSameFrames(tree, reference, where);
        // Closes the sheet, moves the clock on and builds the screen once more, so that the next
        // sheet opens on a screen without the last one.
        screen->pill().dismiss(sheet);
        now += 1;
        laidOut();
    }
    // The library works on this atlas, so it has to go first.
    onDemand.reset();
    IM_DELETE(onDemandAtlas);
}

}  // namespace
}  // namespace vantor
