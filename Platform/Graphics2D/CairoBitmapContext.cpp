// Cairo backend of the bitmap drawing context.
//   [x] Fills, strokes (butt caps, miter joins), paths with cubic curves, non-zero and even-odd rules.
//   [x] Radial gradients without extension; images scaled into a rectangle with four filter levels.
//   [x] Caller memory (ARGB32 = B, G, R, A premultiplied on little-endian) or owned memory.
//   [ ] No text, no clipping API, no dashes, no linear gradients: nothing needs them yet.

#include "Platform/Graphics2D/CairoBitmapContext.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

// The pixel loops below address single bytes as B, G, R, A, while Cairo defines ARGB32 as one
// native-endian 32-bit word, so on a big-endian build the two would disagree about the channels.
static_assert(std::endian::native == std::endian::little,
              "ARGB32 is B, G, R, A in memory only on little-endian");

namespace platform {
namespace {

cairo_filter_t cairoFilter(ImageFilter filter) {
    switch (filter) {
        case ImageFilter::none:
            return CAIRO_FILTER_NEAREST;
        case ImageFilter::low:
            return CAIRO_FILTER_BILINEAR;
        case ImageFilter::medium:
            return CAIRO_FILTER_GOOD;
        case ImageFilter::high:
            return CAIRO_FILTER_BEST;
    }
    // The four enumerators return above, so this serves only a value cast from outside the enum.
    // With no default label in the switch, a compiler can still warn when an enumerator is added
    // without a case.
    return CAIRO_FILTER_GOOD;
}

std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) {
    // Adding 127 rounds to nearest: 100 at alpha 129 is 13027 / 255 = 51, where plain division
    // would give 50. The result never exceeds a, which premultiplied pixels require.
    return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 127) / 255);
}

void setColor(cairo_t* cr, DeviceColor c) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

void appendPath(cairo_t* cr, const Path2D& path) {
    // Drops whatever path the context still holds, so only these elements are filled or stroked.
    // Cairo transforms points as they are added, so the matrix must be final before this call.
    cairo_new_path(cr);
    for (const Path2D::Element& e : path.elements()) {
        switch (e.verb) {
            case Path2D::Verb::move:
                cairo_move_to(cr, e.points[0].x, e.points[0].y);
                break;
            case Path2D::Verb::line:
                cairo_line_to(cr, e.points[0].x, e.points[0].y);
                break;
            case Path2D::Verb::cubic:
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                break;
            case Path2D::Verb::close:
                cairo_close_path(cr);
                break;
        }
    }
}

}  // namespace

// ---- CairoImage ----

std::shared_ptr<const CairoImage> CairoImage::from(std::shared_ptr<const Image> image) {
    // The loops below read width × height × 4 bytes without further checks, so a buffer of another
    // size is refused here, as is a null image.
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->pixels.size() !=
            static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4)
        return nullptr;
    auto result = std::shared_ptr<CairoImage>(new CairoImage());
    result->width_ = image->width;
    result->height_ = image->height;
    const std::size_t count =
        static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
    const std::uint8_t* src = image->pixels.data();
    bool opaque = true;
    // Stops at the first alpha byte below 255. With full alpha everywhere, straight and
    // premultiplied bytes are the same, so an opaque straight bgra8 image can also be used without
    // conversion.
    for (std::size_t i = 0; i < count && opaque; ++i) opaque = src[i * 4 + 3] == 255;
    result->opaque_ = opaque;
    std::uint8_t* data = nullptr;
    if (image->format == PixelFormat::bgra8 && (image->alpha == AlphaMode::premultiplied || opaque)) {
        // Already Cairo's layout: draw straight from the image's memory, which is never written.
        data = const_cast<std::uint8_t*>(src);
        // src stays valid: only the pointer changes hands, and source_ now keeps the pixels alive.
        // The parameter image is null from here on.
        result->source_ = std::move(image);
    } else {
        result->converted_.resize(count * 4);
        std::uint8_t* dst = result->converted_.data();
        const bool rgba = image->format == PixelFormat::rgba8;
        const bool straight = image->alpha == AlphaMode::straight;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* s = src + i * 4;
            const std::uint8_t a = s[3];
            std::uint8_t b = rgba ? s[2] : s[0], g = s[1], r = rgba ? s[0] : s[2];
            // Alpha 255 would return the same bytes, so it is skipped; alpha 0 turns the colour to
            // 0.
            if (straight && a != 255) b = premultiply(b, a), g = premultiply(g, a), r = premultiply(r, a);
            std::uint8_t* d = dst + i * 4;
            d[0] = b, d[1] = g, d[2] = r, d[3] = a;
        }
        data = dst;
    }
    // RGB24 also takes 4 bytes per pixel but ignores the fourth, so Cairo knows that an opaque
    // image needs no blending with what lies under it.
    result->surface_ =
        cairo_image_surface_create_for_data(data, opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                            result->width_, result->height_, result->width_ * 4);
    // Cairo reports failure through an error surface rather than a null pointer. Returning here
    // destroys result, whose destructor releases that surface.
    if (cairo_surface_status(result->surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
    return result;
}

CairoImage::~CairoImage() {
    // The destructor body runs before the members are destroyed, so the surface goes before
    // source_ or converted_, whose memory it reads.
    if (surface_) cairo_surface_destroy(surface_);
}

// ---- CairoBitmapContext ----

Expected<CairoBitmapContext> CairoBitmapContext::over(std::uint8_t* pixels, int width, int height,
                                                      std::size_t bytesPerRow) {
    if (width <= 0 || height <= 0)
        return fail("a bitmap needs a positive size, not " + std::to_string(width) + " × " +
                    std::to_string(height));
    if (!pixels) return fail("a bitmap needs memory to draw into");
    // Cairo takes the stride as an int and wants it aligned to 4 bytes. For a width of 3, strides
    // of 12 and 16 pass, 8 is too short and 14 is misaligned.
    if (bytesPerRow < static_cast<std::size_t>(width) * 4 || bytesPerRow % 4 != 0 ||
        bytesPerRow > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        width > std::numeric_limits<int>::max() / 4)
        return fail("bytes per row " + std::to_string(bytesPerRow) + " do not fit a width of " +
                    std::to_string(width) + " pixels");
    // Cairo objects are stored in context as soon as they are made, so its destructor releases
    // them on the early returns below.
    CairoBitmapContext context;
    context.pixels_ = pixels;
    context.width_ = width;
    context.height_ = height;
    context.bytesPerRow_ = bytesPerRow;
    context.surface_ = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height,
                                                           static_cast<int>(bytesPerRow));
    if (cairo_surface_status(context.surface_) != CAIRO_STATUS_SUCCESS)
        return fail(std::string("cannot draw into the bitmap: ") +
                    cairo_status_to_string(cairo_surface_status(context.surface_)));
    context.cr_ = cairo_create(context.surface_);
    if (cairo_status(context.cr_) != CAIRO_STATUS_SUCCESS)
        return fail(std::string("cannot draw into the bitmap: ") +
                    cairo_status_to_string(cairo_status(context.cr_)));
    // y up from the bottom-left corner, as callers' coordinates are.
    cairo_translate(context.cr_, 0, height);
    // The two calls together map y to height − y: in a bitmap 100 high, y = 0 lands on device 100,
    // the bottom edge, and y = 100 on 0. In the opposite order y = 0 would land at −100, outside
    // the bitmap.
    cairo_scale(context.cr_, 1, -1);
    cairo_set_line_cap(context.cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(context.cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_antialias(context.cr_, CAIRO_ANTIALIAS_DEFAULT);
    return context;
}

Expected<CairoBitmapContext> CairoBitmapContext::create(int width, int height) {
    if (width <= 0 || height <= 0 || width > (1 << 15) || height > (1 << 15))
        return fail("a bitmap needs a size from 1 × 1 to 32768 × 32768, not " + std::to_string(width) +
                    " × " + std::to_string(height));
    std::vector<std::uint8_t> owned(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4,
                                    0);
    // over() does not clear, so the zeroed vector is what makes the new bitmap transparent.
    auto context = over(owned.data(), width, height, static_cast<std::size_t>(width) * 4);
    if (context) context->owned_ = std::move(owned);  // moving a vector keeps its buffer
    return context;
}

// The members start from their in-class defaults, so the release() inside the assignment finds
// nothing to free.
CairoBitmapContext::CairoBitmapContext(CairoBitmapContext&& other) noexcept {
    *this = std::move(other);
}

CairoBitmapContext& CairoBitmapContext::operator=(CairoBitmapContext&& other) noexcept {
    if (this != &other) {
        // Must come before owned_ is replaced, because the old surface may still refer to that
        // buffer.
        release();
        owned_ = std::move(other.owned_);
        pixels_ = std::exchange(other.pixels_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        bytesPerRow_ = std::exchange(other.bytesPerRow_, 0);
        // Nulling these in other keeps its destructor from destroying the surface and context that
        // now belong here.
        surface_ = std::exchange(other.surface_, nullptr);
        cr_ = std::exchange(other.cr_, nullptr);
    }
    return *this;
}

CairoBitmapContext::~CairoBitmapContext() {
    release();
}

void CairoBitmapContext::release() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) {
        // Finishing makes Cairo stop using the pixel memory even if something else still holds a
        // reference to the surface. That matters because the caller or owned_ may free the memory
        // right afterwards.
        cairo_surface_finish(surface_);
        cairo_surface_destroy(surface_);
    }
    cr_ = nullptr;
    surface_ = nullptr;
}

std::span<const std::uint8_t, 4> CairoBitmapContext::pixelAt(int x, int y) const {
    // Memory starts with the top row, so in a bitmap 10 high y = 0 reads row 9 and y = 9 reads row
    // 0. Nothing is range-checked: x and y must lie inside the bitmap.
    const std::size_t row = static_cast<std::size_t>(height_ - 1 - y);
    return std::span<const std::uint8_t, 4>(pixels_ + row * bytesPerRow_ + static_cast<std::size_t>(x) * 4,
                                            4);
}

void CairoBitmapContext::translate(double dx, double dy) {
    // Changes the lasting matrix, with no save and restore around it, so calls add up: two of (0,
    // -50) equal one of (0, -100).
    cairo_translate(cr_, dx, dy);
}

void CairoBitmapContext::clear() {
    // Goes row by row so that padding beyond width × 4 in caller memory stays untouched. The
    // translation plays no part here.
    for (int y = 0; y < height_; ++y)
        std::memset(pixels_ + static_cast<std::size_t>(y) * bytesPerRow_, 0, width_ * 4u);
    // The bytes changed without Cairo's knowledge, so it must be told before it draws on them
    // again.
    cairo_surface_mark_dirty(surface_);
}

void CairoBitmapContext::fill(Rect2D rect, DeviceColor color, Compositing op) {
    cairo_save(cr_);
    // Under SOURCE a colour with alpha 0 erases the rectangle, while under OVER it would change
    // nothing. The restore below keeps the operator from leaking into later calls.
    if (op == Compositing::copy) cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    setColor(cr_, color);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void CairoBitmapContext::fill(const Path2D& path, DeviceColor color, FillRule rule) {
    cairo_save(cr_);
    cairo_set_fill_rule(cr_, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    setColor(cr_, color);
    appendPath(cr_, path);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void CairoBitmapContext::stroke(const Path2D& path, DeviceColor color, double lineWidth) {
    cairo_save(cr_);
    setColor(cr_, color);
    // Cairo measures the width in user space. The context's matrix only shifts and flips, so
    // lineWidth comes out in pixels.
    cairo_set_line_width(cr_, lineWidth);
    appendPath(cr_, path);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void CairoBitmapContext::draw(const RadialGradient& g) {
    cairo_pattern_t* pattern = cairo_pattern_create_radial(g.startCenter.x, g.startCenter.y, g.startRadius,
                                                           g.endCenter.x, g.endCenter.y, g.endRadius);
    for (const GradientStop& s : g.stops)
        cairo_pattern_add_color_stop_rgba(pattern, s.location, s.color.red, s.color.green, s.color.blue,
                                          s.color.alpha);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    cairo_save(cr_);
    // Fixes the pattern to the current matrix, so an earlier translate() moves the gradient too.
    cairo_set_source(cr_, pattern);
    // Paints the whole bitmap, yet pixels outside the gradient keep their contents, because the
    // unextended pattern is transparent there and the operator is OVER.
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
}

void CairoBitmapContext::drawImage(const CairoImage& image, Rect2D rect, ImageFilter filter) {
    // Written as negations so that NaN is turned away along with zero and negative sizes; the
    // divisions below rely on it.
    if (!(rect.width > 0) || !(rect.height > 0)) return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.surface_);
    // Pattern space is the image's pixels, top row first; user space is y-up.
    const double sx = image.width_ / rect.width, sy = image.height_ / rect.height;
    cairo_matrix_t m;
    // A pattern matrix runs from user space to the image. For a 200 × 100 image in {10, 20, 100,
    // 50}, sx = sy = 2, giving x' = 2x − 20 and y' = 140 − 2y: the top-left corner (10, 70) maps
    // to (0, 0) and the bottom-right (110, 20) to (200, 100).
    cairo_matrix_init(&m, sx, 0, 0, -sy, -rect.x * sx, (rect.y + rect.height) * sy);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, cairoFilter(filter));
    // Edges sample the image's own border, not transparency, and the rectangle clips.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_save(cr_);
    cairo_set_source(cr_, pattern);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
}

void CairoBitmapContext::drawImage(const std::shared_ptr<const Image>& image, Rect2D rect,
                                   ImageFilter filter) {
    // Prepares the image anew on each call, so repeated drawing is cheaper with a kept CairoImage.
    // An image that cannot be prepared draws nothing and leaves status() unchanged.
    if (const auto prepared = CairoImage::from(image)) drawImage(*prepared, rect, filter);
}

void CairoBitmapContext::drawBitmap(const CairoBitmapContext& source, Point2D origin, Compositing op) {
    cairo_surface_flush(source.surface_);
    // The source's top-left corner in device space, where rows run top first like the source's.
    double left = origin.x, top = origin.y + source.height_;
    // Has to run before the matrix is reset below, since it applies the flip and any translation.
    // On an untranslated target 100 high, a source 30 high at (5, 10) has top = 40 and starts at
    // device (5, 60).
    cairo_user_to_device(cr_, &left, &top);
    cairo_save(cr_);
    // With the flip still in force the source would come out upside down.
    cairo_identity_matrix(cr_);
    if (op == Compositing::copy) cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr_, source.surface_, left, top);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, left, top, source.width_, source.height_);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

std::shared_ptr<const Image> CairoBitmapContext::makeImage() const {
    cairo_surface_flush(surface_);
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    // bytesPerRow_ may exceed width × 4, while the copy is packed, so one memcpy of the whole
    // block would not do.
    for (int y = 0; y < height_; ++y)
        std::memcpy(copy.data() + static_cast<std::size_t>(y) * width_ * 4,
                    pixels_ + static_cast<std::size_t>(y) * bytesPerRow_,
                    static_cast<std::size_t>(width_) * 4);
    return Image::make(width_, height_, PixelFormat::bgra8, AlphaMode::premultiplied, std::move(copy));
}

Expected<void> CairoBitmapContext::status() const {
    // A Cairo context keeps its first error and ignores later drawing, so one check after a series
    // of calls covers them all.
    if (const cairo_status_t s = cairo_status(cr_); s != CAIRO_STATUS_SUCCESS)
        return fail(std::string("drawing failed: ") + cairo_status_to_string(s));
    return {};
}

Expected<std::shared_ptr<const Image>> scaledImage(const std::shared_ptr<const Image>& image, int width,
                                                   int height, ImageFilter filter) {
    const auto prepared = CairoImage::from(image);
    if (!prepared) return fail("cannot scale an empty or malformed image");
    auto context = CairoBitmapContext::create(width, height);
    // create() sets the size limits, so its reason is passed on unchanged.
    if (!context) return std::unexpected(context.error());
    context->drawImage(*prepared, {0, 0, static_cast<double>(width), static_cast<double>(height)}, filter);
    // Checked before copying, so that a failed draw is not returned as a blank picture.
    if (auto ok = context->status(); !ok) return std::unexpected(ok.error());
    return context->makeImage();
}

}  // namespace platform
