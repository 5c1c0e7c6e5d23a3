#pragma once
// Reel frames painted in memory, and the colours the frame's layers composite to, for tests.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ZentrelNextKit/ZentrelViralClipExporter/ViralClipFrameComposer.h"

namespace reel_frames {

using Rgb = std::array<double, 3>;  // 0 to 255

// One painted frame, B, G, R, A, rows top first.
struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
    // R, G, B at (x, y) counted from the bottom-left, as the frame's drawing is.
    std::array<int, 3> rgb(int x, int y) const {
        const std::uint8_t* p = &bgra[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
        return {p[2], p[1], p[0]};
    }
};

inline Frame paint(zentrel::ViralClipFrameComposer& composer, int width, int height, std::int64_t i) {
    Frame f{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0x5A)};
    composer.paint(i, f.bgra.data(), static_cast<std::size_t>(width) * 4);
    return f;
}

// `top` with opacity `alpha` over `under`, all colours 0 to 1 in, 0 to 255 out.
inline Rgb over(Rgb top01, double alpha, Rgb under255) {
    Rgb out;
    for (int c = 0; c < 3; ++c) out[c] = top01[c] * 255 * alpha + under255[c] * (1 - alpha);
    return out;
}

inline constexpr Rgb kBackground255{0.04 * 255, 0.06 * 255, 0.10 * 255};
inline constexpr Rgb kBand01{0.02, 0.04, 0.07};

}  // namespace reel_frames
