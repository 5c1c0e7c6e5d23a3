#pragma once
// The three bay presets, identified by their display strings.

#include <array>
#include <optional>
#include <string_view>

namespace vantor {

enum class GarageBayLayout { twoCarEV, workshopPro, overlandGear };

inline constexpr std::array<GarageBayLayout, 3> allGarageBayLayouts{
    GarageBayLayout::twoCarEV, GarageBayLayout::workshopPro, GarageBayLayout::overlandGear};

constexpr std::string_view rawValue(GarageBayLayout layout) {
    switch (layout) {
        case GarageBayLayout::twoCarEV:
            return "2-Car EV Bay";
        case GarageBayLayout::workshopPro:
            return "Shop & Lift";
        case GarageBayLayout::overlandGear:
            return "Overland Rack";
    }
    return {};
}

// Exact match of a raw value; anything else is no layout.
constexpr std::optional<GarageBayLayout> garageBayLayoutFromRaw(std::string_view raw) {
    for (GarageBayLayout layout : allGarageBayLayouts) {
        if (rawValue(layout) == raw) return layout;
    }
    return std::nullopt;
}

}  // namespace vantor
