#pragma once
// Bakes square, seamlessly tiling PBR maps (base colour, tangent-space normal, roughness) for six
// material looks on the CPU, from periodic value noise. A pure function of (preset, N, seed).

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Platform/Scene/Image.h"

namespace zentrel {

// Stored and exchanged by case name.
enum class WeatheringMaterialPreset {
    brushedTitanium,
    pouredConcrete,
    warmBrickHearth,
    flutedWalnut,
    carbonFiberWeave,
    artisanPorcelain,
};

std::string_view rawValue(WeatheringMaterialPreset preset);
[[nodiscard]] std::optional<WeatheringMaterialPreset> weatheringPresetFromRawValue(std::string_view raw);

// Row-major, 4 bytes per pixel, row 0 first (the top of the image); pixel (x, y) at 4 (y N + x).
struct BakedPBRTextureSet {
    std::int64_t dimension = 0;
    std::vector<std::uint8_t> albedoRGBA;
    std::vector<std::uint8_t> normalRGBA;     // (n × 0.5 + 0.5) × 255
    std::vector<std::uint8_t> roughnessRGBA;  // grey
    friend bool operator==(const BakedPBRTextureSet&, const BakedPBRTextureSet&) = default;
};

struct ProceduralWeatheringBaker {
    // N ≥ 0; N = 0 gives three empty maps. A negative N, or one whose maps would not fit in
    // memory (N × N × 4 beyond 2^40 bytes), is the caller's error and also gives empty maps.
    static BakedPBRTextureSet bake(WeatheringMaterialPreset preset, std::int64_t dimension,
                                   std::uint32_t seed);

    // Periodic value noise in [0, 1]: `period` lattice cells per unit (> 0), repeating with period 1.
    static float valueNoise(float x, float y, std::int64_t period, std::uint32_t seed);

    // Wraps N × N RGBA bytes as an image (alpha last, premultiplied); nothing when N ≤ 0 or the
    // bytes do not match.
    static std::shared_ptr<const platform::Image> makeCGImage(const std::vector<std::uint8_t>& rgba,
                                                              std::int64_t dimension);
};

}  // namespace zentrel
