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

namespace {

// Division by a block's pixel count as a multiply: floor(n / count) = (n × inverse) >> 40 holds
// exactly while n × count < 2^40, and n is at most 256 × count with count under 2^16.
std::uint64_t reciprocal(std::uint32_t count) {
    return ((std::uint64_t{1} << 40) / count) + 1;
}

// Cairo's medium filter averages a box as wide as the shrink factor under every output pixel; for
// a reel frame shrunk 3.4 times that took about 27 ms. Averaging whole f × f blocks first (here,
// in one pass over the frame) and leaving Cairo the last shrink of less than 2 gives the same box
// average in a few milliseconds. Straight alpha that is not opaque would need premultiplying
// before averaging: such images take Cairo's path alone.

std::shared_ptr<const platform::Image> averageBlocks(const platform::Image& image, int fx, int fy) {
    // 16-bit column sums hold 257 rows of 255; taller blocks (frames over 8000 pixels high) and
    // huge blocks go to Cairo alone.
    if (fy > 257 || static_cast<std::int64_t>(fx) * fy >= (1 << 16)) return nullptr;
    const auto fullCount = static_cast<std::uint32_t>(fx * fy);
    const std::uint64_t fullInverse = reciprocal(fullCount);
    const int width = image.width, height = image.height;
    const int w = (width + fx - 1) / fx, h = (height + fy - 1) / fy;
    const std::size_t rowBytes = image.bytesPerRow();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    std::vector<std::uint16_t> columns(rowBytes);  // each byte of a row summed down the block's rows
    std::uint8_t alphaAnd = 255;                   // 255 exactly when every pixel is opaque
    const bool straight = image.alpha == platform::AlphaMode::straight;
    for (int by = 0; by < h; ++by) {
        std::fill(columns.begin(), columns.end(), 0);
        const int y0 = by * fy, y1 = std::min(y0 + fy, height);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* __restrict row = image.pixels.data() + static_cast<std::size_t>(y) * rowBytes;
            std::uint16_t* __restrict sum = columns.data();
            for (std::size_t i = 0; i < rowBytes; ++i) sum[i] = static_cast<std::uint16_t>(sum[i] + row[i]);
            if (straight)
                for (std::size_t i = 3; i < rowBytes; i += 4) alphaAnd &= row[i];
        }
        std::uint8_t* o = out.data() + static_cast<std::size_t>(by) * static_cast<std::size_t>(w) * 4;
        for (int bx = 0; bx < w; ++bx) {
            const int x0 = bx * fx, x1 = std::min(x0 + fx, width);
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 4; ++c) sum[c] += columns[static_cast<std::size_t>(x) * 4 + c];
            const auto count = static_cast<std::uint32_t>((x1 - x0) * (y1 - y0));
            const std::uint64_t inverse = count == fullCount ? fullInverse : reciprocal(count);
            for (int c = 0; c < 4; ++c, ++o)
                *o = static_cast<std::uint8_t>(((sum[c] + count / 2) * inverse) >> 40);
        }
    }
    if (straight && alphaAnd != 255) return nullptr;
    return platform::Image::make(w, h, image.format, image.alpha, std::move(out));
}

}  // namespace

PhotorealismSample samplePhotorealism(const platform::Image& image) {
    PhotorealismSample sample = photorealismSampleSize(image.width, image.height);
    const std::size_t n = static_cast<std::size_t>(sample.width) * static_cast<std::size_t>(sample.height);
    sample.rgba.assign(n * 4, 0);
    auto context = platform::CairoBitmapContext::create(sample.width, sample.height);
    if (!context) return sample;
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != image.bytesPerRow() * static_cast<std::size_t>(image.height))
        return sample;
    // The caller's image outlives this call: borrow it without taking ownership.
    std::shared_ptr<const platform::Image> source(std::shared_ptr<const platform::Image>{}, &image);
    const int fx = image.width / sample.width, fy = image.height / sample.height;
    if (fx >= 2 || fy >= 2) {
        if (auto averaged = averageBlocks(image, std::max(fx, 1), std::max(fy, 1)))
            source = std::move(averaged);
    }
    const auto prepared = platform::CairoImage::from(source);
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
