#pragma once
// PNG files in and out of the shared image type, through libpng. Any PNG reads (grey, palette,
// 16-bit, with or without alpha) as 8-bit B, G, R, A with straight alpha; writing takes any of
// the image type's layouts. Any thread.
//
//   auto snapshot = platform::readPngImage("bay.png");
//   if (!snapshot) std::fprintf(stderr, "%s\n", snapshot.error().message.c_str());

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Platform/Core/Error.h"
#include "Platform/Scene/Image.h"

namespace platform {

// Fails with a one-line reason for a missing, unreadable or malformed file, or a picture of more
// than 64 million pixels.
[[nodiscard]] Expected<std::shared_ptr<const Image>> readPngImage(const std::string& path);
// The same from the bytes of a PNG file.
[[nodiscard]] Expected<std::shared_ptr<const Image>> decodePngImage(std::span<const std::uint8_t> bytes);

// Fails for an empty or malformed image or an unwritable path; leaves no partial file behind.
[[nodiscard]] Expected<void> writePngImage(const Image& image, const std::string& path);

}  // namespace platform
