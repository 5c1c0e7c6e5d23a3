#pragma once
// Text metrics that make layouts easy to reason about: every character (UTF-8 code point) is
// 6 points wide at size 10 and scales with the size; a line is 1.2 sizes high; symbols are square.

#include "Platform/UI/Layout.h"

namespace platform::ui::testing {

class FixedMeasurer final : public TextMeasurer {
  public:
    float textWidth(std::string_view text, const Font& font) override {
        float chars = 0;
        for (unsigned char c : text) chars += (c & 0xC0) != 0x80 ? 1 : 0;
        return chars * 0.6f * font.size;
    }
    float lineHeight(const Font& font) override { return 1.2f * font.size; }
    Size symbolSize(std::string_view, const Font& font) override { return {font.size, 1.2f * font.size}; }
};

}  // namespace platform::ui::testing
