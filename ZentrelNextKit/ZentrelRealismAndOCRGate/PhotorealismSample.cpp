#include "ZentrelNextKit/ZentrelRealismAndOCRGate/PhotorealismSample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Platform/Graphics2D/CairoBitmapContext.h"

namespace zentrel {

PhotorealismSample photorealismSampleSize(std::int64_t imageWidth, std::int64_t imageHeight) {
    const std::int64_t w = imageWidth < 96 ? 32 : std::min<std::int64_t>(imageWidth / 3, 320);
    const double h =
        std::trunc(static_cast<double>(imageHeight) /
                   static_cast<double>(std::max<std::int64_t>(imageWidth, 1)) * static_cast<double>(w));
    return {static_cast<int>(w), static_cast<int>(std::max(h, 32.0)), {}};
}

namespace {

// Four lanes of a pixel's channels, for the block sums below (GCC and Clang vector extensions).
using U16x4 = std::uint16_t __attribute__((vector_size(8)));
using I32x4 = std::int32_t __attribute__((vector_size(16)));
using F32x4 = float __attribute__((vector_size(16)));

// Cairo's medium filter averages a box as wide as the shrink factor under every output pixel; for
// a reel frame shrunk 3.4 times that took about 27 ms. Averaging whole f × f blocks first (here,
// in one pass over the frame) and leaving Cairo the last shrink of less than 2 gives the same box
// average in a few milliseconds. The blocks are written in Cairo's B, G, R, A order so that Cairo
// draws from them without a copy. Straight alpha that is not opaque would need premultiplying
// before averaging: such images take Cairo's path alone.
#if defined(__SSE2__)
// floor(n / count) as (n × multiplier) >> (16 + shift) in 16-bit lanes, checked exact for every
// n a block of `count` pixels can give (under 2^16 while count ≤ 256); nothing when no such
// multiplier exists. Kept per thread for the last count asked.
struct LaneDivision {
    std::uint16_t multiplier = 0;
    int shift = 0;
};
std::optional<LaneDivision> laneDivision(int count) {
    thread_local int lastCount = 0;
    thread_local std::optional<LaneDivision> last;
    if (count == lastCount) return last;
    last.reset();
    const std::uint32_t largest =
        255u * static_cast<std::uint32_t>(count) + static_cast<std::uint32_t>(count) / 2;
    for (int shift = 0; count >= 2 && count <= 256 && shift < 16 && !last; ++shift) {
        const std::uint64_t m = ((std::uint64_t{1} << (16 + shift)) + static_cast<std::uint64_t>(count) - 1) /
                                static_cast<std::uint64_t>(count);
        if (m > 0xffff) break;
        bool exact = true;
        for (std::uint32_t n = 0; n <= largest && exact; ++n)
            exact = ((n * m) >> (16 + shift)) == n / static_cast<std::uint32_t>(count);
        if (exact) last = LaneDivision{static_cast<std::uint16_t>(m), shift};
    }
    lastCount = count;
    return last;
}

// Two full blocks at a time for block rows of full height: fx column sums of 16-bit lanes added
// (255 × count fits while count ≤ 256), rounded, divided by a multiply and packed to bytes.
// Returns the first block left for the general loop; `opaque` is cleared when an alpha sum falls
// short of 255 × count.
int averageFullBlocks(const std::uint16_t* column, int blocks, int fx, int count, bool rgba, std::uint8_t* o,
                      bool& opaque) {
    const auto division = laneDivision(count);
    if (!division) return 0;
    const __m128i half = _mm_set1_epi16(static_cast<short>(count / 2));
    const __m128i multiplier = _mm_set1_epi16(static_cast<short>(division->multiplier));
    const __m128i shift = _mm_cvtsi32_si128(division->shift);
    const __m128i fullAlpha = _mm_set1_epi16(static_cast<short>(255 * count));
    __m128i alphaFull = _mm_set1_epi16(-1);
    int bx = 0;
    for (; bx + 2 <= blocks; bx += 2, o += 8) {
        const std::uint16_t* a = column + static_cast<std::size_t>(bx) * fx * 4;
        const std::uint16_t* b = a + static_cast<std::size_t>(fx) * 4;
        __m128i sa = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
        __m128i sb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
        for (int k = 1; k < fx; ++k) {
            sa = _mm_add_epi16(sa, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + k * 4)));
            sb = _mm_add_epi16(sb, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + k * 4)));
        }
        const __m128i sum = _mm_unpacklo_epi64(sa, sb);
        alphaFull = _mm_and_si128(alphaFull, _mm_cmpeq_epi16(sum, fullAlpha));
        __m128i mean = _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(sum, half), multiplier), shift);
        if (rgba) {
            mean = _mm_shufflelo_epi16(mean, _MM_SHUFFLE(3, 0, 1, 2));
            mean = _mm_shufflehi_epi16(mean, _MM_SHUFFLE(3, 0, 1, 2));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(mean, mean));
    }
    // Lanes 3 and 7 are the two alphas: bytes 6, 7, 14 and 15 of the mask.
    if ((_mm_movemask_epi8(alphaFull) & 0xc0c0) != 0xc0c0) opaque = false;
    return bx;
}
#endif

// Adds `Rows` consecutive rows of bytes to the column sums (sets them with `First`): several rows
// a pass, so the sums are loaded and stored once for them all.
template <int Rows, bool First>
void addRows(const std::uint8_t* rows, std::size_t rowBytes, std::uint16_t* __restrict sum) {
    const std::uint8_t* __restrict a = rows;
    const std::uint8_t* __restrict b = rows + (Rows > 1 ? rowBytes : 0);
    const std::uint8_t* __restrict c = rows + (Rows > 2 ? 2 * rowBytes : 0);
    for (std::size_t i = 0; i < rowBytes; ++i) {
        unsigned v = First ? 0u : sum[i];
        v += a[i];
        if constexpr (Rows > 1) v += b[i];
        if constexpr (Rows > 2) v += c[i];
        sum[i] = static_cast<std::uint16_t>(v);
    }
}

// The averaged blocks go into a per-thread image reused while nothing else holds it, so that
// repeated audits of frames do not fault in fresh pages each time. Nothing else holds it once
// the Cairo image drawn from it is gone, at the end of each call.
std::shared_ptr<const platform::Image> averageBlocks(const platform::Image& image, int fx, int fy) {
    // 16-bit column sums hold 257 rows of 255; taller blocks (frames over 8000 pixels high) and
    // huge blocks go to Cairo alone.
    if (fy > 257 || static_cast<std::int64_t>(fx) * fy >= (1 << 16)) return nullptr;
    const int width = image.width, height = image.height;
    const int w = (width + fx - 1) / fx, h = (height + fy - 1) / fy;
    const std::size_t rowBytes = image.bytesPerRow();
    thread_local std::shared_ptr<platform::Image> scratch;
    if (!scratch || scratch.use_count() != 1) scratch = std::make_shared<platform::Image>();
    platform::Image& averaged = *scratch;
    averaged.width = w, averaged.height = h;
    averaged.format = platform::PixelFormat::bgra8;
    averaged.alpha = platform::AlphaMode::premultiplied;
    averaged.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    thread_local std::vector<std::uint16_t> columns;  // each byte of a row summed down the block's rows
    columns.resize(rowBytes);
    const bool straight = image.alpha == platform::AlphaMode::straight;
    const bool rgba = image.format == platform::PixelFormat::rgba8;
    bool opaque = true;
    for (int by = 0; by < h; ++by) {
        const int y0 = by * fy, y1 = std::min(y0 + fy, height);
        for (int y = y0; y < y1;) {
            const std::uint8_t* rows = image.pixels.data() + static_cast<std::size_t>(y) * rowBytes;
            const int count = std::min(3, y1 - y);
            if (count == 3)
                y == y0 ? addRows<3, true>(rows, rowBytes, columns.data())
                        : addRows<3, false>(rows, rowBytes, columns.data());
            else if (count == 2)
                y == y0 ? addRows<2, true>(rows, rowBytes, columns.data())
                        : addRows<2, false>(rows, rowBytes, columns.data());
            else
                y == y0 ? addRows<1, true>(rows, rowBytes, columns.data())
                        : addRows<1, false>(rows, rowBytes, columns.data());
            y += count;
        }
        std::uint8_t* o =
            averaged.pixels.data() + static_cast<std::size_t>(by) * static_cast<std::size_t>(w) * 4;
        const std::uint16_t* column = columns.data();
        int bx = 0;
#if defined(__SSE2__)
        if (y1 - y0 == fy) {
            bx = averageFullBlocks(column, width / fx, fx, fx * fy, rgba, o, opaque);
            o += static_cast<std::size_t>(bx) * 4;
        }
#endif
        for (; bx < w; ++bx, o += 4) {
            const int x0 = bx * fx, x1 = std::min(x0 + fx, width);
            I32x4 sum = {0, 0, 0, 0};
            for (int x = x0; x < x1; ++x) {
                U16x4 c;
                std::memcpy(&c, column + static_cast<std::size_t>(x) * 4, sizeof c);
                sum += __builtin_convertvector(c, I32x4);
            }
            // The rounded mean floor((sum + count / 2) / count): the sum stays under 2^24 and the
            // count under 2^16, where a float quotient truncates to exactly that integer.
            const int count = (x1 - x0) * (y1 - y0);
            const F32x4 mean = __builtin_convertvector(sum + count / 2, F32x4) / static_cast<float>(count);
            const I32x4 byte = __builtin_convertvector(mean, I32x4);
            opaque = opaque && sum[3] == 255 * count;
            o[0] = static_cast<std::uint8_t>(byte[rgba ? 2 : 0]);
            o[1] = static_cast<std::uint8_t>(byte[1]);
            o[2] = static_cast<std::uint8_t>(byte[rgba ? 0 : 2]);
            o[3] = static_cast<std::uint8_t>(byte[3]);
        }
    }
    if (straight && !opaque) return nullptr;
    return scratch;
}

}  // namespace

bool drawPhotorealismSample(const platform::Image& image, int width, int height, std::uint8_t* bgra) {
    std::fill_n(bgra, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != image.bytesPerRow() * static_cast<std::size_t>(image.height))
        return false;
    auto context =
        platform::CairoBitmapContext::over(bgra, width, height, static_cast<std::size_t>(width) * 4);
    if (!context) return false;
    // The caller's image outlives this call: borrow it without taking ownership.
    std::shared_ptr<const platform::Image> source(std::shared_ptr<const platform::Image>{}, &image);
    const int fx = image.width / width, fy = image.height / height;
    if (fx >= 2 || fy >= 2) {
        if (auto averaged = averageBlocks(image, std::max(fx, 1), std::max(fy, 1)))
            source = std::move(averaged);
    }
    const auto prepared = platform::CairoImage::from(std::move(source));
    if (!prepared) return false;
    context->drawImage(*prepared, {0, 0, static_cast<double>(width), static_cast<double>(height)},
                       platform::ImageFilter::medium);
    return true;
}

PhotorealismSample samplePhotorealism(const platform::Image& image) {
    PhotorealismSample sample = photorealismSampleSize(image.width, image.height);
    sample.rgba.resize(static_cast<std::size_t>(sample.width) * static_cast<std::size_t>(sample.height) * 4);
    drawPhotorealismSample(image, sample.width, sample.height, sample.rgba.data());
    // Cairo's B, G, R, A to the R, G, B, A the audit reads.
    for (std::size_t i = 0; i < sample.rgba.size(); i += 4) std::swap(sample.rgba[i], sample.rgba[i + 2]);
    return sample;
}

}  // namespace zentrel
