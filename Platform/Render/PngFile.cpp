/*
 * Validates an image, hands libpng pointers to its rows without copying pixels, and deletes the
 * file if anything fails. writePng() owns the file and the row array and encode() only borrows
 * them, so a jump out of libpng skips no cleanup of theirs.
 */
#include "Platform/Render/PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// libpng reports errors by longjmp: keep this frame free of objects with destructors.
bool encode(std::FILE* file, png_bytep* rows, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Handles either creation failing, since libpng accepts null pointers here.
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Errors in the libpng calls below return here with a nonzero value, so this must come before
    // the first of them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Expected<void> writePng(const RgbaImage& image, const std::string& path) {
    // at() checks no bounds, so the size must match exactly: a 2x2 image needs 16 bytes. The signs
    // are tested first because the casts would turn a negative side into a huge one.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        return fail("empty or malformed image");
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(image.at(0, y));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail("cannot write " + path + ": " + std::strerror(errno));
    const bool encoded = encode(file, rows.data(), image.width, image.height);
    // Closing flushes buffered data, so a full disk may show up only here.
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        std::remove(path.c_str());  // no half-written picture left behind
        return fail("cannot write " + path);
    }
    return {};
}

}  // namespace platform
