// Drawing and hit-testing through a real Dear ImGui context with the real fonts, without a window:
// frames are driven by hand with a simulated pointer.

#include "Platform/UI/App/ImGuiViewRenderer.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "Platform/UI/App/ImGuiFontLibrary.h"
#include "Platform/UI/Layout.h"
#include "tests/Platform/UI/ImGuiFrameDriver.h"

namespace platform::ui {
namespace {

// Pins a view to the window's top-left corner.
View topLeft(View v) {
    return zstack({std::move(v)})
        .frame(Frame{.maxWidth = kInfinity,
                     .maxHeight = kInfinity,
                     .alignment = {HorizontalAlignment::leading, VerticalAlignment::top}});
}

class ImGuiViewRendererTest : public ::testing::Test {
  protected:
    // One frame of `build()` with the pointer at `p`, the button held or not.
    void frame(const std::function<View()>& build, Point p, bool down) {
        driver.frame(build(), p, down);
        drawnVertices = driver.drawnVertices();
    }

    ImGuiFrameDriver driver{{400, 300}};
    ImGuiFontLibrary* fonts = &driver.fonts();
    int drawnVertices = 0;
};

TEST_F(ImGuiViewRendererTest, AButtonActsOnceOnReleaseInsideIt) {
    int taps = 0;
    auto build = [&] {
        return topLeft(
            button([&] { ++taps; }, text("Tap").padding(10).background(capsule().fill(Color::mint()))));
    };
    frame(build, {15, 15}, false);
    EXPECT_GT(drawnVertices, 0);
    frame(build, {15, 15}, true);
    EXPECT_EQ(taps, 0);  // acts on release, not on press
    frame(build, {15, 15}, false);
    EXPECT_EQ(taps, 1);
    frame(build, {15, 15}, false);
    EXPECT_EQ(taps, 1);

    // Pressed inside, released outside: no action.
    frame(build, {15, 15}, true);
    frame(build, {300, 250}, false);
    EXPECT_EQ(taps, 1);
    // Pressed outside: nothing.
    frame(build, {300, 250}, true);
    frame(build, {300, 250}, false);
    EXPECT_EQ(taps, 1);
}

TEST_F(ImGuiViewRendererTest, ASliderWritesSteppedValuesWithinItsRange) {
    double value = 22;
    std::vector<double> writes;
    auto build = [&] {
        Binding b{[&] { return value; },
                  [&](double v) {
                      value = v;
                      writes.push_back(v);
                  }};
        return topLeft(slider(b, 14, 28, 1).frame(Frame{.width = 218, .height = 20}));
    };
    // The knob travels from x = 9 to x = 209 (the knob's radius in from each end). A drag starts
    // on the slider and may leave it while the button is held.
    struct Drag {
        const char* name;
        float pressX, dragX;
        double expected;
    };
    const Drag drags[] = {{"left end", 9, 9, 14},
                          {"quarter, rounding half up", 59, 59, 18},
                          {"near 21", 100, 109, 21},
                          {"dragged past the right end", 109, 390, 28},
                          {"dragged past the left end", 109, -50, 14}};
    frame(build, {300, 200}, false);  // the window exists from the first frame on
    for (const auto& d : drags) {
        SCOPED_TRACE(d.name);
        frame(build, {d.pressX, 10}, true);
        frame(build, {d.dragX, 10}, true);
        frame(build, {d.dragX, 10}, false);
        EXPECT_EQ(value, d.expected);
    }
    // A press beside the slider moves nothing.
    frame(build, {300, 10}, true);
    frame(build, {300, 10}, false);
    EXPECT_EQ(value, 14);
    // Dragging onto the value it already has writes nothing more.
    const std::size_t before = writes.size();
    frame(build, {9, 10}, true);
    frame(build, {9, 10}, false);
    EXPECT_EQ(writes.size(), before);
}

TEST_F(ImGuiViewRendererTest, RealFontsMeasureMonospacedDigitsEqually) {
    ASSERT_TRUE(fonts->hasSystemFonts()) << "fonts-inter is not installed";
    const Font mono = Font::system(TextStyle::caption).bold().monospacedDigit();
    fonts->textWidth("0", mono);
    fonts->textWidth("0", Font::system(19, FontWeight::bold, FontDesign::rounded));
    fonts->rebuildIfNeeded();
    EXPECT_FLOAT_EQ(fonts->textWidth("1111", mono), fonts->textWidth("8888", mono));
    // A negative number reads as one: its minus takes a digit's cell, as the minus sign does.
    EXPECT_FLOAT_EQ(fonts->textWidth("-30", mono), fonts->textWidth("830", mono));
    EXPECT_FLOAT_EQ(fonts->textWidth("\u221230", mono), fonts->textWidth("830", mono));
    const Font plain = Font::system(TextStyle::caption).bold();
    fonts->textWidth("-", plain);
    fonts->rebuildIfNeeded();
    EXPECT_LT(fonts->textWidth("-", plain), fonts->textWidth("8", plain)) << "other fonts keep their hyphen";
    EXPECT_GT(fonts->textWidth("Vantor 3D", Font::system(19, FontWeight::bold, FontDesign::rounded)), 60);
    EXPECT_GT(fonts->lineHeight(Font::system(19)), 19);
    const Size s = fonts->symbolSize("person.2.fill", Font::system(14));
    EXPECT_GT(s.width, 14);
    EXPECT_EQ(fonts->symbolSize("no.such.symbol", Font::system(14)).width, 0);
}

}  // namespace
}  // namespace platform::ui
