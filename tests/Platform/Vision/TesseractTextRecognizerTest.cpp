// The Tesseract recogniser on text drawn with Cairo: levels, box orientation, byte orders, the
// minimum text height, failures as values and one engine per thread.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Graphics2D/CairoBitmapContext.h"
#include "Platform/Graphics2D/CairoFontFace.h"
#include "Platform/Vision/TesseractTextRecognizer.h"

namespace platform {
namespace {

constexpr int kWidth = 640, kHeight = 400;

// Where the page's two lines are, in pixels from the bottom-left: across their ink, and up and down
// Inter's line at their size (its ascent and descent, as Cairo reports them), although neither has a
// descending letter.
std::vector<Rect2D> lineBoxes;

// Dark text on a light page: "Wall Charger" large near the top left, "Level Two" small at the
// bottom right.
std::shared_ptr<const Image> page() {
    auto context = CairoBitmapContext::create(kWidth, kHeight);
    EXPECT_TRUE(context);
    context->fill({0, 0, kWidth, kHeight}, {0.95, 0.95, 0.92, 1});
    const auto font = CairoFontFace::load("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
    EXPECT_TRUE(font);
    const auto lineBox = [&](std::string_view text, double size, Point2D baseline) {
        constexpr double kAscent = 0.969, kDescent = 0.242;  // per pixel of font size
        const Rect2D ink = context->textBounds(text, **font, size, baseline);
        return Rect2D{ink.x, baseline.y - kDescent * size, ink.width, (kAscent + kDescent) * size};
    };
    lineBoxes = {lineBox("Wall Charger", 36, {40, 320}), lineBox("Level Two", 18, {420, 60})};
    context->drawText("Wall Charger", **font, 36, {40, 320}, {0.1, 0.1, 0.12, 1});
    context->drawText("Level Two", **font, 18, {420, 60}, {0.1, 0.1, 0.12, 1});
    return context->makeImage();
}

TextImageView viewOf(const Image& image) {
    return {image.pixels.data(), image.width, image.height, image.bytesPerRow(),
            image.format == PixelFormat::bgra8 ? TextImageByteOrder::bgra : TextImageByteOrder::rgba};
}

std::vector<std::string> texts(const std::vector<RecognizedTextObservation>& found) {
    std::vector<std::string> out;
    for (const auto& o : found) out.push_back(o.topCandidate.value_or("<none>"));
    return out;
}

TEST(TesseractTextRecognizer, ReadsLinesWithBoxesFromTheBottomLeftAtBothLevels) {
    const auto image = page();
    for (const TextRecognitionLevel level : {TextRecognitionLevel::fast, TextRecognitionLevel::accurate}) {
        SCOPED_TRACE(level == TextRecognitionLevel::fast ? "fast" : "accurate");
        TextRecognitionRequest request;
        request.level = level;
        const auto found = TesseractTextRecognizer::perform(viewOf(*image), request);
        ASSERT_TRUE(found) << found.error().message;
        ASSERT_EQ(texts(*found), (std::vector<std::string>{"Wall Charger", "Level Two"}));
        for (std::size_t i = 0; i < 2; ++i) {
            const NormalizedRect& box = (*found)[i].boundingBox;
            const Rect2D& want = lineBoxes[i];
            // Across within two pixels of the ink; up and down within three of the line, whose
            // extent the recogniser takes from the ink above the baseline.
            EXPECT_NEAR(box.minX() * kWidth, want.x, 2);
            EXPECT_NEAR(box.maxX() * kWidth, want.x + want.width, 2);
            EXPECT_NEAR(box.minY() * kHeight, want.y, 3);
            EXPECT_NEAR(box.maxY() * kHeight, want.y + want.height, 3);
        }
        EXPECT_GT((*found)[0].confidence, 0.8f);
        EXPECT_LE((*found)[0].confidence, 1.0f);
    }
}

TEST(TesseractTextRecognizer, ReadsEitherByteOrderAlike) {
    const auto bgra = page();
    Image rgba = *bgra;
    rgba.format = PixelFormat::rgba8;
    for (std::size_t i = 0; i < rgba.pixels.size(); i += 4) std::swap(rgba.pixels[i], rgba.pixels[i + 2]);
    const TextRecognitionRequest request{TextRecognitionLevel::fast, false, 0};
    const auto a = TesseractTextRecognizer::perform(viewOf(*bgra), request);
    const auto b = TesseractTextRecognizer::perform(viewOf(rgba), request);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
}

TEST(TesseractTextRecognizer, DropsLinesBelowTheMinimumHeight) {
    // "Level Two" at 18 pixels is a line about 22 pixels high: 5.4 % of 400, "Wall Charger" about 11 %.
    const auto image = page();
    TextRecognitionRequest request{TextRecognitionLevel::fast, false, 0.08};
    auto found = TesseractTextRecognizer::perform(viewOf(*image), request);
    ASSERT_TRUE(found);
    EXPECT_EQ(texts(*found), std::vector<std::string>{"Wall Charger"});
    request.minimumTextHeight = 0.015;
    found = TesseractTextRecognizer::perform(viewOf(*image), request);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 2u);
}

TEST(TesseractTextRecognizer, FindsNothingOnAnEmptyPageAndFailsOnBadImages) {
    auto blank = CairoBitmapContext::create(200, 100);
    ASSERT_TRUE(blank);
    blank->fill({0, 0, 200, 100}, {0.2, 0.3, 0.4, 1});
    const auto empty = blank->makeImage();
    const auto none = TesseractTextRecognizer::perform(viewOf(*empty), {});
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_TRUE(none->empty());

    const std::uint8_t pixel[4] = {0, 0, 0, 255};
    const TextImageView bad[] = {
        {nullptr, 10, 10, 40, TextImageByteOrder::rgba},
        {pixel, 0, 1, 4, TextImageByteOrder::rgba},
        {pixel, 1, -1, 4, TextImageByteOrder::rgba},
        {pixel, 2, 1, 4, TextImageByteOrder::rgba},  // rows shorter than the width
        {pixel, 40000, 1, 160000, TextImageByteOrder::rgba},
    };
    for (const TextImageView& view : bad) {
        SCOPED_TRACE(std::to_string(view.width) + " x " + std::to_string(view.height));
        const auto result = TesseractTextRecognizer::perform(view, {});
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().message.empty());
    }
}

TEST(TesseractTextRecognizer, RecognisesOnSeveralThreadsAtOnce) {
    const auto image = page();
    const TextRecognitionRequest request{TextRecognitionLevel::fast, false, 0};
    const auto expected = TesseractTextRecognizer::perform(viewOf(*image), request);
    ASSERT_TRUE(expected);
    std::vector<std::future<Expected<std::vector<RecognizedTextObservation>>>> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(std::async(std::launch::async, [&] {
            // Twice per thread: the second call reuses the thread's engine.
            auto first = TesseractTextRecognizer::perform(viewOf(*image), request);
            if (!first) return first;
            return TesseractTextRecognizer::perform(viewOf(*image), request);
        }));
    for (auto& run : runs) {
        const auto found = run.get();
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, *expected);
    }
}

}  // namespace
}  // namespace platform
