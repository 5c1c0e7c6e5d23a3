#pragma once
// Colours as red, green, blue and opacity, each 0 to 1 (linear values, as the scene is authored).

namespace platform {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Color&, const Color&) = default;

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
};

}  // namespace platform
