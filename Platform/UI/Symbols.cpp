/*
 * Looks up the font codepoint for a system symbol name in one compile-time table, and hands out
 * that whole table to callers that want to walk it. Both functions read the same constant array,
 * so a name found by walking is also found by lookup. Nothing is built at start-up and nothing
 * changes afterwards, so no order of calls is needed.
 */
#include "Platform/UI/Symbols.h"

#include <array>

namespace platform::ui {

namespace {

// Codepoints read from the font's ligature table (MaterialIcons-Regular.ttf, 6.7.0).
constexpr std::array<SymbolGlyph, 50> kSymbols = {{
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
    {"mic.circle.fill", "mic", 0xE029},
    {"waveform.circle.fill", "graphic_eq", 0xE1B8},
    {"checkmark.circle.fill", "check_circle", 0xE86C},
    {"circle", "radio_button_unchecked", 0xE836},
    {"checkmark.seal.fill", "verified", 0xEF76},
    {"lock.circle", "lock_outline", 0xE899},
    {"sparkles.rectangle.stack.fill", "auto_awesome_motion", 0xE661},
    {"arrow.up.right.square", "open_in_new", 0xE89E},
    {"globe", "language", 0xE894},
    {"record.circle.fill", "fiber_manual_record", 0xE061},
    {"sparkles", "auto_awesome", 0xE65F},
    {"bolt.fill", "bolt", 0xEA0B},
    {"clock.badge.checkmark.fill", "schedule", 0xE8B5},
    {"cube.transparent.fill", "view_in_ar", 0xE9FE},
    {"figure.golf", "golf_course", 0xEB45},
    {"fish.fill", "phishing", 0xEAD7},
    {"flame.fill", "local_fire_department", 0xEF55},
    {"gift.fill", "card_giftcard", 0xE8F6},
    {"globe.americas.fill", "public", 0xE80B},
    {"hifispeaker.2.fill", "speaker", 0xE32D},
    {"house.and.flag.fill", "cottage", 0xE587},
    {"map.fill", "map", 0xE55B},
    {"music.quarternote.3", "music_note", 0xE405},
    {"oven.fill", "microwave", 0xF204},
    {"shield.lefthalf.filled", "shield", 0xE9E0},
    {"shippingbox.fill", "inventory_2", 0xE1A1},
    {"sun.max.fill", "wb_sunny", 0xE430},
    {"tram.fill", "tram", 0xE571},
    {"water.waves", "waves", 0xE176},
    {"wifi.router.fill", "router", 0xE328},
    {"wind", "air", 0xEFD8},
    {"wrench.and.screwdriver.fill", "handyman", 0xF10B},
    {"bus.fill", "directions_bus", 0xE530},
    {"car.garage.closed", "garage", 0xF011},
    {"cooktop.fill", "outdoor_grill", 0xEA47},
    {"ferry.fill", "directions_boat", 0xE532},
    {"figure.climbing", "hiking", 0xE50A},
    {"sofa.fill", "weekend", 0xE16B},
    {"tv.and.hifispeaker.fill", "tv", 0xE333},
}};

}  // namespace

// The span views the constant array itself, so it stays valid for the whole run and copies
// nothing. Codepoints repeat in it: mic.fill and mic.circle.fill both give 0xE029, so code that
// collects glyphs from it meets some of them twice.
std::span<const SymbolGlyph> symbolGlyphs() {
    return kSymbols;
}

// Compares whole names, case included, from the top of the table: xmark gives 0xE5CD, while Xmark
// or xmark.fill gives no value.
std::optional<char32_t> symbolCodepoint(std::string_view systemName) {
    for (const auto& s : kSymbols) {
        // The first match wins, so a second row with the same system name would have no effect
        // here.
        if (s.systemName == systemName) return s.codepoint;
    }
    return std::nullopt;
}

}  // namespace platform::ui
