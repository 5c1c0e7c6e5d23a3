#pragma once
// Colours as red, green, blue and opacity from 0 to 1, and the framework's named colours (their
// dark-scheme values, the only scheme the application uses).

namespace platform::ui {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Color&, const Color&) = default;

    constexpr Color opacity(float o) const { return {r, g, b, a * o}; }

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color mint() { return {0.400f, 0.831f, 0.812f, 1}; }
    static constexpr Color cyan() { return {0.392f, 0.824f, 1.000f, 1}; }
    static constexpr Color red() { return {1.000f, 0.271f, 0.227f, 1}; }
    static constexpr Color gray() { return {0.557f, 0.557f, 0.576f, 1}; }
    // The secondary label colour: text of less importance.
    static constexpr Color secondary() { return {0.922f, 0.922f, 0.961f, 0.6f}; }
};

enum class ColorScheme { light, dark };

// Blurred translucent backgrounds, most transparent first.
enum class Material { ultraThin, thin, regular };

}  // namespace platform::ui
