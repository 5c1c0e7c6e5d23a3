#pragma once
// Writes an RGBA8 image as a PNG file through libpng.

#include <string>

#include "Platform/Core/Error.h"
#include "Platform/Render/OffscreenTarget.h"

namespace platform {

// A one-line reason when the file cannot be written; no partly written file is left behind.
[[nodiscard]] Expected<void> writePng(const RgbaImage& image, const std::string& path);

}  // namespace platform
