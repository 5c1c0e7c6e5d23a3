// The photorealism audit: sample sizes, the edge cases of its gates, and its metrics against an
// independent numpy computation over the same sampled bytes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>

#include "Platform/Json/JsonValue.h"
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/PhotorealismSample.h"
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelRealismAndOCRGate.h"

namespace zentrel {
namespace {

namespace Gate = ZentrelRealismAndOCRGate;
using Rgba = std::array<std::uint8_t, 4>;

// Builds tightly packed rows of four bytes a pixel and leaves the format at its default, which
// these tests read as R, G, B, A. A width or height of 0 leaves the pixels empty.
platform::Image solid(int width, int height, Rgba color) {
    platform::Image image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i)
        image.pixels.insert(image.pixels.end(), color.begin(), color.end());
    return image;
}

// Overwrites a rectangle in place without clipping, so it must lie inside the image. Row 0 is the
// first row stored: in a 150-wide image, pixel (120, 80) starts at byte (80 × 150 + 120) × 4 =
// 48480.
void paint(platform::Image& image, int x0, int y0, int w, int h, Rgba color) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            std::copy(color.begin(), color.end(), image.pixels.begin() + (y * image.width + x) * 4);
}

TEST(ZentrelPhotorealismAudit, SamplesAtMostAThirdOfTheWidthAndNeverUnder32) {
    struct Case {
        std::int64_t width, height;
        int sampleWidth, sampleHeight;
    };
    // The width is a third of the original, held between 32 and 320, and the height follows from
    // that held width, cut to a whole number and raised to at least 32. For 95 × 400, a third is
    // under 32, so the width is 32 and the height 400 × 32 / 95 = 134.7, giving 134. For 600 × 30
    // the height would be 10, so it becomes 32.
    const Case cases[] = {
        {1080, 1920, 320, 568},  // 1920 / 1080 × 320 = 568.9
        {60, 60, 32, 32},       {600, 30, 200, 32},     {960, 680, 320, 226}, {95, 400, 32, 134},
        {96, 96, 32, 32},       {4000, 3000, 320, 240}, {0, 0, 32, 32},       {1, 1, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const PhotorealismSample size = photorealismSampleSize(c.width, c.height);
        EXPECT_EQ(size.width, c.sampleWidth);
        EXPECT_EQ(size.height, c.sampleHeight);
    }
    // Here 1080 / 320 = 3.375, so samples straddle source pixels. A single colour must still come
    // through unchanged, which holds only if the filter's weights add up to one.
    const PhotorealismSample sample = samplePhotorealism(solid(1080, 1920, {10, 20, 30, 255}));
    EXPECT_EQ(sample.width, 320);
    EXPECT_EQ(sample.height, 568);
    ASSERT_EQ(sample.rgba.size(), 320u * 568u * 4u);
    EXPECT_EQ((Rgba{sample.rgba[0], sample.rgba[1], sample.rgba[2], sample.rgba[3]}), (Rgba{10, 20, 30, 255}))
        << "bytes R, G, B, A";
}

TEST(ZentrelPhotorealismAudit, MeetsTheGatesEdgeCases) {
    const PhotorealismAuditMetrics white =
        Gate::auditPhotorealism(solid(600, 400, {255, 255, 255, 255}), 99.9);
    // The report carries the size of the audited frame, not that of the 200 × 133 sample the
    // metrics come from.
    EXPECT_EQ(white.width, 600);
    EXPECT_EQ(white.height, 400);
    EXPECT_EQ(white.blowoutPercent, 100);
    EXPECT_EQ(white.dynamicRange, 0);
    EXPECT_EQ(white.sobelSharpness, 0);
    EXPECT_NEAR(white.meanLuminance, 1.0, 1e-12);
    EXPECT_FALSE(white.passedBlowoutGate);
    EXPECT_FALSE(white.passedDynamicRangeGate);
    EXPECT_TRUE(white.passedMagentaGate);
    // The blow-out limit is inclusive: 100 percent measured against a limit of 100 passes.
    EXPECT_TRUE(Gate::auditPhotorealism(solid(600, 400, {255, 255, 255, 255}), 100).passedBlowoutGate);

    // One 3 × 3 block on the 3 × 3 grid the 960-wide frame is sampled on is one magenta sample.
    platform::Image frame = solid(960, 1704, {40, 60, 80, 255});
    // Both corners are multiples of 3, so the block fills sample (100, 200) alone. Shifted by a
    // pixel it would blend with the background and no sample would be pure magenta.
    paint(frame, 300, 600, 3, 3, {255, 0, 255, 255});
    const PhotorealismAuditMetrics magenta = Gate::auditPhotorealism(frame, 1);
    EXPECT_NEAR(magenta.magentaErrorPercent, 100.0 / (320 * 568), 1e-12);  // 0.00055 %
    EXPECT_TRUE(magenta.passedMagentaGate);
    // Six full rows make two sample rows of 320. The block painted earlier is still in the frame,
    // so the two checks place the gate's limit between one sample and about 640.
    paint(frame, 0, 0, 960, 6, {255, 0, 255, 255});  // 640 samples: 0.35 %
    EXPECT_FALSE(Gate::auditPhotorealism(frame, 1).passedMagentaGate);

    // A limit equal to the measured blow-out passes; a hair below fails.
    platform::Image half = solid(300, 300, {20, 20, 20, 255});
    // 300 × 300 is sampled at 100 × 100, so 117 white rows become exactly 39 of 100 sample rows,
    // with no blended row between white and grey.
    paint(half, 0, 0, 300, 117, {255, 255, 255, 255});
    const double measured = Gate::auditPhotorealism(half, 100).blowoutPercent;
    ASSERT_GT(measured, 30);
    EXPECT_TRUE(Gate::auditPhotorealism(half, measured).passedBlowoutGate);
    // nextafter gives the largest double below the measured value, so this fails if the gate
    // compares with any tolerance.
    EXPECT_FALSE(Gate::auditPhotorealism(half, std::nextafter(measured, 0.0)).passedBlowoutGate);
    const PhotorealismAuditMetrics contrast = Gate::auditPhotorealism(half, measured);
    EXPECT_TRUE(contrast.passedDynamicRangeGate);
    EXPECT_GT(contrast.sobelSharpness, 0);

    // A black frame has no blow-out, so it passes even a limit of 0, yet it is as flat as the
    // white one and fails on range.
    const PhotorealismAuditMetrics black = Gate::auditPhotorealism(solid(100, 100, {0, 0, 0, 255}), 0);
    EXPECT_EQ(black.crushedBlackPercent, 100);
    EXPECT_TRUE(black.passedBlowoutGate);
    EXPECT_FALSE(black.passedDynamicRangeGate);
}

TEST(ZentrelPhotorealismAudit, SamplesWithoutChangingAnImageOfTheSampleSize) {
    // 32 × 48 is below 96 wide, so it is sampled at its own size: the bytes come through as they are.
    platform::Image image = solid(32, 48, {0, 0, 0, 255});
    // A fixed seed keeps the bytes the same on each run, and varied bytes expose a swapped channel
    // or a shifted row that a flat colour would hide.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(random());
    const PhotorealismSample sample = samplePhotorealism(image);
    ASSERT_EQ(sample.width, 32);
    ASSERT_EQ(sample.height, 48);
    EXPECT_EQ(sample.rgba, image.pixels);

    // The same picture stored B, G, R, A samples to the same R, G, B, A bytes.
    platform::Image bgra = image;
    bgra.format = platform::PixelFormat::bgra8;
    // Only the first and third byte of each pixel trade places; green and alpha sit at the same
    // offsets in both orders.
    for (std::size_t i = 0; i < bgra.pixels.size(); i += 4) std::swap(bgra.pixels[i], bgra.pixels[i + 2]);
    EXPECT_EQ(samplePhotorealism(bgra).rgba, image.pixels);
}

TEST(ZentrelPhotorealismAudit, ShrinksByWholeBlocksToTheirRoundedMeanInEitherByteOrder) {
    // 960 × 600 samples at 320 × 200: every sample is the mean of a 3 × 3 block, rounded to nearest.
    std::mt19937 random(3);
    platform::Image image = solid(960, 600, {0, 0, 0, 255});
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        if (i % 4 != 3) image.pixels[i] = static_cast<std::uint8_t>(random());
    const PhotorealismSample sample = samplePhotorealism(image);
    ASSERT_EQ(sample.width, 320);
    ASSERT_EQ(sample.height, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx)
                        sum += image.pixels[((y * 3 + dy) * 960 + x * 3 + dx) * 4 + c];
                // Adding 4 before dividing by 9 rounds to nearest, and with an odd divisor there
                // are no ties: a sum of 13 gives 17 / 9 = 1, a sum of 14 gives 18 / 9 = 2. The
                // assertion stops at the first mismatch instead of reporting thousands.
                ASSERT_EQ(sample.rgba[(y * 320 + x) * 4 + c], (sum + 4) / 9)
                    << x << ", " << y << " channel " << c;
            }
        }
    }

    // The same pictures stored B, G, R, A sample to the same bytes, also where the frame ends in
    // partial blocks (1000 × 733 at 320 × 234).
    for (const auto& [width, height] : {std::pair{960, 600}, std::pair{1000, 733}}) {
        SCOPED_TRACE(std::to_string(width) + " × " + std::to_string(height));
        platform::Image rgba = solid(width, height, {0, 0, 0, 255});
        for (std::size_t i = 0; i < rgba.pixels.size(); ++i)
            if (i % 4 != 3) rgba.pixels[i] = static_cast<std::uint8_t>(random());
        platform::Image bgra = rgba;
        bgra.format = platform::PixelFormat::bgra8;
        // Every alpha is 255, where premultiplied and straight colours have the same bytes, so the
        // different alpha mode must not alter the sample.
        bgra.alpha = platform::AlphaMode::premultiplied;
        for (std::size_t i = 0; i < bgra.pixels.size(); i += 4) std::swap(bgra.pixels[i], bgra.pixels[i + 2]);
        EXPECT_EQ(samplePhotorealism(bgra), samplePhotorealism(rgba));
    }
}

TEST(ZentrelPhotorealismAudit, DownsamplingKeepsTheAverageColour) {
    // Shrinking with a proper filter averages: one-pixel stripes become greys around their mean,
    // where point sampling would pick black or white.
    platform::Image stripes = solid(960, 600, {0, 0, 0, 255});
    // Bright columns are the even ones, so a block three wide holds one or two of them, with means
    // of about 67 and 133. These alternate across the row and average 100, which is what the
    // bounds below rely on.
    for (int x = 0; x < 960; x += 2) paint(stripes, x, 0, 1, 600, {200, 200, 200, 255});
    const PhotorealismSample sample = samplePhotorealism(stripes);
    double sum = 0;
    for (std::size_t i = 0; i < sample.rgba.size(); i += 4) {
        ASSERT_GT(sample.rgba[i], 40) << "sample " << i / 4;
        ASSERT_LT(sample.rgba[i], 160) << "sample " << i / 4;
        sum += sample.rgba[i];
    }
    EXPECT_NEAR(sum / static_cast<double>(sample.rgba.size() / 4), 100, 3);
}

// The process id in the name keeps test processes that run side by side from writing to the same
// file.
std::filesystem::path scratchFile(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("photorealism-" + std::to_string(::getpid()) + "-" + name);
}

TEST(ZentrelPhotorealismAudit, MatchesAnIndependentComputationOfEveryMetric) {
    // A frame with a gradient, noise, blown and crushed patches and some magenta, downsampled
    // 150 × 100 → 50 × 33 so the filter mixes neighbours.
    platform::Image image = solid(150, 100, {0, 0, 0, 255});
    std::mt19937 random(2024);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 150; ++x) {
            const auto noise = static_cast<int>(random() % 40);
            // The sum peaks at 149 + 49 + 39 = 237, so pure white pixels come only from the patch
            // painted after the loop.
            const auto v = static_cast<std::uint8_t>(std::min(255, x + y / 2 + noise));
            paint(image, x, y, 1, 1,
                  {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2), 255});
        }
    }
    paint(image, 0, 0, 30, 20, {255, 255, 255, 255});
    paint(image, 120, 80, 30, 20, {0, 0, 0, 255});
    paint(image, 60, 40, 12, 9, {255, 0, 255, 255});

    // The white patch covers 600 of 15000 pixels, or 4 percent, which lies between the two limits,
    // so the blow-out gate is compared on both sides.
    for (const double limit : {0.5, 25.0}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const PhotorealismSample sample = samplePhotorealism(image);
        const auto raw = scratchFile("sample.rgba");
        {
            // The inner scope closes the stream, and so flushes it, before the script opens the
            // file.
            std::ofstream out(raw, std::ios::binary);
            out.write(reinterpret_cast<const char*>(sample.rgba.data()),
                      static_cast<std::streamsize>(sample.rgba.size()));
        }
        // The script receives the sampled bytes, the sample size, the original size and the limit.
        // It therefore checks the metrics and gates but not the downsampling, which the tests
        // above cover.
        const std::string command = "/usr/bin/python3 " VANTOR_TEST_SOURCE_DIR "/photorealism_metrics.py " +
                                    raw.string() + " " + std::to_string(sample.width) + " " +
                                    std::to_string(sample.height) + " 150 100 " + std::to_string(limit);
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string text;
        std::array<char, 4096> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe)) text += buffer.data();
        // pclose waits for the script to end, so its exit status is known before the output is
        // parsed and the file is no longer in use when it is removed.
        ASSERT_EQ(::pclose(pipe), 0) << command;
        std::filesystem::remove(raw);

        const auto expected = platform::parseJson(text);
        ASSERT_TRUE(expected) << text;
        const PhotorealismAuditMetrics m = Gate::auditPhotorealism(image, limit);
        const auto actual = toJson(m);
        // The loop follows the script's keys, so a metric added to toJson is compared only once
        // the script prints it as well.
        for (const auto& [key, value] : *expected->asObject()) {
            SCOPED_TRACE(key);
            const platform::JsonValue* mine = actual.find(key);
            ASSERT_NE(mine, nullptr);
            if (value.asBool()) {
                EXPECT_EQ(mine->asBool(), value.asBool());
            } else {
                EXPECT_NEAR(*mine->asDouble(), *value.asDouble(), 1e-9);
            }
        }
        // Without these, a frame on which both sides report zero would agree without testing
        // anything.
        EXPECT_GT(m.blowoutPercent, 0);
        EXPECT_GT(m.crushedBlackPercent, 0);
        EXPECT_GT(m.magentaErrorPercent, 0);
    }
}

}  // namespace
}  // namespace zentrel
