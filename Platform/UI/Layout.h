#pragma once
// The layout pass: proposes sizes down the tree, lets each node choose its own, then places
// children inside their parents. Stacks share their room the way the framework does: the least
// flexible children are sized first, each offered an equal part of what is left, so spacers,
// sliders and views with an infinite maximum width split the rest.

#include <string>
#include <string_view>
#include <vector>

#include "Platform/UI/View.h"

namespace platform::ui {

// Text and symbol metrics; the real one measures the loaded fonts.
class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    virtual float textWidth(std::string_view text, const Font& font) = 0;
    virtual float lineHeight(const Font& font) = 0;
    virtual Size symbolSize(std::string_view systemName, const Font& font) = 0;
};

inline constexpr float kDefaultStackSpacing = 8;
inline constexpr float kSliderHeight = 20;
inline constexpr float kSliderMinWidth = 60;
inline constexpr float kTextFieldMinWidth = 80;
inline constexpr float kTextFieldInset = 5;  // above and below the line, and at each side
inline constexpr float kProgressSize = 16;
inline constexpr float kSheetSideMargin = 24;
inline constexpr float kSheetMaxWidth = 640;
inline constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026

// Lays out `root` in `bounds` (window coordinates, y down), filling every node's `layout`.
void layoutTree(View& root, Rect bounds, TextMeasurer& measurer, ColorScheme scheme = ColorScheme::light);

// The longest prefix of `text` (whole UTF-8 characters, trailing spaces dropped) that fits in
// `maxWidth` with an ellipsis after it; the text itself when it fits.
// `text` broken into at most `maxLines` lines that fit `maxWidth`: at spaces where it can, inside
// a word wider than a line where it must; the last line ends in an ellipsis when text is left.
std::vector<std::string> wrapToWidth(std::string_view text, float maxWidth, int maxLines, const Font& font,
                                     TextMeasurer& measurer);

std::string truncateToWidth(std::string_view text, float maxWidth, const Font& font, TextMeasurer& measurer);

}  // namespace platform::ui
