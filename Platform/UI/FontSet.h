#pragma once
// A set of fonts a screen will ask for, so the window can bake them before the screen shows.

#include <vector>

#include "Platform/UI/Font.h"

namespace platform::ui {

struct FontSet {
    std::vector<Font> text;
    std::vector<Font> symbols;  // fonts symbols are drawn in
    friend bool operator==(const FontSet&, const FontSet&) = default;
};

}  // namespace platform::ui
