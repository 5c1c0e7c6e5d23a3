/*
 * Edits one line of UTF-8 text held as a string and two byte offsets, the caret and the anchor.
 * Typing, deleting and cutting pass through eraseRange, which leaves both offsets where the
 * removed text began. Arrow keys search for the next character boundary and then go through
 * setCaret, so a step covers a whole character. Focus is kept apart from this, in one slot shared
 * by all fields.
 */
#include "Platform/UI/TextFieldState.h"

#include <algorithm>

namespace platform::ui {

namespace {

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A weak pointer, so focus does not keep a field alive: once its last owner lets go, focused()
// returns null.
std::weak_ptr<TextFieldState>& focusSlot() {
    static std::weak_ptr<TextFieldState> slot;  // main thread only
    return slot;
}

}  // namespace

void TextFieldState::setText(std::string text) {
    text_.clear();
    // Both offsets go to zero first, because insert erases whatever lies between them.
    caret_ = anchor_ = 0;
    insert(text);
}

std::string TextFieldState::selectedText() const {
    const auto [from, to] = std::minmax(caret_, anchor_);
    return text_.substr(from, to - from);
}

void TextFieldState::insert(std::string_view typed) {
    // Built before the erase below, so the typed view may point into text_ itself.
    std::string clean;
    clean.reserve(typed.size());
    for (char c : typed) {
        // Where char is signed, the bytes of a multi-byte character are negative and would count
        // as below 0x20 without this cast.
        const auto u = static_cast<unsigned char>(c);
        clean.push_back(u < 0x20 || u == 0x7F ? ' ' : c);
    }
    eraseRange(std::min(caret_, anchor_), std::max(caret_, anchor_));
    text_.insert(caret_, clean);
    caret_ += clean.size();
    anchor_ = caret_;
}

void TextFieldState::apply(TextEditKey key, bool extend) {
    switch (key) {
        case TextEditKey::left:
            if (hasSelection() && !extend)
                setCaret(std::min(caret_, anchor_));
            else
                setCaret(previousBoundary(caret_), extend);
            return;
        case TextEditKey::right:
            if (hasSelection() && !extend)
                setCaret(std::max(caret_, anchor_));
            else
                setCaret(nextBoundary(caret_), extend);
            return;
        case TextEditKey::home:
            setCaret(0, extend);
            return;
        case TextEditKey::end:
            setCaret(text_.size(), extend);
            return;
        case TextEditKey::backspace:
            if (hasSelection())
                cutSelection();
            else
                eraseRange(previousBoundary(caret_), caret_);
            return;
        case TextEditKey::deleteForward:
            if (hasSelection())
                cutSelection();
            else
                eraseRange(caret_, nextBoundary(caret_));
            return;
    }
}

void TextFieldState::selectAll() {
    anchor_ = 0;
    caret_ = text_.size();
}

// In a text of a and é (three bytes), offset 2 falls inside é and moves back to 1, while 9 is
// clamped to 3.
void TextFieldState::setCaret(std::size_t offset, bool extend) {
    offset = std::min(offset, text_.size());
    while (offset > 0 && offset < text_.size() && isContinuation(text_[offset])) --offset;
    caret_ = offset;
    if (!extend) anchor_ = caret_;
}

std::string TextFieldState::cutSelection() {
    std::string cut = selectedText();
    eraseRange(std::min(caret_, anchor_), std::max(caret_, anchor_));
    return cut;
}

std::size_t TextFieldState::previousBoundary(std::size_t i) const {
    if (i == 0) return 0;
    --i;
    while (i > 0 && isContinuation(text_[i])) --i;
    return i;
}

std::size_t TextFieldState::nextBoundary(std::size_t i) const {
    if (i >= text_.size()) return text_.size();
    ++i;
    while (i < text_.size() && isContinuation(text_[i])) ++i;
    return i;
}

// Both offsets collapse to the start even when nothing is erased, so Backspace at offset 0 changes
// nothing.
void TextFieldState::eraseRange(std::size_t from, std::size_t to) {
    if (to > from) text_.erase(from, to - from);
    caret_ = anchor_ = from;
}

std::shared_ptr<TextFieldState> TextFieldState::focused() {
    return focusSlot().lock();
}

void TextFieldState::focus(const std::shared_ptr<TextFieldState>& field) {
    focusSlot() = field;
}

void TextFieldState::clearFocus() {
    focusSlot().reset();
}

bool TextFieldState::isFocused() const {
    return focused().get() == this;
}

}  // namespace platform::ui
