#pragma once
// System symbol names mapped to glyphs of the Material Icons font (fonts-material-design-icons-
// iconfont). Every symbol a screen shows is in this one table; an unknown name draws nothing.

#include <optional>
#include <span>
#include <string_view>

namespace platform::ui {

struct SymbolGlyph {
    std::string_view systemName;
    std::string_view materialName;  // the icon's ligature name in the font, for reference
    char32_t codepoint;
};

std::span<const SymbolGlyph> symbolGlyphs();
[[nodiscard]] std::optional<char32_t> symbolCodepoint(std::string_view systemName);

}  // namespace platform::ui
