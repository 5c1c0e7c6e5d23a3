#pragma once
// The small bitmap the photorealism audit measures: the frame drawn scaled into it with a
// medium-quality filter. Kept apart so a test can hand the very same bytes to an independent
// computation.

#include <cstdint>
#include <vector>

#include "Platform/Scene/Image.h"

namespace zentrel {

struct PhotorealismSample {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // bytes R, G, B, A (alpha premultiplied), rows top first

    bool operator==(const PhotorealismSample&) const = default;
};

// 32 wide under 96 pixels, otherwise a third of the width up to 320; the height keeps the aspect
// ratio but is never under 32.
PhotorealismSample photorealismSampleSize(std::int64_t imageWidth, std::int64_t imageHeight);

// Draws the sample of `image`, `width` × `height` (the sample size), into `bgra` in Cairo's
// B, G, R, A order (premultiplied), rows packed; false, with the bytes zeroed, where the image
// could not be drawn. The audit reads this directly; it keeps per-thread scratch memory.
bool drawPhotorealismSample(const platform::Image& image, int width, int height, std::uint8_t* bgra);

// The sample of `image`, zero-filled where the image could not be drawn.
PhotorealismSample samplePhotorealism(const platform::Image& image);

}  // namespace zentrel
