// The single-line field's editing: typing over selections, the caret keys, cut, and UTF-8 safety.

#include "Platform/UI/TextFieldState.h"

#include <gtest/gtest.h>

#include <functional>

namespace platform::ui {
namespace {

// Caret and anchor are byte offsets into the UTF-8 text, not character counts: "caf\xC3\xA9" is
// five bytes, so one backspace moves the caret from 5 to 3. Equal values mean no selection; in
// ShiftHomeSelectsToTheStart the caret moves to 0 while the anchor stays at 3.
struct EditCase {
    const char* name;
    const char* initial;  // caret at its end
    std::function<void(TextFieldState&)> edit;
    const char* text;
    std::size_t caret, anchor;
};

class TextFieldEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(TextFieldEditTest, LeavesTextCaretAndSelection) {
    const EditCase& c = GetParam();
    TextFieldState f(c.initial);
    c.edit(f);
    EXPECT_EQ(f.text(), c.text);
    EXPECT_EQ(f.caret(), c.caret);
    EXPECT_EQ(f.anchor(), c.anchor);
}

// The last argument turns each case name into part of the test's name, so names must be unique and
// free of spaces and punctuation. In LeftStepsOverAWholeCharacter the caret starts at 3, steps
// back over two bytes to 1, and the inserted dash leaves it at 2.
INSTANTIATE_TEST_SUITE_P(
    Edits, TextFieldEditTest,
    ::testing::Values(
        EditCase{"TypesAtTheCaret", "abc", [](auto& f) { f.setCaret(1), f.insert("XY"); }, "aXYbc", 3, 3},
        EditCase{"TypingReplacesTheSelection", "hello world",
                 [](auto& f) { f.setCaret(6), f.setCaret(11, true), f.insert("there"); }, "hello there", 11,
                 11},
        EditCase{"LineBreaksBecomeSpaces", "", [](auto& f) { f.insert("ZT3D-1\n2\t3"); }, "ZT3D-1 2 3", 10,
                 10},
        EditCase{"BackspaceDeletesAWholeCharacter", "caf\xC3\xA9",
                 [](auto& f) { f.apply(TextEditKey::backspace); }, "caf", 3, 3},
        EditCase{"LeftStepsOverAWholeCharacter", "a\xC3\xA9",
                 [](auto& f) { f.apply(TextEditKey::left), f.insert("-"); }, "a-\xC3\xA9", 2, 2},
        EditCase{"DeleteForwardAtTheEndDoesNothing", "ab",
                 [](auto& f) { f.apply(TextEditKey::deleteForward); }, "ab", 2, 2},
        EditCase{"BackspaceAtTheStartDoesNothing", "ab",
                 [](auto& f) { f.apply(TextEditKey::home), f.apply(TextEditKey::backspace); }, "ab", 0, 0},
        EditCase{"ShiftHomeSelectsToTheStart", "abc", [](auto& f) { f.apply(TextEditKey::home, true); },
                 "abc", 0, 3},
        EditCase{"LeftWithASelectionCollapsesToItsStart", "abcd",
                 [](auto& f) { f.setCaret(1), f.setCaret(3, true), f.apply(TextEditKey::left); }, "abcd", 1,
                 1},
        EditCase{"BackspaceRemovesTheSelection", "abcd",
                 [](auto& f) { f.selectAll(), f.apply(TextEditKey::backspace); }, "", 0, 0},
        EditCase{"ACaretInsideACharacterMovesBack", "\xC3\xA9", [](auto& f) { f.setCaret(1); }, "\xC3\xA9", 0,
                 0}),
    [](const auto& info) { return info.param.name; });

// The second setCaret passes true, which keeps the anchor at 5 and selects bytes 5 to 7. The
// selection is read before the cut, since the cut empties it; the space before it must survive.
TEST(TextFieldStateTest, CutReturnsTheSelectionAndRemovesIt) {
    TextFieldState f("copy me");
    f.setCaret(5);
    f.setCaret(7, true);
    EXPECT_EQ(f.selectedText(), "me");
    EXPECT_EQ(f.cutSelection(), "me");
    EXPECT_EQ(f.text(), "copy ");
    EXPECT_FALSE(f.hasSelection());
}

TEST(TextFieldStateTest, FocusFollowsTheFieldAndEndsWithIt) {
    auto a = std::make_shared<TextFieldState>();
    auto b = std::make_shared<TextFieldState>();
    TextFieldState::focus(a);
    EXPECT_TRUE(a->isFocused());
    TextFieldState::focus(b);
    EXPECT_FALSE(a->isFocused());
    EXPECT_TRUE(b->isFocused());
    // The test holds the only owning pointer it made to b, so a null result shows that the focus
    // record does not own the field.
    b.reset();  // a field gone from the screen keeps no focus alive
    EXPECT_EQ(TextFieldState::focused(), nullptr);
}

}  // namespace
}  // namespace platform::ui
