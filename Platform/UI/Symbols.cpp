#include "Platform/UI/Symbols.h"

#include <array>

namespace platform::ui {

namespace {

// Codepoints read from the font's ligature table (MaterialIcons-Regular.ttf, 6.7.0).
constexpr std::array<SymbolGlyph, 11> kSymbols = {{
    {"person.2.fill", "group", 0xE7EF},
    {"car.side.front.open", "directions_car_filled", 0xEFF7},
    {"car.side.rear.open", "airport_shuttle", 0xEB3C},
    {"door.garage.open", "garage", 0xF011},
    {"bolt.car.fill", "electric_car", 0xEB1C},
    {"mic.fill", "mic", 0xE029},
    {"film.stack.fill", "video_library", 0xE04A},
    {"square.and.arrow.up", "ios_share", 0xE6B8},
    {"door.left.hand.open", "meeting_room", 0xEB4F},
    {"sparkles.rectangle.stack", "auto_awesome", 0xE65F},
    {"xmark", "close", 0xE5CD},
}};

}  // namespace

std::span<const SymbolGlyph> symbolGlyphs() {
    return kSymbols;
}

std::optional<char32_t> symbolCodepoint(std::string_view systemName) {
    for (const auto& s : kSymbols) {
        if (s.systemName == systemName) return s.codepoint;
    }
    return std::nullopt;
}

}  // namespace platform::ui
