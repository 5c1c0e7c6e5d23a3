#pragma once
// The editing state of a single-line text field: its text, the caret and the selection, and the
// edits the usual keys make. Offsets are byte offsets into the UTF-8 text, always on character
// boundaries. One field at a time has the keyboard focus; while it does, key presses go to it.
// Main thread only.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform::ui {

enum class TextEditKey { left, right, home, end, backspace, deleteForward };

class TextFieldState {
  public:
    TextFieldState() = default;
    explicit TextFieldState(std::string text) { setText(std::move(text)); }

    const std::string& text() const { return text_; }
    // Replaces the text and puts the caret at its end.
    void setText(std::string text);

    std::size_t caret() const { return caret_; }
    // The selection runs between the anchor and the caret; empty when they meet.
    std::size_t anchor() const { return anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }
    std::string selectedText() const;

    // Types text over the selection. Line breaks and other control characters become spaces,
    // since the field holds one line.
    void insert(std::string_view typed);
    // Moves the caret (extending the selection with `extend`) or deletes, as the key does.
    void apply(TextEditKey key, bool extend = false);
    void selectAll();
    // Places the caret at a byte offset (clamped, moved back to a character boundary).
    void setCaret(std::size_t offset, bool extend = false);
    // Removes the selection and returns what it held ("cut").
    std::string cutSelection();

    // The keyboard focus: the one field keys go to, or none.
    static std::shared_ptr<TextFieldState> focused();
    static void focus(const std::shared_ptr<TextFieldState>& field);
    static void clearFocus();
    bool isFocused() const;

  private:
    std::size_t previousBoundary(std::size_t i) const;
    std::size_t nextBoundary(std::size_t i) const;
    void eraseRange(std::size_t from, std::size_t to);

    std::string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
};

}  // namespace platform::ui
