// Feeds arbitrary bytes to the PNG reader behind `vantor3d reel --snapshot` (libpng and our glue),
// then draws what it read the way a reel frame draws a snapshot.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/Graphics2D/CairoBitmapContext.h"
#include "Platform/Graphics2D/PngImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = platform::decodePngImage(std::span<const std::uint8_t>(data, size));
    if (!image) return 0;
    if (auto frame = platform::CairoBitmapContext::create(24, 40))
        frame->drawImage(*image, {-5, -3, 34, 47}, platform::ImageFilter::medium);
    return 0;
}
