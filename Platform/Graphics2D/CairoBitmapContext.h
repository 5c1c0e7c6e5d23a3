#pragma once
// A bitmap drawing context on Cairo: fills, strokes, paths, radial gradients and scaled images
// drawn into 32-bit pixels laid out B, G, R, A in memory with premultiplied alpha (Cairo's ARGB32
// on little-endian), rows top first. Coordinates put the origin at the bottom-left corner with y
// growing upward, so (0, 0) is the first pixel of the LAST row of memory. Fills and strokes are
// anti-aliased; the operator is "over" unless a call says otherwise.
//
//   std::vector<std::uint8_t> pixels(1080 * 1920 * 4);
//   auto context = platform::CairoBitmapContext::over(pixels.data(), 1080, 1920, 1080 * 4);
//   if (!context) return context.error();
//   context->fill({0, 0, 1080, 1920}, {0.04, 0.06, 0.10, 1});
//
// Threads: one context is used by one thread at a time; different contexts are independent.
// Failures: creation fails with a reason for impossible sizes; drawing never fails (a Cairo
// error leaves the pixels as they were and shows in status()).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "Platform/Core/Error.h"
#include "Platform/Graphics2D/Path2D.h"
#include "Platform/Scene/Image.h"

struct _cairo;
struct _cairo_surface;

namespace platform {

class CairoFontFace;

// How a scaled image is sampled; `none` is nearest neighbour, `low` bilinear, `medium` and `high`
// filter properly when shrinking (box and Lanczos-like, slower).
enum class ImageFilter { none, low, medium, high };

// Porter-Duff "over", or "copy" (the source replaces what is under it, alpha included).
enum class Compositing { over, copy };

struct GradientStop {
    double location = 0;  // 0 to 1
    DeviceColor color;
    bool operator==(const GradientStop&) const = default;
};

// Circles from (startCenter, startRadius) to (endCenter, endRadius); nothing is painted before
// the start circle or beyond the end circle.
struct RadialGradient {
    Point2D startCenter;
    double startRadius = 0;
    Point2D endCenter;
    double endRadius = 0;
    std::vector<GradientStop> stops;
    bool operator==(const RadialGradient&) const = default;
};

// An image converted once to the drawing layout, for drawing many times (a snapshot in every
// frame of a clip). Immutable; any thread may draw it, one draw at a time per image.
class CairoImage {
  public:
    // Nothing for an empty image (width or height 0).
    static std::shared_ptr<const CairoImage> from(std::shared_ptr<const Image> image);
    ~CairoImage();
    CairoImage(const CairoImage&) = delete;
    CairoImage& operator=(const CairoImage&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool opaque() const { return opaque_; }

  private:
    friend class CairoBitmapContext;
    CairoImage() = default;
    std::shared_ptr<const Image> source_;  // kept alive when the surface reads its memory directly
    std::vector<std::uint8_t> converted_;
    _cairo_surface* surface_ = nullptr;
    int width_ = 0, height_ = 0;
    bool opaque_ = false;
};

class CairoBitmapContext {
  public:
    // Draws into caller memory, which must outlive the context: `bytesPerRow` ≥ 4 × width and a
    // multiple of 4. The pixels are drawn over as they are (not cleared).
    [[nodiscard]] static Expected<CairoBitmapContext> over(std::uint8_t* pixels, int width, int height,
                                                           std::size_t bytesPerRow);
    // Owns its pixels, cleared to transparent black.
    [[nodiscard]] static Expected<CairoBitmapContext> create(int width, int height);

    CairoBitmapContext(CairoBitmapContext&& other) noexcept;
    CairoBitmapContext& operator=(CairoBitmapContext&& other) noexcept;
    ~CairoBitmapContext();

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    std::uint8_t* pixels() { return pixels_; }
    const std::uint8_t* pixels() const { return pixels_; }
    // Premultiplied B, G, R, A of the pixel at (x, y) counted from the bottom-left; for tests.
    std::span<const std::uint8_t, 4> pixelAt(int x, int y) const;

    // Moves the origin of the drawing coordinates: after translate(0, -100) a shape at y = 100
    // lands on the bitmap's bottom row. Lets a bitmap that is one band of a larger picture be drawn
    // with the picture's own coordinates.
    void translate(double dx, double dy);

    void clear();  // transparent black
    void fill(Rect2D rect, DeviceColor color, Compositing op = Compositing::over);
    void fill(const Path2D& path, DeviceColor color, FillRule rule = FillRule::nonZero);
    void stroke(const Path2D& path, DeviceColor color, double lineWidth);
    void draw(const RadialGradient& gradient);
    // The image fills `rect` exactly (stretched, not tiled; its top row at the rect's top edge).
    void drawImage(const CairoImage& image, Rect2D rect, ImageFilter filter);
    void drawImage(const std::shared_ptr<const Image>& image, Rect2D rect, ImageFilter filter);
    // Another context's pixels with their bottom-left corner at `origin`; whole-pixel origins
    // copy without resampling.
    void drawBitmap(const CairoBitmapContext& source, Point2D origin, Compositing op = Compositing::over);

    // UTF-8 text in `font`, `pixelSize` pixels to the em, its baseline starting at `origin`; and the
    // box its glyphs cover when drawn so (CairoText.cpp).
    void drawText(std::string_view text, const CairoFontFace& font, double pixelSize, Point2D origin,
                  DeviceColor color);
    Rect2D textBounds(std::string_view text, const CairoFontFace& font, double pixelSize,
                      Point2D origin) const;

    // A copy of the pixels (bgra8, premultiplied).
    std::shared_ptr<const Image> makeImage() const;
    // Fails once a drawing call has put Cairo in an error state.
    [[nodiscard]] Expected<void> status() const;

  private:
    CairoBitmapContext() = default;
    void release();

    std::vector<std::uint8_t> owned_;
    std::uint8_t* pixels_ = nullptr;
    int width_ = 0, height_ = 0;
    std::size_t bytesPerRow_ = 0;
    _cairo_surface* surface_ = nullptr;
    _cairo* cr_ = nullptr;
};

// `image` resampled to width × height; fails for empty or impossible sizes.
[[nodiscard]] Expected<std::shared_ptr<const Image>> scaledImage(const std::shared_ptr<const Image>& image,
                                                                 int width, int height, ImageFilter filter);

}  // namespace platform
