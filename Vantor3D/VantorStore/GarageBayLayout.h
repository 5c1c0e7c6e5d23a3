#pragma once
// The three bay presets, identified by their display strings.

#include <array>
#include <optional>
#include <string_view>

#include "Platform/Core/RawValues.h"

namespace vantor {

enum class GarageBayLayout { twoCarEV, workshopPro, overlandGear };

inline constexpr platform::RawValues<GarageBayLayout, 3> kGarageBayLayoutRawValues{{{
    {GarageBayLayout::twoCarEV, "2-Car EV Bay"},
    {GarageBayLayout::workshopPro, "Shop & Lift"},
    {GarageBayLayout::overlandGear, "Overland Rack"},
}}};
static_assert(kGarageBayLayoutRawValues.listsEveryCaseInOrder());

inline constexpr std::array<GarageBayLayout, 3> allGarageBayLayouts = kGarageBayLayoutRawValues.all();

constexpr std::string_view rawValue(GarageBayLayout layout) {
    return kGarageBayLayoutRawValues.rawValue(layout);
}

// Exact match of a raw value; anything else is no layout.
[[nodiscard]] constexpr std::optional<GarageBayLayout> garageBayLayoutFromRaw(std::string_view raw) {
    return kGarageBayLayoutRawValues.fromRawValue(raw);
}

}  // namespace vantor
