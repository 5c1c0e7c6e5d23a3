#pragma once
// A font file loaded through FreeType for drawing text on a CairoBitmapContext (drawText and
// textBounds, in CairoText.cpp).
//
//   auto inter = platform::CairoFontFace::load("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
//   if (!inter) return inter.error();
//   context.drawText("Bay Width 22 ft", **inter, 18, {40, 300}, {1, 1, 1, 1});
//
// Immutable once loaded; contexts on different threads may draw with the same face one at a
// time (Cairo locks its font cache itself).

#include <memory>
#include <string>

#include "Platform/Core/Error.h"

struct _cairo_font_face;

namespace platform {

class CairoFontFace {
  public:
    // Fails with a reason for a missing or unreadable font file.
    [[nodiscard]] static Expected<std::shared_ptr<const CairoFontFace>> load(const std::string& path);
    ~CairoFontFace();
    CairoFontFace(const CairoFontFace&) = delete;
    CairoFontFace& operator=(const CairoFontFace&) = delete;

  private:
    friend class CairoBitmapContext;
    CairoFontFace() = default;
    _cairo_font_face* face_ = nullptr;
};

}  // namespace platform
