// libpng's simplified API reads every PNG colour type and bit depth into one 8-bit layout.

#include "Platform/Graphics2D/PngImageFile.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace platform {

Expected<std::shared_ptr<const Image>> decodePngImage(std::span<const std::uint8_t> bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return fail(std::string("not a PNG (") + png.message + ")");
    // Has to be set between the two read calls: the first fills in the file's own format, the
    // second converts to the one found here. PNG_IMAGE_SIZE depends on it too.
    png.format = PNG_FORMAT_BGRA;
    // A header may claim any size; refuse what no snapshot needs before allocating it.
    if (static_cast<std::uint64_t>(png.width) * png.height > (std::uint64_t{1} << 26)) {
        const std::string size = std::to_string(png.width) + " × " + std::to_string(png.height);
        png_image_free(&png);
        return fail(size + " pixels is too large");
    }
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means packed rows, top first, matching the buffer size. No background
    // colour is needed because the output keeps its alpha.
    const bool ok = png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) != 0;
    const std::string message = png.message;
    png_image_free(&png);
    if (!ok) return fail(message);
    auto image = Image::make(static_cast<std::int32_t>(png.width), static_cast<std::int32_t>(png.height),
                             PixelFormat::bgra8, AlphaMode::straight, std::move(pixels));
    if (!image) return fail("malformed image");
    return image;
}

Expected<std::shared_ptr<const Image>> readPngImage(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail("cannot read " + path + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
    // and it must be asked before the stream is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return fail("cannot read " + path + ": " + std::strerror(errno));
    auto image = decodePngImage(bytes);
    if (!image) return fail("cannot read " + path + ": " + image.error().message);
    return image;
}

Expected<void> writePngImage(const Image& image, const std::string& path) {
    // libpng is not told the buffer's length, so a mismatch with the stated size must be caught
    // here.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return fail("cannot write " + path + ": empty or malformed image");
    std::vector<std::uint8_t> straight;
    const std::uint8_t* data = image.pixels.data();
    if (image.alpha == AlphaMode::premultiplied) {
        // PNG stores straight alpha.
        straight.assign(image.pixels.begin(), image.pixels.end());
        for (std::size_t i = 0; i < straight.size(); i += 4) {
            const unsigned a = straight[i + 3];
            // Alpha 0 would divide by zero, and alpha 255 leaves the colour as it is.
            if (a == 0 || a == 255) continue;
            // Adding a / 2 rounds to nearest: 64 at alpha 128 gives 16384 / 128 = 128. A colour
            // byte above its alpha, such as 200 at 100, would give 510 and is capped at 255 before
            // the cast can wrap it.
            for (std::size_t c = 0; c < 3; ++c)
                straight[i + c] =
                    static_cast<std::uint8_t>(std::min(255u, (straight[i + c] * 255u + a / 2) / a));
        }
        data = straight.data();
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = image.format == PixelFormat::bgra8 ? PNG_FORMAT_BGRA : PNG_FORMAT_RGBA;
    // Opening with "wb" empties an existing file, so this waits until the image has passed its
    // check.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail("cannot write " + path + ": " + std::strerror(errno));
    const bool encoded = png_image_write_to_stdio(&png, file, 0, data, 0, nullptr) != 0;
    const std::string message = png.message;
    png_image_free(&png);
    // Closing flushes what is still buffered, so a full disk may show up only now.
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        std::remove(path.c_str());  // no half-written picture left behind
        return fail("cannot write " + path +
                    (encoded ? std::string(": the disk refused the data") : ": " + message));
    }
    return {};
}

}  // namespace platform
