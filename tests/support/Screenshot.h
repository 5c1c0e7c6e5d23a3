#pragma once
// Screenshots of a window on an X display (ImageMagick's import), read as 8-bit RGB.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // rows top to bottom, 3 bytes a pixel

    bool empty() const { return rgb.empty(); }
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// A binary PPM (P6, 8 bits); none when the file is missing or not one.
std::optional<Image> readPpm(const std::filesystem::path& path);

// The window's current picture; none when import fails (e.g. the window is not mapped yet).
std::optional<Image> screenshot(const std::string& display, const std::string& window);

}  // namespace test_support
