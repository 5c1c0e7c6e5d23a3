// Text on a CairoBitmapContext: font files opened through FreeType, glyphs drawn and measured by
// Cairo with its default (grey) anti-aliasing.

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>

#include "Platform/Graphics2D/CairoBitmapContext.h"
#include "Platform/Graphics2D/CairoFontFace.h"

namespace platform {
namespace {

// FreeType's library object is not thread-safe for opening faces: one for the process, locked.
std::mutex freeTypeMutex;
FT_Library freeType() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return library;
}

const cairo_user_data_key_t kFaceKey{};

void doneFace(void* face) {
    std::lock_guard lock(freeTypeMutex);
    FT_Done_Face(static_cast<FT_Face>(face));
}

// Glyphs are laid out in device space (y down) from a baseline given y-up.
void placeText(cairo_t* cr, _cairo_font_face* face, double pixelSize, Point2D origin, int height) {
    cairo_identity_matrix(cr);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, pixelSize);
    cairo_move_to(cr, origin.x, height - origin.y);
}

}  // namespace

Expected<std::shared_ptr<const CairoFontFace>> CairoFontFace::load(const std::string& path) {
    FT_Face ft = nullptr;
    {
        std::lock_guard lock(freeTypeMutex);
        if (!freeType()) return fail("cannot start FreeType");
        if (FT_New_Face(freeType(), path.c_str(), 0, &ft) != 0) return fail("cannot read the font " + path);
    }
    std::shared_ptr<CairoFontFace> font(new CairoFontFace);
    font->face_ = cairo_ft_font_face_create_for_ft_face(ft, 0);
    // Cairo may keep the face in its cache after we let go: it closes the FreeType face itself.
    if (cairo_font_face_set_user_data(font->face_, &kFaceKey, ft, doneFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(font->face_);
        font->face_ = nullptr;
        doneFace(ft);
        return fail("cannot use the font " + path);
    }
    return font;
}

CairoFontFace::~CairoFontFace() {
    if (face_) cairo_font_face_destroy(face_);
}

void CairoBitmapContext::drawText(std::string_view text, const CairoFontFace& font, double pixelSize,
                                  Point2D origin, DeviceColor color) {
    const std::string utf8(text);
    cairo_save(cr_);
    placeText(cr_, font.face_, pixelSize, origin, height_);
    cairo_set_source_rgba(cr_, color.red, color.green, color.blue, color.alpha);
    cairo_show_text(cr_, utf8.c_str());
    cairo_restore(cr_);
}

Rect2D CairoBitmapContext::textBounds(std::string_view text, const CairoFontFace& font, double pixelSize,
                                      Point2D origin) const {
    const std::string utf8(text);
    cairo_save(cr_);
    placeText(cr_, font.face_, pixelSize, origin, height_);
    cairo_text_extents_t e{};
    cairo_text_extents(cr_, utf8.c_str(), &e);
    cairo_restore(cr_);
    // y_bearing is the distance from the baseline down to the ink's top (negative above it).
    return {origin.x + e.x_bearing, origin.y - (e.y_bearing + e.height), e.width, e.height};
}

}  // namespace platform
