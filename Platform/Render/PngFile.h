#pragma once
// Writes an RGBA8 image as a PNG file through libpng.

#include <string>

#include "Platform/Render/OffscreenTarget.h"

namespace platform {

// False with a one-line reason when the file cannot be written.
bool writePng(const RgbaImage& image, const std::string& path, std::string* error = nullptr);

}  // namespace platform
