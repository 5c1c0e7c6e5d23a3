/*
 * Checks the baker that turns a material preset, an edge length and a seed into square RGBA maps
 * for albedo, normal and roughness. The tests cover repeatability, agreement with separately
 * computed values, seamless tiling, degenerate sizes and the wrapping of a map as an image.
 * Comparisons of baked bytes are exact, so a change in the baker's arithmetic or rounding can fail
 * them even if the picture looks the same.
 */
#include <gtest/gtest.h>

#include "ZentrelNextKit/MetalRealismKit/ProceduralWeatheringBaker.h"

using namespace zentrel;

namespace {

constexpr WeatheringMaterialPreset allPresets[] = {
    WeatheringMaterialPreset::brushedTitanium,  WeatheringMaterialPreset::pouredConcrete,
    WeatheringMaterialPreset::warmBrickHearth,  WeatheringMaterialPreset::flutedWalnut,
    WeatheringMaterialPreset::carbonFiberWeave, WeatheringMaterialPreset::artisanPorcelain,
};

// Copies the four bytes of one pixel from a row-by-row map of width n; with n = 8, pixel (3, 0) is
// bytes 12 to 15. There is no bounds check, so x and y must lie in 0 to n − 1.
std::vector<std::uint8_t> pixel(const std::vector<std::uint8_t>& map, std::int64_t n, std::int64_t x,
                                std::int64_t y) {
    const auto i = static_cast<std::size_t>(4 * (y * n + x));
    return {map.begin() + static_cast<std::ptrdiff_t>(i), map.begin() + static_cast<std::ptrdiff_t>(i + 4)};
}

}  // namespace

TEST(ProceduralWeatheringBakerTest, BakesAreAPureFunctionOfTheirInputs) {
    for (WeatheringMaterialPreset preset : allPresets) {
        SCOPED_TRACE(std::string(rawValue(preset)));
        const auto a = ProceduralWeatheringBaker::bake(preset, 32, 4301);
        EXPECT_EQ(a, ProceduralWeatheringBaker::bake(preset, 32, 4301));
        ASSERT_EQ(a.albedoRGBA.size(), 32u * 32u * 4u);
        // The weave takes nothing from the seed, so a neighbouring seed must give identical maps
        // there and different ones for the other presets.
        const bool seedMatters = preset != WeatheringMaterialPreset::carbonFiberWeave;
        EXPECT_EQ(a != ProceduralWeatheringBaker::bake(preset, 32, 4302), seedMatters);
        // The index walks over the alpha bytes, so i − 3 is the red byte and i − 1 the blue byte
        // of the same pixel.
        for (std::size_t i = 3; i < a.albedoRGBA.size(); i += 4) {
            ASSERT_EQ(a.albedoRGBA[i], 255);
            ASSERT_EQ(a.normalRGBA[i], 255);
            ASSERT_EQ(a.roughnessRGBA[i], 255);
            ASSERT_EQ(a.roughnessRGBA[i - 3], a.roughnessRGBA[i - 1]);  // grey
        }
        EXPECT_EQ(weatheringPresetFromRawValue(rawValue(preset)), preset);
    }
    // The lookup is exact: a name that differs only in its capital letter gives no preset.
    EXPECT_EQ(weatheringPresetFromRawValue("PouredConcrete"), std::nullopt);
}

TEST(ProceduralWeatheringBakerTest, MatchesAnIndependentReference) {
    // Computed separately with 32-bit arithmetic from the formulas (numpy float32).
    EXPECT_FLOAT_EQ(ProceduralWeatheringBaker::valueNoise(0.3f, 0.7f, 8, 4301), 0.34546077f);
    EXPECT_FLOAT_EQ(ProceduralWeatheringBaker::valueNoise(0.123f, 0.9f, 32, 4372), 0.7742234f);
    // Coordinates outside 0 to 1 are valid input too, here one negative and one above 1.
    EXPECT_FLOAT_EQ(ProceduralWeatheringBaker::valueNoise(-0.3f, 1.7f, 8, 7), 0.65912414f);
    const auto concrete = ProceduralWeatheringBaker::bake(WeatheringMaterialPreset::pouredConcrete, 8, 4301);
    const struct {
        std::int64_t x;
        std::vector<std::uint8_t> albedo;
        std::uint8_t roughness;
    } row0[] = {{0, {91, 90, 88, 255}, 189}, {1, {138, 136, 132, 255}, 216}, {3, {138, 137, 133, 255}, 224}};
    for (const auto& c : row0) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(pixel(concrete.albedoRGBA, 8, c.x, 0), c.albedo);  // x = 0 is a pit: 32 % darker
        // In row 0 the pixel's offset is just 4 × x, and its first byte stands for the grey value.
        EXPECT_EQ(concrete.roughnessRGBA[static_cast<std::size_t>(4 * c.x)], c.roughness);
    }
}

TEST(ProceduralWeatheringBakerTest, TilesSeamlessly) {
    for (const std::int64_t period : {8, 32}) {
        for (const float t : {0.0f, 0.37f, 0.5f, 0.999f}) {
            SCOPED_TRACE(period);
            // Opposite edges, at 0 and 1, must give exactly the same noise, or a repeated texture
            // would show a seam.
            EXPECT_EQ(ProceduralWeatheringBaker::valueNoise(0, t, period, 9),
                      ProceduralWeatheringBaker::valueNoise(1, t, period, 9));
            EXPECT_EQ(ProceduralWeatheringBaker::valueNoise(t, 0, period, 9),
                      ProceduralWeatheringBaker::valueNoise(t, 1, period, 9));
        }
    }
    // The weave at N = 48 has two-pixel cells. A pixel's normal depends on its two neighbours on
    // each axis, so an edge pixel must equal an interior pixel four columns (rows) in, whose
    // neighbours have the same cells — only if the edges wrap round to the far side.
    const std::int64_t n = 48;
    // The seed of 0 is arbitrary, since the weave ignores it.
    const auto weave = ProceduralWeatheringBaker::bake(WeatheringMaterialPreset::carbonFiberWeave, n, 0);
    for (std::int64_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pixel(weave.normalRGBA, n, 0, i), pixel(weave.normalRGBA, n, 4, i));
        // The far edge is compared with the column four to its left, 47 with 43, the mirror of
        // comparing 0 with 4.
        EXPECT_EQ(pixel(weave.normalRGBA, n, n - 1, i), pixel(weave.normalRGBA, n, n - 5, i));
        EXPECT_EQ(pixel(weave.normalRGBA, n, i, 0), pixel(weave.normalRGBA, n, i, 4));
        EXPECT_EQ(pixel(weave.normalRGBA, n, i, n - 1), pixel(weave.normalRGBA, n, i, n - 5));
    }
    // A completely flat map would pass the comparisons above without proving anything, so the
    // corner must differ from the flat normal.
    EXPECT_NE(pixel(weave.normalRGBA, n, 0, 0), (std::vector<std::uint8_t>{127, 127, 255, 255}));
}

TEST(ProceduralWeatheringBakerTest, BrickStartsWithABedJoint) {
    const auto brick = ProceduralWeatheringBaker::bake(WeatheringMaterialPreset::warmBrickHearth, 64, 77);
    // The whole first row has one exact colour, so neither noise nor brick edges may reach into
    // the joint.
    for (std::int64_t x = 0; x < 64; ++x)
        EXPECT_EQ(pixel(brick.albedoRGBA, 64, x, 0), (std::vector<std::uint8_t>{140, 132, 122, 255}));
}

TEST(ProceduralWeatheringBakerTest, TinyAndEmptyDimensions) {
    for (WeatheringMaterialPreset preset : allPresets) {
        SCOPED_TRACE(std::string(rawValue(preset)));
        const auto one = ProceduralWeatheringBaker::bake(preset, 1, 4301);
        EXPECT_EQ(one.dimension, 1);
        // With wrapping, a single pixel is its own neighbour on both axes, so there is no height
        // difference and the normal is flat.
        EXPECT_EQ(one.normalRGBA, (std::vector<std::uint8_t>{127, 127, 255, 255}));  // neighbours are itself
        // A negative size is treated like zero: the result reports dimension 0 and holds no bytes.
        for (const std::int64_t n : {0, -3}) {
            const auto none = ProceduralWeatheringBaker::bake(preset, n, 4301);
            EXPECT_EQ(none.dimension, 0);
            EXPECT_TRUE(none.albedoRGBA.empty() && none.normalRGBA.empty() && none.roughnessRGBA.empty());
        }
    }
}

TEST(ProceduralWeatheringBakerTest, ImagesWrapTheBytes) {
    const auto set = ProceduralWeatheringBaker::bake(WeatheringMaterialPreset::flutedWalnut, 16, 1);
    const auto image = ProceduralWeatheringBaker::makeCGImage(set.albedoRGBA, 16);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 16);
    // 16 pixels of 4 bytes each, with no padding at the end of a row.
    EXPECT_EQ(image->bytesPerRow(), 64u);
    EXPECT_EQ(image->format, platform::PixelFormat::rgba8);
    EXPECT_EQ(image->alpha, platform::AlphaMode::premultiplied);
    EXPECT_EQ(image->pixels, set.albedoRGBA);
    EXPECT_FALSE(ProceduralWeatheringBaker::makeCGImage({}, 0));
    // The byte count must fit the size exactly: 15 × 15 × 4 is 900, and the 1024 bytes given are
    // refused though they would be enough.
    EXPECT_FALSE(ProceduralWeatheringBaker::makeCGImage(set.albedoRGBA, 15));
}
