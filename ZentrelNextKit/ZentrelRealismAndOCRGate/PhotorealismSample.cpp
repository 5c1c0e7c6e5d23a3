#include "ZentrelNextKit/ZentrelRealismAndOCRGate/PhotorealismSample.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics2D/CairoBitmapContext.h"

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
    const std::size_t n = static_cast<std::size_t>(sample.width) * static_cast<std::size_t>(sample.height);
    sample.rgba.assign(n * 4, 0);
    auto context = platform::CairoBitmapContext::create(sample.width, sample.height);
    if (!context) return sample;
    // The caller's image outlives this call: borrow it without taking ownership.
    const std::shared_ptr<const platform::Image> borrowed(std::shared_ptr<const platform::Image>{}, &image);
    const auto prepared = platform::CairoImage::from(borrowed);
    if (!prepared) return sample;
    context->drawImage(*prepared,
                       {0, 0, static_cast<double>(sample.width), static_cast<double>(sample.height)},
                       platform::ImageFilter::medium);
    // Cairo's B, G, R, A to the R, G, B, A the audit reads.
    for (int y = 0; y < sample.height; ++y) {
        const std::uint8_t* row = context->pixels() + static_cast<std::size_t>(y) * context->bytesPerRow();
        std::uint8_t* out = sample.rgba.data() + static_cast<std::size_t>(y) * sample.width * 4;
        for (int x = 0; x < sample.width; ++x, row += 4, out += 4) {
            out[0] = row[2], out[1] = row[1], out[2] = row[0], out[3] = row[3];
        }
    }
    return sample;
}

}  // namespace zentrel
