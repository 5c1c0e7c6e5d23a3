/*
 * Builds small view trees, lays them out with a text measurer of fixed character widths, and
 * compares the results with numbers worked out by hand. layoutTree writes frames, displayed text
 * and resolved style into the views themselves, and the tests then look views up by tag in the
 * same tree. Hit tests and interfaceCovers work on those frames, so they come after a layout,
 * while key presses are dispatched to trees that were not laid out. The last test compares whole
 * laid-out trees with drawsSame.
 */
#include "Platform/UI/Layout.h"

#include <gtest/gtest.h>

#include "tests/Platform/UI/FixedMeasurer.h"

namespace platform::ui {
namespace {

using testing::FixedMeasurer;

// Leaves the height at its default, so a text framed with it stretches sideways but stays one line
// high.
Frame maxWidth() {
    Frame f;
    f.maxWidth = kInfinity;
    return f;
}

// Checks the four values separately, so one failure shows which of them are off.
void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f);
    EXPECT_NEAR(actual.y, expected.y, 0.01f);
    EXPECT_NEAR(actual.width, expected.width, 0.01f);
    EXPECT_NEAR(actual.height, expected.height, 0.01f);
}

// The tree comes from a function, so it is built when the test runs and not while the static table
// is initialized.
struct LayoutCase {
    const char* name;
    std::function<View()> build;
    Rect bounds;
    std::vector<std::pair<const char*, Rect>> expected;  // tag → frame
};

// Text at size 10 is 6 points a character and 12 high.
const LayoutCase kCases[] = {
    {"a spacer pushes the last child to the trailing edge",
     [] {
         // The texts take 12 and 18 of the 200 points and the spacer the other 170, so "b" starts
         // at 182. The row is 12 high and centred in 40, which gives y = 14.
         return hstack({text("ab").tag("a"), spacer(), text("cde").tag("b")}, 0)
             .font(Font::system(10))
             .tag("row");
     },
     {0, 0, 200, 40},
     {{"row", {0, 14, 200, 12}}, {"a", {0, 14, 12, 12}}, {"b", {182, 14, 18, 12}}}},
    {"views with an infinite maximum width share the row equally",
     [] {
         // Two gaps of 10 leave 300 of the 320 points, 100 for each view, although the texts
         // themselves are 6, 24 and 12 wide.
         return hstack({text("x").frame(maxWidth()).tag("0"), text("xxxx").frame(maxWidth()).tag("1"),
                        text("xx").frame(maxWidth()).tag("2")},
                       10)
             .font(Font::system(10));
     },
     {0, 0, 320, 12},
     {{"0", {0, 0, 100, 12}}, {"1", {110, 0, 100, 12}}, {"2", {220, 0, 100, 12}}}},
    {"padding per edge insets the content",
     [] {
         // The tagged frame includes the padding: 24 + 2 + 4 = 30 wide and 12 + 1 + 3 = 16 high.
         // Centred in 100 by 100 it starts at (35, 42).
         return text("abcd")
             .font(Font::system(10))
             .padding({.top = 1, .leading = 2, .bottom = 3, .trailing = 4})
             .tag("t");
     },
     {0, 0, 100, 100},
     {{"t", {35, 42, 30, 16}}}},
    {"a spacer in a vertical stack takes the remaining height",
     [] {
         // The infinite maximums stretch the column to its bounds. Of the 500 points the texts
         // take 24 and the two gaps 20, so the spacer gets 456 and "bottom" starts at 12 + 10 +
         // 456 + 10 = 488.
         return vstack({text("top").tag("top"), spacer(), text("bottom").tag("bottom")}, 10,
                       HorizontalAlignment::leading)
             .font(Font::system(10))
             .frame(Frame{.maxWidth = kInfinity,
                          .maxHeight = kInfinity,
                          .alignment = {HorizontalAlignment::leading, VerticalAlignment::top}})
             .tag("column");
     },
     {0, 0, 300, 500},
     {{"top", {0, 0, 18, 12}}, {"bottom", {0, 488, 36, 12}}}},
    {"a fixed frame overrides the content's size and centres it",
     [] { return text("ab").font(Font::system(10)).frame(40, 30).tag("t"); },
     {0, 0, 40, 30},
     {{"t", {0, 0, 40, 30}}}},
    {"backgrounds cover the padded view",
     [] {
         // The background is added after the padding, so it gets the padded size: 12 + 5 + 5 = 22
         // each way.
         return text("ab")
             .font(Font::system(10))
             .padding(5)
             .background(capsule().fill(Color::mint()).tag("bg"))
             .tag("t");
     },
     {0, 0, 22, 22},
     {{"t", {0, 0, 22, 22}}, {"bg", {0, 0, 22, 22}}}},
    {"a layered stack aligns its children",
     [] {
         // The rectangle fills the 100 by 50 it is offered, and the 12 by 12 text goes to the far
         // corner at (100 - 12, 50 - 12).
         return zstack({rectangle().tag("fill"), text("ab").tag("corner")},
                       {HorizontalAlignment::trailing, VerticalAlignment::bottom})
             .font(Font::system(10));
     },
     {0, 0, 100, 50},
     {{"fill", {0, 0, 100, 50}}, {"corner", {88, 38, 12, 12}}}},
    {"a divider in a row is a vertical line of its frame's height",
     [] {
         // The bounds are the exact sum of 6 + 12 + 1 + 12 + 6 = 37, so the divider lies one point
         // wide at x = 18.
         return hstack({text("a"), divider().frame(Frame{.height = 22}).tag("d"), text("b")}, 12)
             .font(Font::system(10));
     },
     {0, 0, 37, 22},
     {{"d", {18, 0, 1, 22}}}},
    {"sliders split what the labels leave",
     [] {
         // The labels take 24 points and the three gaps 30, which leaves 200 of 254 for two
         // sliders. The second starts at 22 + 100 + 10 + 12 + 10 = 154.
         Binding b{[] { return 0.0; }, [](double) {}};
         return hstack({text("ab"), slider(b, 0, 1).tag("s1"), text("cd"), slider(b, 0, 1).tag("s2")}, 10)
             .font(Font::system(10));
     },
     {0, 0, 254, 20},
     {{"s1", {22, 0, 100, 20}}, {"s2", {154, 0, 100, 20}}}},
};

TEST(LayoutTest, PlacesViews) {
    FixedMeasurer measurer;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        View root = c.build();
        layoutTree(root, c.bounds, measurer);
        for (const auto& [tag, rect] : c.expected) {
            SCOPED_TRACE(tag);
            const View* v = root.find(tag);
            // A missing tag ends the whole test here, since the next line reads through the
            // pointer.
            ASSERT_NE(v, nullptr);
            expectRect(v->layout.frame, rect);
        }
    }
}

// Counts the text measurements a layout pass makes.
class CountingMeasurer final : public TextMeasurer {
  public:
    // Counts only widths and passes every request on, so the layout comes out as it would with the
    // plain FixedMeasurer.
    float textWidth(std::string_view text, const Font& font) override {
        ++widths;
        return fixed.textWidth(text, font);
    }
    float lineHeight(const Font& font) override { return fixed.lineHeight(font); }
    Size symbolSize(std::string_view name, const Font& font) override { return fixed.symbolSize(name, font); }
    FixedMeasurer fixed;
    int widths = 0;
};

// Rows and columns nested `depth` deep, each level a label, a spacer and the next level.
View nested(int depth) {
    // The recursion ends only at 0, so depth must not be negative. Even levels are rows and odd
    // ones columns, so the direction changes at each level.
    if (depth == 0) return text("leaf");
    if (depth % 2 == 0) return hstack({text("row"), spacer(), nested(depth - 1)});
    return vstack({text("column label"), nested(depth - 1), spacer()}).padding(4);
}

TEST(LayoutTest, NestedStacksMeasureEachTextAFewTimesWhateverTheDepth) {
    // Stacks probe each child with several proposals; a subtree that ignores a side of them must
    // not be measured again for each, or every level of nesting multiplies the work.
    for (int depth : {4, 12, 24}) {
        SCOPED_TRACE(depth);
        // A new measurer for each depth keeps the counts from adding up.
        CountingMeasurer measurer;
        View root = nested(depth).font(Font::system(10));
        layoutTree(root, {0, 0, 900, 600}, measurer);
        // One label for each level plus the leaf. At depth 24 that is 25 texts, which allows 500
        // width measurements.
        const int texts = depth + 1;
        // About 16 a text at depth 24 (a text probed at widths it does not fit measures its
        // truncations); measuring each subtree again for every proposal took over 80 at depth 12.
        EXPECT_LE(measurer.widths, 20 * texts);
    }
}

TEST(LayoutTest, TruncatesOneLineTextThatDoesNotFit) {
    FixedMeasurer measurer;
    // The text needs 18 * 6 = 108 points, more than the whole row has.
    View root = hstack({text("a long status line").lineLimit(1).tag("t"), spacer(), text("btn")}, 10)
                    .font(Font::system(10));
    layoutTree(root, {0, 0, 100, 20}, measurer);
    const View* t = root.find("t");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->layout.truncated);
    // "btn" is sized first (18 of the 80 points), then the text is offered the 62 left less the
    // spacer's minimum of 8, and the spacer what the text leaves: 54 points hold eight characters
    // and the ellipsis. Text is never cut short while a spacer beside it could shrink.
    EXPECT_EQ(t->layout.displayText, "a long s\u2026");
    EXPECT_LE(t->layout.frame.width, 54.0f);
    EXPECT_NEAR(t->layout.frame.height, 12, 0.01f);

    // The same tree is laid out again, so this also checks that the cut text and the flag of the
    // narrow pass are replaced. The row now needs 108 + 18 + 20 + 8 = 154 of its 400 points.
    layoutTree(root, {0, 0, 400, 20}, measurer);
    EXPECT_FALSE(root.find("t")->layout.truncated);
    EXPECT_EQ(root.find("t")->layout.displayText, "a long status line");
}

TEST(LayoutTest, TextBesideASpacerWrapsOnlyWhenTheRowIsFull) {
    // A row as the sheets build them: a caption of up to two lines, a spacer, a badge.
    FixedMeasurer measurer;
    // The caption sits in a column of its own, so the row has to learn through another stack how
    // far the text can shrink.
    View root =
        hstack({vstack({text("a two line caption").lineLimit(2).tag("t")}), spacer(), text("btn")}, 10)
            .font(Font::system(10));
    // 200 less the badge, the spacing and the spacer's minimum leaves 154 points: the caption's
    // 108 fit on one line, and the spacer takes the rest.
    layoutTree(root, {0, 0, 200, 40}, measurer);
    EXPECT_EQ(root.find("t")->layout.displayText, "a two line caption");
    EXPECT_FALSE(root.find("t")->layout.truncated);
    // Only when the row is too narrow does it wrap.
    layoutTree(root, {0, 0, 120, 40}, measurer);
    // At 120 points the caption is left 120 - 18 - 20 - 8 = 74, too few for its 108. The line
    // break shows up as a newline in displayText.
    EXPECT_NE(root.find("t")->layout.displayText.find('\n'), std::string::npos);
}

TEST(LayoutTest, TruncationKeepsWholeCharacters) {
    FixedMeasurer measurer;
    // Each of "°·é" is one character of two bytes.
    EXPECT_EQ(truncateToWidth("\u00B0\u00B7\u00E9\u00B0\u00B7", 18, Font::system(10), measurer),
              "\u00B0\u00B7\u2026");
    // Not even the ellipsis fits in 2 points, yet it is returned and not an empty string.
    EXPECT_EQ(truncateToWidth("abc", 2, Font::system(10), measurer), "\u2026");
}

TEST(LayoutTest, ResolvesInheritedStyle) {
    FixedMeasurer measurer;
    // "plain" sets nothing and takes everything from the stack. "own" replaces colour and font but
    // still inherits the opacity and the colour scheme.
    View root = vstack({text("a").tag("plain"),
                        text("b").foregroundColor(Color::mint()).font(Font::system(20)).tag("own")})
                    .foregroundColor(Color::black())
                    .font(Font::system(12))
                    .opacity(0.5f)
                    .preferredColorScheme(ColorScheme::dark);
    layoutTree(root, {0, 0, 100, 100}, measurer);
    EXPECT_EQ(root.find("plain")->layout.foreground, Color::black());
    EXPECT_EQ(root.find("plain")->layout.font, Font::system(12));
    EXPECT_EQ(root.find("own")->layout.foreground, Color::mint());
    EXPECT_EQ(root.find("own")->layout.font.size, 20);
    EXPECT_FLOAT_EQ(root.find("own")->layout.opacity, 0.5f);
    EXPECT_EQ(root.find("own")->layout.colorScheme, ColorScheme::dark);

    // No foreground is set anywhere in this tree, so the colour has to come from the scheme.
    View bare = text("x").tag("x").preferredColorScheme(ColorScheme::dark);
    layoutTree(bare, {0, 0, 10, 10}, measurer);
    EXPECT_EQ(bare.layout.foreground, Color::white());  // the dark scheme's primary colour
}

TEST(LayoutTest, KeyPressesGoInnermostFirstUntilHandled) {
    std::vector<std::string> seen;
    // The returned closure runs after this call has ended, so it copies name and result and refers
    // only to seen, which outlives the trees.
    auto handler = [&seen](std::string name, KeyPressResult result) {
        return [&seen, name, result](const KeyPress& p) {
            seen.push_back(name + ":" + p.characters);
            return result;
        };
    };
    View root =
        zstack(
            {text("a").onKeyPress({KeyPressPhase::down}, handler("inner", KeyPressResult::ignored)),
             text("b").onKeyPress({KeyPressPhase::repeat}, handler("repeatOnly", KeyPressResult::handled))})
            .onKeyPress({KeyPressPhase::down, KeyPressPhase::repeat},
                        handler("outer", KeyPressResult::handled));

    // The second child does not listen for this phase. "inner" runs first but ignores the press,
    // so it goes on to the stack's own handler.
    EXPECT_EQ(dispatchKeyPress(root, {"1", KeyPressPhase::down}), KeyPressResult::handled);
    EXPECT_EQ(seen, (std::vector<std::string>{"inner:1", "outer:1"}));
    seen.clear();
    // The child handles the repeat, so "outer" is not called although it listens for that phase
    // too.
    EXPECT_EQ(dispatchKeyPress(root, {"2", KeyPressPhase::repeat}), KeyPressResult::handled);
    EXPECT_EQ(seen, (std::vector<std::string>{"repeatOnly:2"}));
    seen.clear();
    // No handler lists the up phase, so none runs and the press is reported as ignored.
    EXPECT_EQ(dispatchKeyPress(root, {"3", KeyPressPhase::up}), KeyPressResult::ignored);
    EXPECT_TRUE(seen.empty());

    // A handler that runs but ignores the press leaves the overall result at ignored.
    View quiet = text("x").onKeyPress({KeyPressPhase::down}, handler("q", KeyPressResult::ignored));
    EXPECT_EQ(dispatchKeyPress(quiet, {"x", KeyPressPhase::down}), KeyPressResult::ignored);
}

TEST(LayoutTest, HitTestFindsTheTopmostControl) {
    FixedMeasurer measurer;
    int hits = 0;
    // The later child lies on top. Centred in 100 by 40, "over" covers x from 30 to 70 and y from
    // 10 to 30.
    View root = zstack({button([&] { ++hits; }, text("under").frame(100, 40)).tag("under"),
                        button([&] { hits += 10; }, text("over").frame(40, 20)).tag("over")});
    layoutTree(root, {0, 0, 100, 40}, measurer);
    // This point is inside both buttons, the next only inside "under", and the last outside the
    // tree's bounds. hitTest returns a pointer into the tree, so it can be compared with what find
    // returns.
    EXPECT_EQ(hitTest(root, {50, 20}), root.find("over"));
    EXPECT_EQ(hitTest(root, {5, 5}), root.find("under"));
    EXPECT_EQ(hitTest(root, {150, 5}), nullptr);
}

TEST(LayoutTest, TheInterfaceCoversItsControlsAndPanelsOnly) {
    FixedMeasurer measurer;
    Binding b{[] { return 0.0; }, [](double) {}};
    // The spacer pushes the slider and the bare text to the bottom, which leaves an empty stretch
    // in the middle of the column.
    View root = vstack({text("label").padding(10).background(roundedRectangle(8).fill(Material::ultraThin)),
                        spacer(), slider(b, 0, 1).frame(Frame{.width = 100}), text("bare")},
                       0, HorizontalAlignment::leading)
                    .frame(Frame{.maxWidth = kInfinity,
                                 .maxHeight = kInfinity,
                                 .alignment = {HorizontalAlignment::leading, VerticalAlignment::top}});
    layoutTree(root, {0, 0, 300, 300}, measurer);
    struct Probe {
        const char* name;
        Point p;
        bool covered;
    };
    // The first point is within the 10 points of padding, so it meets the panel's background and
    // not its label. Plain text without a background does not count as covered.
    const Probe probes[] = {{"on the panel's padding", {3, 3}, true},
                            {"between the panel and the slider", {150, 150}, false},
                            {"on the slider", {50, 276}, true},
                            {"on plain text", {5, 294}, false}};
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.name);
        EXPECT_EQ(interfaceCovers(root, probe.p), probe.covered);
    }
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

// A small screen whose look depends on a model value, laid out as a window would.
View laidOutScreen(double steer, const char* banner, float opacity = 1) {
    FixedMeasurer measurer;
    // The slider's getter copies steer, so the returned tree does not depend on this call's
    // parameter.
    View v = vstack({text(banner).tag("banner"),
                     slider(Binding{[steer] { return steer; }, [](double) {}}, -35, 35).tag("steer"),
                     button([] {}, text("Driver Door")).tag("door").opacity(opacity)})
                 .font(Font::system(10));
    layoutTree(v, {0, 0, 300, 200}, measurer);
    return v;
}

TEST(DrawsSameTest, TreesDrawTheSameExactlyWhenEveryValueTheDrawingReadsIsEqual) {
    const View base = laidOutScreen(14, "EV Bay Clearance Verified");
    EXPECT_TRUE(drawsSame(base, laidOutScreen(14, "EV Bay Clearance Verified")))
        << "rebuilt from the same model; its closures are new objects";
    // The getter is a new closure in the equal tree above as well, so what must differ here is the
    // value it returns.
    EXPECT_FALSE(drawsSame(base, laidOutScreen(14.5, "EV Bay Clearance Verified"))) << "a slider moved";
    // The text keeps its length and so its measured size, which means the characters themselves
    // have to be compared and not just the frames.
    EXPECT_FALSE(drawsSame(base, laidOutScreen(14, "EV Bay Clearance Verifiex"))) << "one character";
    EXPECT_FALSE(drawsSame(base, laidOutScreen(14, "EV Bay Clearance Verified", 0.99f))) << "opacity";
    EXPECT_FALSE(drawsSame(base, laidOutScreen(14, "EV Bay"))) << "a shorter text moves the layout";
}

}  // namespace
}  // namespace platform::ui
