// The photorealism audit over the downsampled frame: luminance, threshold counts, Sobel sharpness,
// percentiles and the three gates.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ZentrelNextKit/ZentrelRealismAndOCRGate/PhotorealismSample.h"
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelRealismAndOCRGate.h"

namespace zentrel {

namespace ZentrelRealismAndOCRGate {
namespace {

// 2126 R + 7152 G + 722 B orders pixels exactly as their luminance does: distinct keys differ by
// 1 / 2 550 000 in luminance, far above its rounding error, and equal keys share a bucket below.
std::uint32_t luminanceKey(const std::uint8_t* rgba) {
    return 2126u * rgba[0] + 7152u * rgba[1] + 722u * rgba[2];
}
constexpr std::uint32_t kKeyBucketShift = 10;
constexpr std::size_t kKeyBuckets = ((2126u + 7152u + 722u) * 255u >> kKeyBucketShift) + 1;

// The luminance at `rank` of the ascending order, as sorting would give it: the key histogram
// finds the bucket holding the rank, and only that bucket's values are put in order.
double luminanceAtRank(const std::vector<std::uint32_t>& keys, const std::vector<double>& luminance,
                       const std::vector<std::uint32_t>& histogram, std::size_t rank) {
    std::size_t bucket = 0, before = 0;
    while (before + histogram[bucket] <= rank) before += histogram[bucket++];
    std::vector<double> inBucket;
    inBucket.reserve(histogram[bucket]);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if ((keys[i] >> kKeyBucketShift) == bucket) inBucket.push_back(luminance[i]);
    const auto at = inBucket.begin() + static_cast<std::ptrdiff_t>(rank - before);
    std::nth_element(inBucket.begin(), at, inBucket.end());
    return *at;
}

// byte / 255 and its luminance weights, looked up: the very products the formula computes, without
// three divisions a pixel.
struct ChannelTables {
    std::array<double, 256> unit, red, green, blue;
};
const ChannelTables& channelTables() {
    static const ChannelTables tables = [] {
        ChannelTables t;
        for (int i = 0; i < 256; ++i) {
            t.unit[i] = i / 255.0;
            t.red[i] = 0.2126 * t.unit[i];
            t.green[i] = 0.7152 * t.unit[i];
            t.blue[i] = 0.0722 * t.unit[i];
        }
        return t;
    }();
    return tables;
}

}  // namespace

PhotorealismAuditMetrics auditPhotorealism(const platform::Image& image, double maxBlowoutPercent) {
    const PhotorealismSample sample = samplePhotorealism(image);
    const int w = sample.width, h = sample.height;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);

    std::vector<double> luminance(n);
    std::vector<std::uint32_t> keys(n);
    std::vector<std::uint32_t> histogram(kKeyBuckets, 0);
    double sum = 0;
    std::size_t blown = 0, crushed = 0, magenta = 0;
    const ChannelTables& t = channelTables();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = &sample.rgba[i * 4];
        const double r = t.unit[p[0]], g = t.unit[p[1]], b = t.unit[p[2]];
        const double y = t.red[p[0]] + t.green[p[1]] + t.blue[p[2]];
        luminance[i] = y;
        keys[i] = luminanceKey(&sample.rgba[i * 4]);
        ++histogram[keys[i] >> kKeyBucketShift];
        sum += y;
        if (r > 0.98 && g > 0.98 && b > 0.98) ++blown;
        if (y < 0.012) ++crushed;
        if (r > 0.9 && b > 0.9 && g < 0.12) ++magenta;
    }

    double gradientSum = 0;
    std::size_t interior = 0;
    const auto L = [&](int x, int y) { return luminance[static_cast<std::size_t>(y) * w + x]; };
    for (int y = 1; y + 1 < h; ++y) {
        for (int x = 1; x + 1 < w; ++x) {
            const double gx = (L(x + 1, y - 1) + 2 * L(x + 1, y) + L(x + 1, y + 1)) -
                              (L(x - 1, y - 1) + 2 * L(x - 1, y) + L(x - 1, y + 1));
            const double gy = (L(x - 1, y + 1) + 2 * L(x, y + 1) + L(x + 1, y + 1)) -
                              (L(x - 1, y - 1) + 2 * L(x, y - 1) + L(x + 1, y - 1));
            gradientSum += std::sqrt(gx * gx + gy * gy);
            ++interior;
        }
    }

    PhotorealismAuditMetrics m;
    m.width = image.width;
    m.height = image.height;
    if (n > 0) {
        // Only the two ranks are needed: found through the key histogram instead of a sort.
        const std::size_t low = static_cast<std::size_t>(0.02 * static_cast<double>(n - 1));
        const std::size_t high = static_cast<std::size_t>(static_cast<double>(n - 1) * 0.98);
        const double p2 = luminanceAtRank(keys, luminance, histogram, low);
        const double p98 = luminanceAtRank(keys, luminance, histogram, high);
        m.dynamicRange = std::max(p98 - p2, 0.0);
    }
    const double d = n > 0 ? static_cast<double>(n) : 1.0;
    m.blowoutPercent = static_cast<double>(blown) / d * 100;
    m.crushedBlackPercent = static_cast<double>(crushed) / d * 100;
    m.magentaErrorPercent = static_cast<double>(magenta) / d * 100;
    m.meanLuminance = sum / d;
    m.sobelSharpness = interior > 0 ? gradientSum / static_cast<double>(interior) : 0;
    m.passedBlowoutGate = maxBlowoutPercent >= m.blowoutPercent;
    m.passedMagentaGate = m.magentaErrorPercent <= 0.05;
    m.passedDynamicRangeGate = m.dynamicRange >= 0.35;
    return m;
}

}  // namespace ZentrelRealismAndOCRGate

}  // namespace zentrel
