/*
 * Holds the numbers that the writer and reader of a block must agree on, plus the loads and the
 * match copy that work on raw bytes. A literal count, match length or distance is coded as a
 * symbol plus raw extra bits: the base table gives the smallest value of a symbol, and the
 * extra-bits table says how wide the offset added to it is. The distance tables are computed at
 * compile time and checked against the largest distance.
 */
#pragma once
// Constants and small helpers shared by the LZFSE and LZVN encoders and decoders (internal).

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::lzfse::detail {

static_assert(std::endian::native == std::endian::little, "the block fields are read in place");

// The low byte is stored first, so 0x24787662 lands in the stream as 62 76 78 24.
inline constexpr std::uint32_t kMagicEndOfStream = 0x24787662;  // "bvx$"
inline constexpr std::uint32_t kMagicRaw = 0x2d787662;          // "bvx-"
inline constexpr std::uint32_t kMagicLzvn = 0x6e787662;         // "bvxn"
inline constexpr std::uint32_t kMagicLzfseV1 = 0x31787662;      // "bvx1"
inline constexpr std::uint32_t kMagicLzfseV2 = 0x32787662;      // "bvx2"

inline constexpr std::size_t kLzvnThreshold = 4096;  // LZFSE from this input size on
inline constexpr std::size_t kLzvnMinInput = 8;      // raw below this
inline constexpr std::size_t kV1HeaderBytes = 772;
inline constexpr std::size_t kV2HeaderFixedBytes = 32;
// 630 bytes is the worst case for the frequencies: 360 codes of at most 14 bits each.
inline constexpr std::size_t kV2HeaderMaxBytes = 32 + 630;
inline constexpr std::uint32_t kMaxLiteralsPerBlock = 40000;
inline constexpr std::uint32_t kMaxMatchesPerBlock = 10000;
// Each limit is the top of its last symbol: 60 + 2^8 - 1 = 315 and 312 + 2^11 - 1 = 2359. The
// encoder splits longer values over several triples.
inline constexpr std::uint32_t kMaxLValue = 315;
inline constexpr std::uint32_t kMaxMValue = 2359;
inline constexpr std::uint32_t kMaxDValue = 262139;

// Frequencies of a table sum to 1 << bits, so a table needs at least as many states as symbols for
// each to get one.
inline constexpr int kLiteralStateBits = 10;
inline constexpr int kLStateBits = 6;
inline constexpr int kMStateBits = 6;
inline constexpr int kDStateBits = 8;
inline constexpr int kLSymbols = 20;
inline constexpr int kMSymbols = 20;
inline constexpr int kDSymbols = 64;
inline constexpr int kLiteralSymbols = 256;
inline constexpr int kFrequencyCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;

inline constexpr std::array<std::uint8_t, kLSymbols> kLExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
// A count of 25 takes symbol 17, base 20, with 5 in its 3 extra bits.
inline constexpr std::array<std::uint32_t, kLSymbols> kLBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                                10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
inline constexpr std::array<std::uint8_t, kMSymbols> kMExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
inline constexpr std::array<std::uint32_t, kMSymbols> kMBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                                10, 11, 12, 13, 14, 15, 16, 24, 56, 312};

constexpr std::array<std::uint8_t, kDSymbols> makeDExtraBits() {
    std::array<std::uint8_t, kDSymbols> extra{};
    for (int s = 0; s < kDSymbols; ++s) extra[s] = static_cast<std::uint8_t>(s / 4);
    return extra;
}
// Each base is the previous one plus the range that symbol covers, leaving no gaps: symbols 4, 5
// and 6 start at 4, 6 and 8, so distance 9 is symbol 6 with extra bit 1.
constexpr std::array<std::uint32_t, kDSymbols> makeDBase() {
    std::array<std::uint32_t, kDSymbols> base{};
    for (int s = 1; s < kDSymbols; ++s) base[s] = base[s - 1] + (1u << ((s - 1) / 4));
    return base;
}
inline constexpr std::array<std::uint8_t, kDSymbols> kDExtraBits = makeDExtraBits();
inline constexpr std::array<std::uint32_t, kDSymbols> kDBase = makeDBase();
static_assert(kDBase[63] + (1u << kDExtraBits[63]) - 1 == kMaxDValue);

// memcpy allows any alignment; the caller must have all the bytes readable.
inline std::uint16_t load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace platform::lzfse::detail

namespace platform::lzfse::detail {

// Copies a match as if byte by byte, so a distance below the length repeats the pattern.
// writableEnd bounds the 16-byte chunks, which may run up to 15 bytes past the match.
inline void copyMatch(std::uint8_t* dst, std::size_t distance, std::size_t length,
                      const std::uint8_t* writableEnd) {
    const std::uint8_t* src = dst - distance;
    const std::size_t room = static_cast<std::size_t>(writableEnd - dst);
    // From distance 16 on, a chunk never overlaps its source, as memcpy requires.
    if (distance >= 16 && room >= length + 16) {
        std::uint8_t* end = dst + length;
        do {
            std::memcpy(dst, src, 16);
            dst += 16;
            src += 16;
        } while (dst < end);
        return;
    }
    if (distance >= 8 && room >= length + 8) {
        std::uint8_t* end = dst + length;
        while (dst < end) {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
        }
        return;
    }
    if (distance == 1) {
        std::memset(dst, *src, length);
        return;
    }
    // Must run forwards: at distance 3, "abc" extends to "abcabca" because later reads see bytes
    // just written. Nothing past the match is touched.
    for (std::size_t i = 0; i < length; ++i) dst[i] = src[i];
}

}  // namespace platform::lzfse::detail
