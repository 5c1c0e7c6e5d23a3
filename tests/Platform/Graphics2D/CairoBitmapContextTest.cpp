#include "Platform/Graphics2D/CairoBitmapContext.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

using Bgra = std::array<int, 4>;

Bgra at(const CairoBitmapContext& c, int x, int y) {
    const auto p = c.pixelAt(x, y);
    return {p[0], p[1], p[2], p[3]};
}

void expectNear(Bgra actual, Bgra expected, int tolerance = 1) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
}

CairoBitmapContext blank(int w, int h) {
    auto c = CairoBitmapContext::create(w, h);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

TEST(CairoBitmapContext, OriginIsBottomLeftAndPixelsArePremultipliedBgraInMemory) {
    std::vector<std::uint8_t> memory(8 * 4 * 4, 0);
    auto c = CairoBitmapContext::over(memory.data(), 8, 4, 8 * 4);
    ASSERT_TRUE(c.has_value());
    c->fill({0, 0, 2, 1}, {1.0, 0.5, 0.0, 0.5});
    // (0, 0) is the first pixel of the last row in memory.
    const std::uint8_t* lastRow = memory.data() + 3 * 8 * 4;
    EXPECT_NEAR(lastRow[0], 0, 1);    // B
    EXPECT_NEAR(lastRow[1], 64, 1);   // G = 0.5 × 0.5
    EXPECT_NEAR(lastRow[2], 128, 1);  // R = 1 × 0.5
    EXPECT_NEAR(lastRow[3], 128, 1);  // A
    EXPECT_EQ(memory[0 + 3], 0) << "the top row stays untouched";
    expectNear(at(*c, 1, 0), {0, 64, 128, 128});
    expectNear(at(*c, 2, 0), {0, 0, 0, 0});
    expectNear(at(*c, 0, 1), {0, 0, 0, 0});
}

TEST(CairoBitmapContext, DrawsOverCallerMemoryWithPaddedRowsLeavingThePaddingAlone) {
    constexpr int w = 5, h = 3;
    constexpr std::size_t stride = 32;  // 20 bytes of pixels, 12 of padding
    std::vector<std::uint8_t> memory(stride * h, 0xAB);
    auto c = CairoBitmapContext::over(memory.data(), w, h, stride);
    ASSERT_TRUE(c.has_value());
    c->fill({0, 0, w, h}, {0, 0, 1, 1}, Compositing::copy);
    for (int y = 0; y < h; ++y) {
        for (std::size_t i = w * 4; i < stride; ++i) ASSERT_EQ(memory[y * stride + i], 0xAB);
        for (int x = 0; x < w; ++x) expectNear(at(*c, x, y), {255, 0, 0, 255}, 0);
    }
}

TEST(CairoBitmapContext, RejectsSizesAndStridesItCannotDrawInto) {
    std::vector<std::uint8_t> memory(1024);
    struct Case {
        const char* name;
        int width, height;
        std::size_t stride;
    };
    for (const Case& k : {Case{"zero width", 0, 4, 16}, Case{"negative height", 4, -1, 16},
                          Case{"stride below width", 4, 4, 12}, Case{"stride not whole pixels", 4, 4, 18}}) {
        SCOPED_TRACE(k.name);
        auto c = CairoBitmapContext::over(memory.data(), k.width, k.height, k.stride);
        ASSERT_FALSE(c.has_value());
        EXPECT_FALSE(c.error().message.empty());
    }
    EXPECT_FALSE(CairoBitmapContext::over(nullptr, 4, 4, 16).has_value());
    EXPECT_FALSE(CairoBitmapContext::create(0, 10).has_value());
    EXPECT_FALSE(CairoBitmapContext::create(10, 1 << 20).has_value());
}

TEST(CairoBitmapContext, RoundedRectIsAPillWithRoundEndsAndAnOutline) {
    auto c = blank(420, 260);
    Path2D pill;
    pill.addRoundedRect({72, 158, 340, 64}, 32, 32);
    c.fill(pill, {0, 1, 0, 1});
    expectNear(at(c, 242, 190), {0, 255, 0, 255});  // centre
    expectNear(at(c, 73, 159), {0, 0, 0, 0});       // inside the box, outside the round corner
    expectNear(at(c, 410, 220), {0, 0, 0, 0});
    expectNear(at(c, 74, 190), {0, 255, 0, 255});   // the rounded end reaches the box's side at mid height
    expectNear(at(c, 242, 158), {0, 255, 0, 255});  // the flat bottom edge

    auto outline = blank(420, 260);
    outline.stroke(pill, {1, 0, 0, 1}, 4);
    expectNear(at(outline, 242, 158), {0, 0, 255, 255});  // on the bottom edge
    expectNear(at(outline, 242, 190), {0, 0, 0, 0});      // hollow inside
    expectNear(at(outline, 242, 150), {0, 0, 0, 0});

    // Radii larger than half the side are clamped; zero radii give a plain rectangle.
    Path2D clamped, square, plain;
    clamped.addRoundedRect({0, 0, 10, 4}, 50, 50);
    square.addRoundedRect({0, 0, 10, 4}, 5, 2);
    EXPECT_EQ(clamped, square);
    square = {};
    square.addRoundedRect({1, 2, 3, 4}, 0, 7);
    plain.addRect({1, 2, 3, 4});
    EXPECT_EQ(square, plain);
}

TEST(CairoBitmapContext, StrokesAndEvenOddFills) {
    auto c = blank(40, 40);
    Path2D lines;
    for (int k = 0; k < 3; ++k) {
        lines.moveTo({5, 10.0 + 10 * k});
        lines.lineTo({35, 10.0 + 10 * k});
    }
    c.stroke(lines, {1, 1, 1, 0.5}, 2);
    for (int k = 0; k < 3; ++k) {
        // A 2-pixel line on a whole coordinate covers the rows either side of it exactly.
        expectNear(at(c, 20, 9 + 10 * k), {128, 128, 128, 128});
        expectNear(at(c, 20, 10 + 10 * k), {128, 128, 128, 128});
        expectNear(at(c, 20, 11 + 10 * k), {0, 0, 0, 0});
    }
    expectNear(at(c, 4, 10), {0, 0, 0, 0});  // butt caps: nothing beyond the ends

    auto ring = blank(40, 40);
    Path2D nested;
    nested.addRect({0, 0, 40, 40});
    nested.addRect({10, 10, 20, 20});
    ring.fill(nested, {1, 0, 0, 1}, FillRule::evenOdd);
    expectNear(at(ring, 5, 5), {0, 0, 255, 255});
    expectNear(at(ring, 20, 20), {0, 0, 0, 0});
    ring.fill(nested, {1, 0, 0, 1}, FillRule::nonZero);  // same direction: the hole fills
    expectNear(at(ring, 20, 20), {0, 0, 255, 255});
}

TEST(CairoBitmapContext, RadialGradientPaintsOnlyBetweenItsCircles) {
    auto c = blank(200, 100);
    const RadialGradient glow{{100, 50}, 10, {100, 50}, 50, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0}}}};
    c.draw(glow);
    expectNear(at(c, 100, 50), {0, 0, 0, 0});  // inside the start circle
    expectNear(at(c, 155, 95), {0, 0, 0, 0});  // beyond the end circle
    expectNear(at(c, 151, 50), {0, 0, 0, 0});
    // 44.5 from the centre, y-up: 86 % of the way out, so 14 % opacity.
    EXPECT_NEAR(at(c, 100, 5)[3], 36, 3);
    // Halfway between the radii colour and opacity are interpolated, then premultiplied:
    // (0.5, 0, 0.5) at alpha 0.5 → R = B = 0.25.
    const Bgra mid = at(c, 130, 50);
    EXPECT_NEAR(mid[3], 128, 4);
    EXPECT_NEAR(mid[2], 64, 4);
    EXPECT_NEAR(mid[0], 64, 4);
    // Just outside the start circle it is nearly the start colour.
    const Bgra edge = at(c, 111, 50);
    EXPECT_GT(edge[3], 240);
    EXPECT_GT(edge[2], 235);
}

std::shared_ptr<const Image> quadrants(PixelFormat format, AlphaMode alpha) {
    // 2 × 2, rows top first: red, green / blue, white, as R, G, B, A.
    const std::array<std::array<std::uint8_t, 4>, 4> rgba{
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};
    std::vector<std::uint8_t> bytes;
    for (const auto& p : rgba) {
        if (format == PixelFormat::rgba8)
            bytes.insert(bytes.end(), {p[0], p[1], p[2], p[3]});
        else
            bytes.insert(bytes.end(), {p[2], p[1], p[0], p[3]});
    }
    return Image::make(2, 2, format, alpha, std::move(bytes));
}

TEST(CairoBitmapContext, DrawsAnImageUprightIntoARectangleInEitherLayout) {
    for (const auto format : {PixelFormat::rgba8, PixelFormat::bgra8}) {
        SCOPED_TRACE(format == PixelFormat::rgba8 ? "rgba8" : "bgra8");
        auto c = blank(40, 40);
        c.drawImage(quadrants(format, AlphaMode::straight), {10, 10, 20, 20}, ImageFilter::none);
        expectNear(at(c, 12, 28), {0, 0, 255, 255});      // top left: red
        expectNear(at(c, 28, 28), {0, 255, 0, 255});      // top right: green
        expectNear(at(c, 12, 12), {255, 0, 0, 255});      // bottom left: blue
        expectNear(at(c, 28, 12), {255, 255, 255, 255});  // bottom right: white
        expectNear(at(c, 9, 20), {0, 0, 0, 0});           // not tiled outside the rectangle
        expectNear(at(c, 31, 20), {0, 0, 0, 0});
        // Bilinear sampling keeps the rectangle's edges solid (the border is padded, not faded).
        auto smooth = blank(40, 40);
        smooth.drawImage(quadrants(format, AlphaMode::straight), {10, 10, 20, 20}, ImageFilter::low);
        expectNear(at(smooth, 10, 29), {0, 0, 255, 255});
        expectNear(at(smooth, 29, 10), {255, 255, 255, 255});
    }
}

TEST(CairoBitmapContext, StraightAlphaImagesArePremultipliedWhenDrawn) {
    auto image = Image::make(1, 1, PixelFormat::rgba8, AlphaMode::straight, {255, 0, 0, 128});
    auto c = blank(4, 4);
    c.drawImage(image, {0, 0, 4, 4}, ImageFilter::none);
    expectNear(at(c, 2, 2), {0, 0, 128, 128});
}

TEST(CairoBitmapContext, ImagePartlyOutsideTheFrameIsCroppedNotShifted) {
    // The left half of a 2-wide image hangs off the frame: only its right column shows.
    auto c = blank(10, 10);
    c.drawImage(quadrants(PixelFormat::rgba8, AlphaMode::straight), {-10, 0, 20, 10}, ImageFilter::none);
    expectNear(at(c, 5, 8), {0, 255, 0, 255});
    expectNear(at(c, 5, 2), {255, 255, 255, 255});
}

TEST(CairoBitmapContext, BitmapsCopyExactlyAtWholePixelOrigins) {
    auto source = blank(30, 20);
    source.draw(RadialGradient{{15, 10}, 2, {15, 10}, 14, {{0, {0.2, 0.9, 0.7, 0.6}}, {1, {0, 0, 0.1, 0}}}});
    source.fill({0, 0, 3, 3}, {1, 1, 0, 1});
    auto target = blank(50, 40);
    target.fill({0, 0, 50, 40}, {0, 0, 1, 1});
    target.drawBitmap(source, {7, 5}, Compositing::copy);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(at(target, x + 7, y + 5), at(source, x, y)) << x << "," << y;
    expectNear(at(target, 6, 5), {255, 0, 0, 255}, 0);
    expectNear(at(target, 7, 25), {255, 0, 0, 255}, 0);
}

TEST(CairoBitmapContext, ABandOfALargerPictureDrawsWithThePicturesCoordinates) {
    // The whole 40 × 40 picture, and its rows 10 to 19 from the bottom as a band of their own.
    const auto draw = [](CairoBitmapContext& c) {
        Path2D pill;
        pill.addRoundedRect({4, 6, 30, 12}, 6, 6);
        c.fill(pill, {0.2, 0.6, 1, 0.8});
        c.stroke(pill, {1, 0.5, 0, 1}, 2.5);
        c.draw(RadialGradient{{20, 15}, 2, {20, 15}, 18, {{0, {1, 1, 1, 0.5}}, {1, {0, 0, 0, 0}}}});
        c.drawImage(quadrants(PixelFormat::rgba8, AlphaMode::straight), {22.5, 11.25, 9, 7},
                    ImageFilter::low);
    };
    auto whole = blank(40, 40);
    draw(whole);
    auto band = blank(40, 10);
    band.translate(0, -10);
    draw(band);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(at(band, x, y), at(whole, x, y + 10)) << x << "," << y;
    // Bitmaps follow the translation too.
    auto target = blank(40, 10);
    target.translate(0, -10);
    target.drawBitmap(whole, {0, 0}, Compositing::copy);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(at(target, x, y), at(whole, x, y + 10)) << x << "," << y;
}

TEST(CairoBitmapContext, ScaledImageAveragesWhenShrinkingAndKeepsSizes) {
    std::vector<std::uint8_t> checker;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t v = (x + y) % 2 ? 255 : 0;
            checker.insert(checker.end(), {v, v, v, 255});
        }
    const auto image = Image::make(8, 8, PixelFormat::rgba8, AlphaMode::straight, std::move(checker));
    const auto small = scaledImage(image, 2, 2, ImageFilter::medium);
    ASSERT_TRUE(small.has_value());
    ASSERT_EQ((*small)->width, 2);
    ASSERT_EQ((*small)->height, 2);
    EXPECT_EQ((*small)->format, PixelFormat::bgra8);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*small)->pixels[i * 4], 128, 8);
    EXPECT_FALSE(scaledImage(image, 0, 2, ImageFilter::low).has_value());
    EXPECT_FALSE(scaledImage(nullptr, 2, 2, ImageFilter::low).has_value());
}

TEST(CairoBitmapContext, MakeImageCopiesTheCurrentPixels) {
    auto c = blank(3, 2);
    c.fill({0, 0, 1, 1}, {1, 0, 0, 1});
    const auto image = c.makeImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->alpha, AlphaMode::premultiplied);
    // Bottom-left pixel is the first of the second row in memory.
    EXPECT_EQ(image->pixels[3 * 4 + 2], 255);
    EXPECT_EQ(image->pixels[2], 0);
    c.clear();
    EXPECT_EQ(image->pixels[3 * 4 + 2], 255) << "the image is a copy";
    expectNear(at(c, 0, 0), {0, 0, 0, 0}, 0);
    EXPECT_TRUE(c.status().has_value());
}

}  // namespace
}  // namespace platform
