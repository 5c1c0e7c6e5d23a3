// Text drawn from the interface's font files lands inside the box textBounds gives for it.
#include <gtest/gtest.h>

#include "Platform/Graphics2D/CairoBitmapContext.h"
#include "Platform/Graphics2D/CairoFontFace.h"

namespace platform {
namespace {

// A measured box is compared with the pixels actually painted, so measuring and drawing must agree
// on font, size and baseline.
TEST(CairoText, DrawsGlyphsInsideTheBoundsItMeasures) {
    const char* fonts[] = {"/usr/share/fonts/opentype/inter/Inter-Regular.otf",
                           "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf",
                           "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"};
    for (const char* file : fonts) {
        SCOPED_TRACE(file);
        const auto font = CairoFontFace::load(file);
        ASSERT_TRUE(font) << font.error().message;
        auto context = CairoBitmapContext::create(300, 120);
        ASSERT_TRUE(context);
        const Point2D baseline{20, 40};
        // The first star unwraps the load result, the second the pointer it holds.
        const Rect2D box = context->textBounds("Bay Width", **font, 24, baseline);
        // Cap height of a 24-pixel font: ink from the baseline up about 17 pixels, "y" descends.
        EXPECT_NEAR(box.x, 20, 4);
        EXPECT_GT(box.y + box.height, baseline.y + 14);
        // y runs upwards, so box.y is the lower edge, below the baseline because of the "y".
        EXPECT_LT(box.y, baseline.y - 2);
        EXPECT_GT(box.width, 80);
        context->drawText("Bay Width", **font, 24, baseline, {1, 1, 1, 1});
        ASSERT_TRUE(context->status());
        int inside = 0, outside = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 300; ++x) {
                // Pixels under half opacity are faint antialiasing and do not count as ink.
                if (context->pixelAt(x, y)[3] < 128) continue;
                // Pixel x spans x to x + 1 and counts as inside if it touches the box. With box.x
                // at 20.6, pixel 20 is in and pixel 19 is out.
                const bool in =
                    x + 1 >= box.x && x <= box.x + box.width && y + 1 >= box.y && y <= box.y + box.height;
                ++(in ? inside : outside);
            }
        }
        // Without this a blank picture would pass, having no ink outside either.
        EXPECT_GT(inside, 200);
        EXPECT_EQ(outside, 0);
    }
}

TEST(CairoText, ReportsAFontFileItCannotRead) {
    EXPECT_FALSE(CairoFontFace::load("/nonexistent/font.ttf"));
    EXPECT_FALSE(CairoFontFace::load("/etc/hostname"));
}

}  // namespace
}  // namespace platform
