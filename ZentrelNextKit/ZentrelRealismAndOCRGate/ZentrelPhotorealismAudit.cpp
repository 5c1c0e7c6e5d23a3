// The photorealism audit over the downsampled frame: luminance, threshold counts, Sobel sharpness,
// percentiles and the three gates.
//
// Luminance 0.2126 R + 0.7152 G + 0.0722 B over bytes / 255 is worked in exact integers:
// key = 2126 R + 7152 G + 722 B is the luminance times 2 550 000. The counts, the Sobel gradients
// and the ranks are exact on keys, and only the results are scaled back, so the figures agree with
// the floating-point formula to its rounding.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ZentrelNextKit/ZentrelRealismAndOCRGate/PhotorealismSample.h"
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelRealismAndOCRGate.h"

namespace zentrel {

namespace ZentrelRealismAndOCRGate {
namespace {

constexpr double kKeyScale = 255.0 * 10000.0;  // a key divided by this is the luminance
constexpr std::uint32_t kCrushedKey = 30600;   // 0.012 × kKeyScale
constexpr std::uint32_t kKeyBucketShift = 11;
constexpr std::size_t kKeyBuckets = ((2126u + 7152u + 722u) * 255u >> kKeyBucketShift) + 1;
using KeyHistogram = std::array<std::uint32_t, kKeyBuckets>;

// The floating-point luminance, for the one key where the crushed-black limit is met exactly.
double luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0.2126 * (r / 255.0) + 0.7152 * (g / 255.0) + 0.0722 * (b / 255.0);
}

// The keys at two ranks of the ascending order, as sorting would give them: the histogram of key
// buckets finds the buckets holding the ranks, one pass gathers those buckets' keys, and only they
// are put in order.
std::array<std::int32_t, 2> keysAtRanks(const std::vector<std::int32_t>& keys, const KeyHistogram& histogram,
                                        std::array<std::size_t, 2> ranks) {
    std::array<std::uint32_t, 2> buckets{};
    std::array<std::size_t, 2> before{};
    for (int k = 0; k < 2; ++k) {
        std::size_t bucket = 0, counted = 0;
        while (counted + histogram[bucket] <= ranks[k]) counted += histogram[bucket++];
        buckets[k] = static_cast<std::uint32_t>(bucket);
        before[k] = counted;
    }
    thread_local std::vector<std::int32_t> gathered[2];
    std::array<std::size_t, 2> filled{};
    for (int k = 0; k < 2; ++k) gathered[k].resize(histogram[buckets[k]]);
    // Written unconditionally and kept by the count: no branch on the key. Each buffer has one
    // spare slot for the write after its last key.
    for (int k = 0; k < 2; ++k) gathered[k].push_back(0);
    std::int32_t* low = gathered[0].data();
    std::int32_t* high = gathered[1].data();
    for (const std::int32_t key : keys) {
        const std::uint32_t bucket = static_cast<std::uint32_t>(key) >> kKeyBucketShift;
        low[filled[0]] = key;
        filled[0] += bucket == buckets[0];
        high[filled[1]] = key;
        filled[1] += bucket == buckets[1];
    }
    std::array<std::int32_t, 2> found{};
    for (int k = 0; k < 2; ++k) {
        const auto first = gathered[k].begin(), last = first + static_cast<std::ptrdiff_t>(filled[k]);
        const auto at = first + static_cast<std::ptrdiff_t>(ranks[k] - before[k]);
        std::nth_element(first, at, last);
        found[k] = *at;
    }
    return found;
}

// Sum over the interior pixels of the Sobel gradient's length, in key units. A row's gradients
// come from two sums down the three rows: gx from the smoothed columns either side, gy from the
// column differences smoothed across.
double sobelKeySum(const std::int32_t* keys, int w, int h) {
    thread_local std::vector<std::int32_t> smooth, difference;
    smooth.resize(static_cast<std::size_t>(w));
    difference.resize(static_cast<std::size_t>(w));
    double total = 0;
    for (int y = 1; y + 1 < h; ++y) {
        const std::int32_t* __restrict above = keys + static_cast<std::size_t>(y - 1) * w;
        const std::int32_t* __restrict row = above + w;
        const std::int32_t* __restrict below = row + w;
        std::int32_t* __restrict s = smooth.data();
        std::int32_t* __restrict d = difference.data();
        for (int x = 0; x < w; ++x) {
            s[x] = above[x] + 2 * row[x] + below[x];
            d[x] = below[x] - above[x];
        }
        double rowTotal = 0;
        int x = 1;
#if defined(__SSE2__)
        // Four gradients at a time, their lengths in two pairs of doubles.
        __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();
        for (; x + 4 < w; x += 4) {
            const auto at = [](const std::int32_t* q) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            };
            const __m128i gx = _mm_sub_epi32(at(s + x + 1), at(s + x - 1));
            const __m128i gy =
                _mm_add_epi32(_mm_add_epi32(at(d + x - 1), at(d + x + 1)), _mm_slli_epi32(at(d + x), 1));
            const __m128d gxLow = _mm_cvtepi32_pd(gx), gyLow = _mm_cvtepi32_pd(gy);
            const __m128d gxHigh = _mm_cvtepi32_pd(_mm_shuffle_epi32(gx, _MM_SHUFFLE(1, 0, 3, 2)));
            const __m128d gyHigh = _mm_cvtepi32_pd(_mm_shuffle_epi32(gy, _MM_SHUFFLE(1, 0, 3, 2)));
            low =
                _mm_add_pd(low, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(gxLow, gxLow), _mm_mul_pd(gyLow, gyLow))));
            high = _mm_add_pd(
                high, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(gxHigh, gxHigh), _mm_mul_pd(gyHigh, gyHigh))));
        }
        const __m128d pair = _mm_add_pd(low, high);
        rowTotal = _mm_cvtsd_f64(pair) + _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
#endif
        for (; x + 1 < w; ++x) {
            const auto gx = static_cast<double>(s[x + 1] - s[x - 1]);
            const auto gy = static_cast<double>(d[x - 1] + 2 * d[x] + d[x + 1]);
            rowTotal += std::sqrt(gx * gx + gy * gy);
        }
        total += rowTotal;
    }
    return total;
}

// The pixel counts of the audit and the sum of the keys.
struct KeyCounts {
    std::uint64_t keySum = 0;
    std::size_t blown = 0, crushed = 0, magenta = 0;
};

// Bytes over 0.98 × 255 are 250 and up, over 0.9 × 255 are 230 and up, under 0.12 × 255 are 30
// and down; a key under kCrushedKey is a luminance under 0.012.
void countPixel(std::uint32_t b, std::uint32_t g, std::uint32_t r, std::uint32_t key, KeyCounts& counts) {
    counts.keySum += key;
    counts.blown += (r >= 250) & (g >= 250) & (b >= 250);
    counts.magenta += (r >= 230) & (b >= 230) & (g <= 30);
    counts.crushed += key < kCrushedKey;
    if (key == kCrushedKey) [[unlikely]]
        counts.crushed += luminance(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                    static_cast<std::uint8_t>(b)) < 0.012;
}

// The keys of `n` B, G, R, A pixels into `keys`, counting as it goes. Pixel i goes into histogram
// i % 4, so that runs of pixels in one bucket do not wait on each other's counts.
KeyCounts keysAndCounts(const std::uint8_t* bgra, std::size_t n, std::int32_t* keys,
                        std::array<KeyHistogram, 4>& histograms) {
    KeyCounts counts;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: the weighted sums of 16-bit channels give each key in two halves,
    // and byte comparisons give the thresholds as mask bits (4 a pixel: B, G, R, A).
    const __m128i weights = _mm_setr_epi16(722, 7152, 2126, 0, 722, 7152, 2126, 0);
    const __m128i zero = _mm_setzero_si128(), crushedKey = _mm_set1_epi32(kCrushedKey);
    const __m128i v250 = _mm_set1_epi8(static_cast<char>(250)), v230 = _mm_set1_epi8(static_cast<char>(230));
    const __m128i v30 = _mm_set1_epi8(30);
    const auto ones = [](unsigned bits) { return ((bits & 0x1111u) * 0x1111u) >> 12 & 0xfu; };
    __m128i sum = zero;
    for (; i + 4 <= n; i += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra + i * 4));
        const __m128 low = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(px, zero), weights));
        const __m128 high = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(px, zero), weights));
        const __m128i key =
            _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))),
                          _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + i), key);
        for (std::size_t k = 0; k < 4; ++k)
            ++histograms[k][static_cast<std::uint32_t>(keys[i + k]) >> kKeyBucketShift];
        sum = _mm_add_epi64(_mm_add_epi64(sum, _mm_unpacklo_epi32(key, zero)), _mm_unpackhi_epi32(key, zero));
        const auto under =
            static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(key, crushedKey))));
        counts.crushed += (under & 1) + (under >> 1 & 1) + (under >> 2 & 1) + (under >> 3);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(key, crushedKey))) [[unlikely]] {
            for (std::size_t k = i; k < i + 4; ++k)
                if (keys[k] == static_cast<std::int32_t>(kCrushedKey))
                    counts.crushed += luminance(bgra[k * 4 + 2], bgra[k * 4 + 1], bgra[k * 4]) < 0.012;
        }
        const auto atLeast250 =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(px, v250), px)));
        const auto atLeast230 =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(px, v230), px)));
        const auto atMost30 =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(px, v30), px)));
        counts.blown += ones(atLeast250 & atLeast250 >> 1 & atLeast250 >> 2);
        counts.magenta += ones(atLeast230 & atMost30 >> 1 & atLeast230 >> 2);
    }
    alignas(16) std::uint64_t halves[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(halves), sum);
    counts.keySum = halves[0] + halves[1];
#endif
    for (; i < n; ++i) {
        const std::uint32_t b = bgra[i * 4], g = bgra[i * 4 + 1], r = bgra[i * 4 + 2];
        const std::uint32_t key = 2126 * r + 7152 * g + 722 * b;
        keys[i] = static_cast<std::int32_t>(key);
        ++histograms[i % 4][key >> kKeyBucketShift];
        countPixel(b, g, r, key, counts);
    }
    return counts;
}

}  // namespace

PhotorealismAuditMetrics auditPhotorealism(const platform::Image& image, double maxBlowoutPercent) {
    const PhotorealismSample size = photorealismSampleSize(image.width, image.height);
    const int w = size.width, h = size.height;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Per-thread scratch: a repeated audit of frames allocates nothing.
    thread_local std::vector<std::uint8_t> bgra;
    thread_local std::vector<std::int32_t> keys;
    bgra.resize(n * 4);
    keys.resize(n);
    drawPhotorealismSample(image, w, h, bgra.data());

    std::array<KeyHistogram, 4> histograms{};
    const KeyCounts counts = keysAndCounts(bgra.data(), n, keys.data(), histograms);
    KeyHistogram& histogram = histograms[0];
    for (std::size_t k = 0; k < kKeyBuckets; ++k)
        histogram[k] += histograms[1][k] + histograms[2][k] + histograms[3][k];

    const double gradientSum = sobelKeySum(keys.data(), w, h) / kKeyScale;
    const std::size_t interior =
        w > 2 && h > 2 ? static_cast<std::size_t>(w - 2) * static_cast<std::size_t>(h - 2) : 0;

    PhotorealismAuditMetrics m;
    m.width = image.width;
    m.height = image.height;
    if (n > 0) {
        // Only the two ranks are needed: found through the key histogram instead of a sort.
        const std::size_t low = static_cast<std::size_t>(0.02 * static_cast<double>(n - 1));
        const std::size_t high = static_cast<std::size_t>(static_cast<double>(n - 1) * 0.98);
        const auto [lowKey, highKey] = keysAtRanks(keys, histogram, {low, high});
        const double p2 = lowKey / kKeyScale, p98 = highKey / kKeyScale;
        m.dynamicRange = std::max(p98 - p2, 0.0);
    }
    const double d = n > 0 ? static_cast<double>(n) : 1.0;
    m.blowoutPercent = static_cast<double>(counts.blown) / d * 100;
    m.crushedBlackPercent = static_cast<double>(counts.crushed) / d * 100;
    m.magentaErrorPercent = static_cast<double>(counts.magenta) / d * 100;
    m.meanLuminance = static_cast<double>(counts.keySum) / kKeyScale / d;
    m.sobelSharpness = interior > 0 ? gradientSum / static_cast<double>(interior) : 0;
    m.passedBlowoutGate = maxBlowoutPercent >= m.blowoutPercent;
    m.passedMagentaGate = m.magentaErrorPercent <= 0.05;
    m.passedDynamicRangeGate = m.dynamicRange >= 0.35;
    return m;
}

}  // namespace ZentrelRealismAndOCRGate

}  // namespace zentrel
