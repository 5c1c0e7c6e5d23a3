/*
 * Halves an RGBA8 image by one mip level, so feeding each result back in with its halved sides
 * builds the whole chain.
 */
#include "Platform/Render/MipChain.h"

#include <algorithm>
#include <cstddef>

namespace platform::mipChain {

bool isExact(int width, int height) {
    // Clearing the lowest set bit leaves zero only for a power of two; the sign test rules out 0.
    const auto powerOfTwo = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
    return powerOfTwo(width) && powerOfTwo(height);
}

std::vector<std::uint8_t> halve(std::span<const std::uint8_t> pixels, int width, int height) {
    const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    const auto at = [&](int x, int y, int channel) -> unsigned {
        return pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)) *
                          4 +
                      static_cast<std::size_t>(channel)];
    };
    std::size_t i = 0;
    for (int y = 0; y < h; ++y) {
        // The clamp matters for a side of 1, where row 1 falls back to row 0. An odd side of 5
        // gives 2 texels and leaves its last row or column unread.
        const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
            for (int c = 0; c < 4; ++c) {
                // Rounding up at both stages differs from one mean of four: 0, 1, 0, 0 gives 1
                // here, not 0.
                const unsigned top = (at(x0, y0, c) + at(x1, y0, c) + 1) >> 1;
                const unsigned bottom = (at(x0, y1, c) + at(x1, y1, c) + 1) >> 1;
                out[i++] = static_cast<std::uint8_t>((top + bottom + 1) >> 1);
            }
        }
    }
    return out;
}

}  // namespace platform::mipChain
