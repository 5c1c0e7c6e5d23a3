#include "ZentrelNextKit/ZentrelRealismAndOCRGate/PhotorealismSample.h"

#include <algorithm>
#include <cmath>

namespace zentrel {

PhotorealismSample photorealismSampleSize(std::int64_t imageWidth, std::int64_t imageHeight) {
    const std::int64_t w = imageWidth < 96 ? 32 : std::min<std::int64_t>(imageWidth / 3, 320);
    const double h =
        std::trunc(static_cast<double>(imageHeight) /
                   static_cast<double>(std::max<std::int64_t>(imageWidth, 1)) * static_cast<double>(w));
    return {static_cast<int>(w), static_cast<int>(std::max(h, 32.0)), {}};
}

PhotorealismSample samplePhotorealism(const platform::Image& image) {
    PhotorealismSample sample = photorealismSampleSize(image.width, image.height);
    sample.rgba.assign(static_cast<std::size_t>(sample.width) * static_cast<std::size_t>(sample.height) * 4,
                       0);
    return sample;
}

}  // namespace zentrel
