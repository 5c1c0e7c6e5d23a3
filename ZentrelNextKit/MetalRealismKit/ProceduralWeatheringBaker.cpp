/*
 * Bakes albedo, normal and roughness maps on the CPU from seeded value noise, so the same preset,
 * size and seed give the same pixels. A first pass evaluates the preset's formula at each pixel,
 * writes colour and roughness, and keeps the height as a float. A second pass turns height
 * differences between neighbours into normals, so it can start only when the whole height field is
 * filled. The finished bytes can then be wrapped as an image.
 */
#include "ZentrelNextKit/MetalRealismKit/ProceduralWeatheringBaker.h"

#include <cmath>

#include "Platform/Core/RawValues.h"
#include "Platform/Core/SimdMath.h"

namespace zentrel {

namespace {

constexpr platform::RawValues<WeatheringMaterialPreset, 6> kPresetRawValues{{{
    {WeatheringMaterialPreset::brushedTitanium, "brushedTitanium"},
    {WeatheringMaterialPreset::pouredConcrete, "pouredConcrete"},
    {WeatheringMaterialPreset::warmBrickHearth, "warmBrickHearth"},
    {WeatheringMaterialPreset::flutedWalnut, "flutedWalnut"},
    {WeatheringMaterialPreset::carbonFiberWeave, "carbonFiberWeave"},
    {WeatheringMaterialPreset::artisanPorcelain, "artisanPorcelain"},
}}};
static_assert(kPresetRawValues.listsEveryCaseInOrder());

// Truncation rounds toward zero, so this is a 0 to 1 fraction only for non-negative input, which
// is all the bake passes: 2.75 gives 0.75.
float fract(float t) {
    return t - std::trunc(t);
}

// Truncates instead of rounding, so 0.5 becomes 127. Values outside 0 to 1 are pinned before the
// cast, which would be undefined for them.
std::uint8_t byte(float c) {
    const float v = std::trunc(c * 255.0f);
    if (!(v > 0)) return 0;  // also NaN
    return v >= 255 ? 255 : static_cast<std::uint8_t>(v);
}

// Hashes a lattice point to a value from 0 to 1, both included. The unsigned arithmetic relies on
// wrapping at 32 bits, and the two 16-bit halves are folded together before the division.
float lattice(std::uint32_t seed, std::uint32_t xi, std::uint32_t yi) {
    std::uint32_t h = seed + xi * 374761393u + yi * 668265263u;
    h ^= h >> 13;
    h *= 1274126177u;
    return static_cast<float>((h & 0xFFFFu) ^ (h >> 16)) / 65535.0f;
}

// Floor as an integer; values beyond the range of doubles' exact integers cannot come from the
// bake, and are pinned so the conversion stays defined.
std::int64_t floorToInt(float v) {
    const float f = std::floor(v);
    // Negated so that NaN also ends here.
    if (!(f > -9.0e15f)) return 0;
    if (f > 9.0e15f) return 0;
    return static_cast<std::int64_t>(f);
}

std::uint32_t wrap(std::int64_t i, std::int64_t p) {
    // The remainder keeps the sign of i, hence the second step: with p = 8, -1 gives 7 and 8 gives
    // 0.
    return static_cast<std::uint32_t>(((i % p) + p) % p);
}

}  // namespace

std::string_view rawValue(WeatheringMaterialPreset preset) {
    return kPresetRawValues.rawValue(preset);
}

std::optional<WeatheringMaterialPreset> weatheringPresetFromRawValue(std::string_view raw) {
    return kPresetRawValues.fromRawValue(raw);
}

// Blends the four lattice values around the point. The period is the number of cells per unit of x
// and y, and wrapped corners make the noise repeat after one unit: x = 0.96875 with period 8 lands
// at 7.75, between columns 7 and 0.
float ProceduralWeatheringBaker::valueNoise(float x, float y, std::int64_t period, std::uint32_t seed) {
    // wrap() divides by the period, so zero must not get past here.
    if (period <= 0) return 0;
    const float fx = x * static_cast<float>(period), fy = y * static_cast<float>(period);
    const std::int64_t ix = floorToInt(fx), iy = floorToInt(fy);
    const std::uint32_t x0 = wrap(ix, period), x1 = wrap(ix + 1, period);
    const std::uint32_t y0 = wrap(iy, period), y1 = wrap(iy + 1, period);
    const float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
    // Smoothstep weights flatten the slope at the lattice points, which hides creases between
    // cells: 0.75 becomes 0.84375.
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const auto lerp = [](float a, float b, float s) { return a + s * (b - a); };
    return lerp(lerp(lattice(seed, x0, y0), lattice(seed, x1, y0), sx),
                lerp(lattice(seed, x0, y1), lattice(seed, x1, y1), sx), sy);
}

BakedPBRTextureSet ProceduralWeatheringBaker::bake(WeatheringMaterialPreset preset, std::int64_t dimension,
                                                   std::uint32_t seed) {
    // A rejected size returns this set as constructed, before any map is given pixels.
    BakedPBRTextureSet out;
    // 2^19 pixels a side is 2^40 bytes a map: far beyond any texture, and keeps N × N × 4 exact.
    if (dimension <= 0 || dimension > (1 << 19)) return out;
    const std::int64_t n = dimension;
    const auto pixels = static_cast<std::size_t>(n * n);
    out.dimension = n;
    out.albedoRGBA.resize(pixels * 4);
    out.normalRGBA.resize(pixels * 4);
    out.roughnessRGBA.resize(pixels * 4);
    std::vector<float> height(pixels);
    const float fn = static_cast<float>(n);

    for (std::int64_t y = 0; y < n; ++y) {
        // Dividing by n, not n - 1, keeps the coordinate below 1, so the last row does not repeat
        // the first.
        const float v = static_cast<float>(y) / fn;
        for (std::int64_t x = 0; x < n; ++x) {
            const float u = static_cast<float>(x) / fn;
            const float nA = valueNoise(u, v, 8, seed);
            const float nB = valueNoise(u, v, 32, seed + 71u);
            float r = 0, g = 0, b = 0, h = 0, rough = 0;
            switch (preset) {
                case WeatheringMaterialPreset::brushedTitanium: {
                    // Eight cells along u against 128 along v: each is sixteen times longer than
                    // it is high, which draws the noise out into streaks.
                    const float nC = valueNoise(u * 0.25f, v * 4.0f, 32, seed + 19u);
                    const float c = 0.62f + 0.14f * nC - 0.05f * nB;
                    r = 0.96f * c, g = 0.98f * c, b = 1.02f * c;
                    h = 0.5f + 0.18f * nC;
                    rough = 0.22f + 0.14f * nC;
                    break;
                }
                case WeatheringMaterialPreset::pouredConcrete: {
                    // The factor scales both colour and height, so a pit is darker and deeper:
                    // with nA at 0.5 the height drops from 0.575 to 0.391.
                    const float f = nB < 0.22f ? 0.68f : 1.0f;  // a pit
                    const float grey = (0.48f + 0.14f * nA) * f;
                    r = grey, g = 0.99f * grey, b = 0.96f * grey;
                    h = (0.45f + 0.25f * nA) * f;
                    rough = 0.72f + 0.18f * nB;
                    break;
                }
                case WeatheringMaterialPreset::warmBrickHearth: {
                    // Eight courses of four bricks, alternate courses shifted by half a brick.
                    const float row = std::floor(8.0f * v);
                    const float offset = std::fmod(row, 2.0f) == 1.0f ? 0.5f : 0.0f;
                    // The limits are fractions of a course and of a brick. A brick is twice as
                    // long as a course is high, so the joints come out nearly equal: 0.0125 and
                    // 0.015 of the texture.
                    const bool mortar = fract(8.0f * v) < 0.1f || fract(4.0f * u + offset) < 0.06f;
                    if (mortar) {
                        r = 0.55f, g = 0.52f, b = 0.48f, h = 0.15f, rough = 0.92f;
                    } else {
                        r = 0.56f + 0.12f * nA, g = 0.23f + 0.06f * nB, b = 0.16f + 0.04f * nA;
                        h = 0.72f + 0.15f * nB;
                        rough = 0.68f + 0.14f * nB;
                    }
                    break;
                }
                case WeatheringMaterialPreset::flutedWalnut: {
                    // 18 half turns make nine whole flutes across u, so the wave meets itself at
                    // the edge. The noise shifts the phase and bends the lines; w stays within 0
                    // to 1.
                    const float w = 0.5f + 0.5f * std::sin(3.1415925f * (18.0f * u + 2.4f * nA));
                    r = 0.28f + 0.14f * w, g = 0.16f + 0.09f * w, b = 0.09f + 0.05f * w;
                    h = 0.45f + 0.22f * w;
                    rough = 0.34f + 0.16f * (1 - w);
                    break;
                }
                case WeatheringMaterialPreset::carbonFiberWeave: {
                    const auto cx = static_cast<std::int64_t>(std::floor(24.0f * u));
                    const auto cy = static_cast<std::int64_t>(std::floor(24.0f * v));
                    // An even count of 24 squares keeps the checker alternating across the wrapped
                    // edge. Light squares are also the higher and smoother ones.
                    const float c = (cx + cy) % 2 == 0 ? 0.24f : 0.11f;
                    r = c, g = c * 1.03f, b = c * 1.08f;
                    h = (cx + cy) % 2 == 0 ? 0.68f : 0.34f;
                    rough = (cx + cy) % 2 == 0 ? 0.18f : 0.36f;
                    break;
                }
                case WeatheringMaterialPreset::artisanPorcelain: {
                    const float c = 0.9f + 0.06f * nA;
                    r = c, g = 0.98f * c, b = 0.94f * c;
                    h = 0.5f + 0.06f * nA;
                    rough = 0.1f + 0.06f * nB;
                    break;
                }
            }
            const auto i = static_cast<std::size_t>(y * n + x);
            height[i] = h;
            std::uint8_t* a = &out.albedoRGBA[4 * i];
            a[0] = byte(r), a[1] = byte(g), a[2] = byte(b), a[3] = 255;
            std::uint8_t* ro = &out.roughnessRGBA[4 * i];
            ro[0] = ro[1] = ro[2] = byte(rough), ro[3] = 255;
        }
    }

    // Normals from central differences on the wrapped height field, so the edges tile too.
    const auto at = [&](std::int64_t x, std::int64_t y) {
        // Adding n before the remainder brings -1 round to n - 1, and n itself to 0.
        return height[static_cast<std::size_t>(((y + n) % n) * n + (x + n) % n)];
    };
    for (std::int64_t y = 0; y < n; ++y)
        for (std::int64_t x = 0; x < n; ++x) {
            // The difference spans two pixels and is not divided by their size, so smooth relief
            // looks flatter in a larger bake. Level ground encodes as 127, 127, 255; a rise of
            // 0.25 along x gives 61, 127, 236.
            const float dx = at(x + 1, y) - at(x - 1, y), dy = at(x, y + 1) - at(x, y - 1);
            const platform::Float3 nrm = platform::normalize({-2.4f * dx, -2.4f * dy, 1});
            std::uint8_t* p = &out.normalRGBA[4 * static_cast<std::size_t>(y * n + x)];
            p[0] = byte(nrm.x * 0.5f + 0.5f), p[1] = byte(nrm.y * 0.5f + 0.5f),
            p[2] = byte(nrm.z * 0.5f + 0.5f);
            p[3] = 255;
        }
    return out;
}

std::shared_ptr<const platform::Image> ProceduralWeatheringBaker::makeCGImage(
    const std::vector<std::uint8_t>& rgba, std::int64_t dimension) {
    if (dimension <= 0 || dimension > INT32_MAX) return nullptr;
    const auto n = static_cast<std::int32_t>(dimension);
    // Premultiplied fits the baked maps because their alpha is 255 throughout.
    return platform::Image::make(n, n, platform::PixelFormat::rgba8, platform::AlphaMode::premultiplied,
                                 rgba);
}

}  // namespace zentrel
