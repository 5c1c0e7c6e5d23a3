#pragma once
// A CPU image that materials can hold as contents: 8 bits per channel, 4 channels, rows top first,
// `bytesPerRow` = 4 × width. Images are shared and never changed after creation, so a renderer may
// key its textures on the object.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

enum class PixelFormat {
    rgba8,  // bytes R, G, B, A
    bgra8,  // bytes B, G, R, A (Cairo's ARGB32 on little-endian)
};

enum class AlphaMode {
    straight,
    premultiplied,
};

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelFormat format = PixelFormat::rgba8;
    AlphaMode alpha = AlphaMode::straight;
    bool interpolate = true;  // false asks for nearest-neighbour sampling
    std::vector<std::uint8_t> pixels;

    std::size_t bytesPerRow() const { return static_cast<std::size_t>(width) * 4; }

    // Nothing when the sizes are negative, overflow, or do not match the bytes.
    static std::shared_ptr<const Image> make(std::int32_t width, std::int32_t height, PixelFormat format,
                                             AlphaMode alpha, std::vector<std::uint8_t> pixels) {
        if (width < 0 || height < 0) return nullptr;
        const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
        if (w * h * 4 != pixels.size()) return nullptr;
        auto image = std::make_shared<Image>();
        image->width = width;
        image->height = height;
        image->format = format;
        image->alpha = alpha;
        image->pixels = std::move(pixels);
        return image;
    }
};

}  // namespace platform
