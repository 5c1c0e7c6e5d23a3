#pragma once
// Fonts as the screens ask for them: a system text style or an explicit size, a weight, a design
// (the rounded and monospaced variants) and monospaced digits. Sizes are in points (one point is
// one pixel of the window).

#include <cmath>

namespace platform::ui {

enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    subheadline,
    body,
    callout,
    footnote,
    caption,
    caption2
};
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
enum class FontDesign { standard, rounded, monospaced };

struct Font {
    float size = 13;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
    bool monospacedDigits = false;
    friend bool operator==(const Font&, const Font&) = default;

    static constexpr Font system(float size, FontWeight weight = FontWeight::regular,
                                 FontDesign design = FontDesign::standard) {
        return {size, weight, design, false};
    }
    // Desktop text style sizes; the headline is the one style with its own weight.
    static constexpr Font system(TextStyle style) {
        switch (style) {
            case TextStyle::largeTitle:
                return {26};
            case TextStyle::title:
                return {22};
            case TextStyle::title2:
                return {17};
            case TextStyle::title3:
                return {15};
            case TextStyle::headline:
                return {13, FontWeight::bold};
            case TextStyle::subheadline:
                return {11};
            case TextStyle::body:
                return {13};
            case TextStyle::callout:
                return {12};
            case TextStyle::footnote:
                return {10};
            case TextStyle::caption:
                return {11};
            case TextStyle::caption2:
                return {10.5f};
        }
        return {};
    }

    constexpr Font weighted(FontWeight w) const { return {size, w, design, monospacedDigits}; }
    constexpr Font bold() const { return weighted(FontWeight::bold); }
    constexpr Font withDesign(FontDesign d) const { return {size, weight, d, monospacedDigits}; }
    constexpr Font monospacedDigit() const { return {size, weight, design, true}; }
};

}  // namespace platform::ui
