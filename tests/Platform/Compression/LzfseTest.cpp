/*
 * Checks the LZFSE encoder and decoder against stored vectors, hand-built streams and generated
 * data. Vectors come in pairs, NAME.bin with the plain bytes and NAME.lzfse with the stream, and
 * are used to compare decoded output, encoded output and error statuses. Damaged, cut and random
 * streams then probe the decoder's refusals and its output limit, and small builders assemble LZVN
 * and raw blocks byte by byte where a test needs a precise defect or a large declared size. The
 * round trips at the end fix which block type the encoder picks and, for long repeats, the exact
 * encoded size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Platform/Compression/Lzfse.h"
#include "RandomBytes.h"

namespace {

using platform::lzfse::DecodeStatus;
using Bytes = std::vector<std::uint8_t>;

// An output cap of 64 MiB, far above what the vectors hold, so tests that pass it fail for the
// reason they are about and not for size.
constexpr std::size_t kLimit = 64u << 20;

// The left operand is taken by value, so the caller's vector stays as it was.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A missing file is recorded as a failure but does not stop the test; the caller goes on with an
// empty vector.
Bytes readVector(const std::string& name) {
    std::ifstream f(std::string(LZFSE_VECTOR_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(f) << "missing vector " << name;
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Returns 0 for a stream under four bytes, which equals none of the magics below. memcpy avoids an
// unaligned read and keeps the host's byte order, so the constants assume little-endian: 'b', 'v',
// 'x', 'n' are the bytes 62 76 78 6e and read as 0x6e787662.
std::uint32_t firstMagic(const Bytes& stream) {
    std::uint32_t m = 0;
    if (stream.size() >= 4) std::memcpy(&m, stream.data(), 4);
    return m;
}
constexpr std::uint32_t kRaw = 0x2d787662, kLzvn = 0x6e787662, kLzfse = 0x32787662;

// Streams that decode to NAME.bin; those the reference encoder wrote must also be reproduced.
struct ValidVector {
    const char* name;
    bool referenceEncoded;
};
constexpr ValidVector kValid[] = {
    {"empty", true},
    {"one_byte", true},
    {"seven_bytes", true},
    {"text_100", true},
    {"json_600", true},
    {"random_1k", true},
    {"json_4095", true},
    {"json_4096", true},
    {"json_5k", true},
    {"random_10k", true},
    {"json_60k", true},
    {"zeros_64k", true},
    {"random_100k", true},
    {"split_m1", true},
    {"repetitive_200k", true},
    {"mixed_1m", true},
    {"crafted_v1", false},
    {"crafted_lzvn_nop", false},
    {"crafted_multiblock", false},
    {"trailing_after_eos", false},
};

TEST(LzfseVectors, DecodeToTheirInputs) {
    for (const ValidVector& v : kValid) {
        SCOPED_TRACE(v.name);
        const Bytes expected = readVector(std::string(v.name) + ".bin");
        const auto r = platform::lzfse::decode(readVector(std::string(v.name) + ".lzfse"), kLimit);
        ASSERT_EQ(r.status, DecodeStatus::ok);
        EXPECT_TRUE(r.bytes == expected);
        // Bytes after the end block are not an error: decoding stops there, reports ok and counts
        // what is left over.
        EXPECT_EQ(r.trailingBytes, std::string(v.name) == "trailing_after_eos" ? 18u : 0u);
    }
}

TEST(LzfseVectors, EncoderReproducesTheReference) {
    for (const ValidVector& v : kValid) {
        if (!v.referenceEncoded) continue;
        SCOPED_TRACE(v.name);
        const Bytes encoded = platform::lzfse::encode(readVector(std::string(v.name) + ".bin"));
        const Bytes reference = readVector(std::string(v.name) + ".lzfse");
        // Equal bytes are required, not just a stream that decodes. A change to how the encoder
        // chooses matches or blocks fails here even if its output is still valid.
        ASSERT_EQ(encoded.size(), reference.size());
        EXPECT_TRUE(encoded == reference);
    }
}

TEST(LzfseVectors, CorruptStreamsAreRejected) {
    struct Case {
        const char* name;
        DecodeStatus expected;
    };
    const Case cases[] = {
        {"corrupt_truncated_eos", DecodeStatus::truncated},  // all data out, but no end block
        {"corrupt_truncated_lzvn", DecodeStatus::truncated},
        {"corrupt_truncated_mid", DecodeStatus::truncated},  // payload cut short
        {"corrupt_badmagic", DecodeStatus::corrupt},
        {"corrupt_badmagic_eos", DecodeStatus::corrupt},
        {"corrupt_badmagic_block2", DecodeStatus::corrupt},        // after a whole valid block
        {"corrupt_flip_freq", DecodeStatus::corrupt},              // L table sums to 65
        {"corrupt_flip_lmd_distance", DecodeStatus::corrupt},      // before the start of the output
        {"corrupt_header_limits", DecodeStatus::corrupt},          // 10001 matches
        {"corrupt_flip_lmd_rawsize", DecodeStatus::corrupt},       // 4993 bytes for a 4985-byte block
        {"corrupt_flip_literal_overread", DecodeStatus::corrupt},  // bits from before the payload
        {"corrupt_lzvn_badopcode", DecodeStatus::corrupt},
        {"corrupt_lzvn_distance", DecodeStatus::corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = platform::lzfse::decode(readVector(std::string(c.name) + ".lzfse"), kLimit);
        EXPECT_EQ(r.status, c.expected);
        // Nothing is handed out on failure, even when, as with the missing end block, all the data
        // had been decoded by then.
        EXPECT_TRUE(r.bytes.empty());
    }
}

TEST(LzfseVectors, AFlippedRawByteCannotBeDetected) {
    Bytes expected = readVector("text_100.bin");
    // The format has no checksum, and a byte stored raw is a valid literal whatever its value. The
    // damage therefore shows up as a changed byte in the output with an ok status.
    expected[10] = 'A';
    const auto r = platform::lzfse::decode(readVector("corrupt_flip_raw_undetectable.lzfse"), kLimit);
    ASSERT_EQ(r.status, DecodeStatus::ok);
    EXPECT_TRUE(r.bytes == expected);
}

TEST(LzfseDecode, OutputLimitIsNeverExceeded) {
    const char* names[] = {"text_100", "json_600", "json_5k", "crafted_v1", "crafted_multiblock", "mixed_1m"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const Bytes stream = readVector(std::string(name) + ".lzfse");
        const std::size_t size = readVector(std::string(name) + ".bin").size();
        EXPECT_EQ(platform::lzfse::decode(stream, size).status, DecodeStatus::ok);
        // The limit is inclusive: a cap of exactly the output size succeeds and one byte less
        // fails. Vectors added to the list must not be empty, or size - 1 would wrap round to the
        // largest size_t.
        const auto over = platform::lzfse::decode(stream, size - 1);
        EXPECT_EQ(over.status, DecodeStatus::outputTooLarge);
        EXPECT_TRUE(over.bytes.empty());
        EXPECT_EQ(platform::lzfse::decode(stream, 0).status, DecodeStatus::outputTooLarge);
    }
}

TEST(LzfseDecode, EveryPrefixOfAStreamIsTruncated) {
    for (const char* name : {"json_600", "json_5k", "crafted_multiblock"}) {
        SCOPED_TRACE(name);
        const Bytes stream = readVector(std::string(name) + ".lzfse");
        // Runs from the empty prefix to one byte short of the full stream, and each must be
        // reported as truncated, not corrupt. A vector with bytes after its end block would not
        // fit here, since its longer prefixes are complete streams.
        for (std::size_t n = 0; n < stream.size(); ++n) {
            const auto r = platform::lzfse::decode(std::span(stream).first(n), kLimit);
            ASSERT_EQ(r.status, DecodeStatus::truncated) << "prefix " << n;
        }
    }
}

// Single-bit damage anywhere must end in a clean result or a clean error (run under ASan).
TEST(LzfseDecode, FlippedBitsNeverEscapeTheBuffers) {
    Bytes stream = readVector("crafted_multiblock.lzfse");
    const std::size_t size = readVector("crafted_multiblock.bin").size();
    int rejected = 0;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        // The lowest bit and one other, so every bit position of a field gets hit somewhere.
        for (const auto mask : {std::uint8_t{1}, static_cast<std::uint8_t>(2u << (i % 7))}) {
            stream[i] ^= mask;
            const auto r = platform::lzfse::decode(stream, size + 64);
            // Undone at once, so each trial sees a stream with exactly one damaged bit.
            stream[i] ^= mask;
            if (r.ok())
                EXPECT_LE(r.bytes.size(), size + 64);
            else
                ++rejected;
        }
    }
    // Without this the loop would also pass for a decoder that accepted everything.
    EXPECT_GT(rejected, 0);
}

TEST(LzfseDecode, ArbitraryBytesAreRejected) {
    std::mt19937 rng(5);
    for (std::size_t size : {0u, 1u, 3u, 4u, 12u, 40u, 800u, 5000u}) {
        for (int round = 0; round < 50; ++round) {
            Bytes junk(size);
            for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
            // Half of them get a valid magic so the block parsers see the junk.
            if (size >= 4 && round % 2 == 1) {
                // Odd rounds 1, 3, 5 and 7 give round / 2 = 0, 1, 2 and 3, so the four magics take
                // turns. Sizes below 4 cannot hold one and stay pure junk.
                static constexpr std::uint32_t magics[] = {kRaw, kLzvn, 0x31787662, kLzfse};
                std::memcpy(junk.data(), &magics[round / 2 % 4], 4);
            }
            EXPECT_NE(platform::lzfse::decode(junk, 1 << 20).status, DecodeStatus::ok) << size;
        }
    }
}

// Builds a header of magic, raw size and payload size, both little-endian, then the payload and
// the end block: 16 bytes more than the payload. The raw size is written as given and never
// checked against the opcodes, which lets a test declare a wrong one.
Bytes lzvnStream(std::uint32_t rawBytes, const Bytes& payload) {
    Bytes s = {'b', 'v', 'x', 'n'};
    for (std::uint32_t v : {rawBytes, static_cast<std::uint32_t>(payload.size())})
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    s.insert(s.end(), payload.begin(), payload.end());
    s.insert(s.end(), {'b', 'v', 'x', '$'});
    return s;
}

TEST(LzfseDecode, LzvnBlocksMustBeExact) {
    const Bytes eos = {0x06, 0, 0, 0, 0, 0, 0, 0};
    auto with = [&](Bytes ops) {
        ops.insert(ops.end(), eos.begin(), eos.end());
        return ops;
    };
    struct Case {
        const char* name;
        Bytes stream;
        DecodeStatus expected;
    };
    // In the first case 0xE3 copies three literals and 0x08 0x03 copies four bytes from distance
    // 3, giving "abcabca", the 7 bytes declared. The bad-distance cases declare the size their
    // opcodes would have produced, such as 2 + 4 = 6 for the match that reaches too far back, so
    // that a size mismatch cannot be what gets them refused.
    const Case cases[] = {
        {"literals then a small-distance match", lzvnStream(7, with({0xE3, 'a', 'b', 'c', 0x08, 0x03})),
         DecodeStatus::ok},
        {"repeat match before any distance", lzvnStream(3, with({0xF3})), DecodeStatus::corrupt},
        {"match reaching before the output", lzvnStream(6, with({0xE2, 'a', 'b', 0x08, 0x03})),
         DecodeStatus::corrupt},
        {"distance zero", lzvnStream(5, with({0xE2, 'a', 'b', 0x00, 0x00})), DecodeStatus::corrupt},
        {"empty block", lzvnStream(0, eos), DecodeStatus::corrupt},
        {"output short of the declared size", lzvnStream(4, with({0xE3, 'a', 'b', 'c'})),
         DecodeStatus::corrupt},
        {"output beyond the declared size", lzvnStream(2, with({0xE3, 'a', 'b', 'c'})),
         DecodeStatus::corrupt},
        {"bytes after the end opcode", lzvnStream(3, with({0xE3, 'a', 'b', 'c', 0x0E}) + Bytes{0}),
         DecodeStatus::corrupt},
        {"no end opcode", lzvnStream(3, {0xE3, 'a', 'b', 'c'}), DecodeStatus::corrupt},
        {"literals past the payload", lzvnStream(15, {0xEF, 'a', 'b'}), DecodeStatus::corrupt},
        {"undefined opcode 0x1E", lzvnStream(3, with({0xE3, 'a', 'b', 'c', 0x1E})), DecodeStatus::corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::lzfse::decode(c.stream, 1 << 20).status, c.expected);
    }
}

// A stream of one LZVN block of `rawBytes` - `tail` copies of 'a' (one literal, then matches at
// distance 1), then a raw block of `tail` zero bytes: a small stream that declares a lot.
Bytes largeDeclaringStream(std::uint64_t rawBytes, std::uint32_t tail) {
    const std::uint64_t lzvnBytes = rawBytes - tail;  // 1 + 4 + 271 k
    Bytes payload = {0xE1, 'a', 0x08, 0x01};          // literal 'a', then 4 bytes at distance 1
    // Each two-byte opcode repeats the last distance for 271 more bytes, so 100000 of them take
    // 200 kB of payload and stand for 27.1 MB of output.
    for (std::uint64_t made = 5; made < lzvnBytes; made += 271) payload.insert(payload.end(), {0xF0, 0xFF});
    payload.insert(payload.end(), {0x06, 0, 0, 0, 0, 0, 0, 0});
    // Must round up just as the loop above does, or the header would disagree with the payload.
    // For 27,100,005 raw bytes and a tail of 7, 27,099,998 are wanted, 100000 matches are needed
    // and the block makes 27,100,005; with the tail the stream declares 27,100,012.
    Bytes s = lzvnStream(static_cast<std::uint32_t>(5 + 271 * ((lzvnBytes - 5 + 270) / 271)), payload);
    // Drops the four bytes of the end block that lzvnStream added; it is put back after the raw
    // block, whose header has one size field instead of two.
    s.resize(s.size() - 4);  // before the end block: the raw block
    s.insert(s.end(), {'b', 'v', 'x', '-'});
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<std::uint8_t>(tail >> (8 * i)));
    s.insert(s.end(), tail, 0);
    s.insert(s.end(), {'b', 'v', 'x', '$'});
    return s;
}

TEST(LzfseDecode, DeclaredSizesAreCheckedBeforeAnythingIsAllocated) {
    const Bytes stream = largeDeclaringStream(5 + 271 * 100000, 7);
    const std::size_t declared = 5 + 271 * 100000 + 7;
    std::vector<std::size_t> asked;
    Bytes out;
    // Logs each request, so the test can tell whether and how often the decoder asked for memory.
    // The vector outlives the calls, which keeps the returned pointer valid while the decoder
    // writes.
    const auto allocate = [&](std::size_t n) {
        asked.push_back(n);
        out.resize(n);
        return out.data();
    };
    // Starting trailing at 99 proves that the decoder writes the 0 expected below.
    std::size_t decoded = 0, trailing = 99;
    EXPECT_EQ(platform::lzfse::decodeInto(stream, declared - 1, allocate, &decoded, &trailing),
              DecodeStatus::outputTooLarge);
    EXPECT_TRUE(asked.empty()) << "refused from the headers, before the output was allocated";

    EXPECT_EQ(platform::lzfse::decodeInto(stream, declared, allocate, &decoded, &trailing), DecodeStatus::ok);
    EXPECT_EQ(asked, std::vector<std::size_t>{declared}) << "allocated once, at its final size";
    EXPECT_EQ(decoded, declared);
    EXPECT_EQ(trailing, 0u);
    EXPECT_EQ(std::count(out.begin(), out.end() - 7, 'a'), static_cast<long>(declared - 7));
    EXPECT_EQ(std::count(out.end() - 7, out.end(), 0), 7);

    // A stream cut short is known to be truncated before its output is allocated.
    asked.clear();
    // Nine bytes are the end block and five of the seven raw bytes, so the cut falls inside the
    // last payload.
    EXPECT_EQ(platform::lzfse::decodeInto(std::span(stream).first(stream.size() - 9), declared, allocate,
                                          &decoded, &trailing),
              DecodeStatus::truncated);
    EXPECT_TRUE(asked.empty());
    // An allocator that returns null is reported with the same status as an exceeded limit.
    EXPECT_EQ(platform::lzfse::decodeInto(
                  stream, declared, [](std::size_t) { return nullptr; }, &decoded, &trailing),
              DecodeStatus::outputTooLarge);
}

// [SECTION] Round trips

// Text-like data with many short and long repeats at varied distances.
Bytes structuredBytes(std::size_t n, unsigned seed) {
    static const char* words[] = {"bay", "liftgate", "\"tSec\":", "door", "cable", "0.25,", "steering", "\n"};
    // The standard fixes the sequence mt19937 gives for a seed, so the same arguments produce the
    // same bytes with every standard library.
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(n + 64);
    while (b.size() < n) {
        const unsigned pick = rng() % 10;
        if (pick < 8) {
            const char* w = words[pick];
            b.insert(b.end(), w, w + std::strlen(w));
        } else if (pick == 8 && b.size() > 300) {
            const std::size_t from = b.size() - 1 - rng() % (b.size() - 1);
            const std::size_t len = 1 + rng() % 300;
            // The vector grows with each push, so i stays below b.size() - from and the index is
            // simply from + i, always in range. The copy may run into bytes it has just written:
            // with from at the last byte, that byte is repeated len times.
            for (std::size_t i = 0; i < len; ++i) b.push_back(b[from + i % (b.size() - from)]);
        } else {
            b.push_back(static_cast<std::uint8_t>(rng()));
        }
    }
    // The last word or copy may overshoot n, so the excess is cut off.
    b.resize(n);
    return b;
}

TEST(LzfseRoundTrip, InputsOfManySizesComeBackAndPickTheReferenceBlocks) {
    struct Case {
        const char* name;
        Bytes input;
        std::uint32_t firstBlock;
    };
    Bytes longRun(300000, 'z');  // beyond the long-match cap: one match split many times
    Bytes manyMatches;           // more than a block's worth of short matches
    for (int i = 0; manyMatches.size() < 400000; ++i) {
        // Makes short records such as "k3=12;" for i = 1000. The two counters wrap at different
        // values, so matches stay short and plentiful.
        const std::string s = "k" + std::to_string(i % 997) + "=" + std::to_string(i % 13) + ";";
        manyMatches.insert(manyMatches.end(), s.begin(), s.end());
    }
    // The sizes sit on both sides of the encoder's switches. Below 4096 bytes the first block is
    // LZVN, or raw when the input is too short or does not shrink; from 4096 up it is LZFSE, even
    // for random data. Empty input still begins with a raw block.
    const Case cases[] = {
        {"empty", {}, kRaw},
        {"1 byte", randomBytes(1, 1), kRaw},
        {"7 bytes", structuredBytes(7, 2), kRaw},
        {"8 zero bytes (too short to search)", Bytes(8, 0), kRaw},
        {"64 zero bytes", Bytes(64, 0), kLzvn},
        {"8 random bytes", randomBytes(8, 3), kRaw},
        {"4095 structured", structuredBytes(4095, 4), kLzvn},
        {"4095 random", randomBytes(4095, 5), kRaw},
        {"4096 structured", structuredBytes(4096, 6), kLzfse},
        {"4096 random", randomBytes(4096, 7), kLzfse},
        {"39984 random (literal limit)", randomBytes(39984, 8), kLzfse},
        {"39985 random", randomBytes(39985, 9), kLzfse},
        {"80000 random", randomBytes(80000, 10), kLzfse},
        {"300000 of one byte", longRun, kLzfse},
        {"match limit", manyMatches, kLzfse},
        {"1 MiB structured", structuredBytes(1 << 20, 11), kLzfse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes encoded = platform::lzfse::encode(c.input);
        EXPECT_EQ(firstMagic(encoded), c.firstBlock);
        // Progress, when asked for, never changes the stream.
        std::size_t lastDone = 0;
        // Reported progress must never go backwards or pass the input size.
        EXPECT_TRUE(platform::lzfse::encode(c.input, [&](std::size_t done) {
                        EXPECT_GE(done, lastDone);
                        EXPECT_LE(done, c.input.size());
                        lastDone = done;
                    }) == encoded);
        // The input size is the tightest limit that can succeed, so this also catches a stream
        // that declares too much; for the empty input it is 0.
        const auto r = platform::lzfse::decode(encoded, c.input.size());
        ASSERT_EQ(r.status, DecodeStatus::ok);
        EXPECT_TRUE(r.bytes == c.input);
    }
}

// Long runs and long repeats: each match is searched only so far, which must leave these streams
// exactly as an unbounded search writes them (the sizes it wrote) and decode back.
TEST(LzfseRoundTrip, LongRunsAndRepeatsComeBackAtTheUnboundedSearchsSize) {
    constexpr std::size_t n = 3 << 20;  // several times the search limit
    Bytes zeros(n, 0), abc(n), period(n);
    for (std::size_t i = 0; i < n; ++i) abc[i] = static_cast<std::uint8_t>("abc"[i % 3]);
    for (std::size_t i = 0; i < n; ++i) {
        // j starts again from 0 at every multiple of 100000, so each stretch repeats the one
        // before it.
        const std::size_t j = i % 100000;
        period[i] = static_cast<std::uint8_t>((j * 7919 + (j >> 3)) & 0xFF);
    }
    Bytes runThenText = zeros;  // a run that ends, then something else to match against it
    runThenText.resize(n / 2);
    const Bytes text = structuredBytes(n / 2, 12);
    runThenText.insert(runThenText.end(), text.begin(), text.end());
    // The cases refer to the vectors above instead of copying 3 MiB each, so those vectors must
    // outlive the array.
    const struct {
        const char* name;
        const Bytes& input;
        std::size_t size;  // 0: only the round trip is checked
    } cases[] = {
        {"3 MiB of zeros", zeros, 1989},
        {"a period of 3", abc, 1996},
        {"a period of 100000", period, 3236},
        {"a run, then text", runThenText, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes encoded = platform::lzfse::encode(c.input);
        if (c.size != 0) {
            // An exact size also catches a match split in a different place, which the round trip
            // below would not notice.
            EXPECT_EQ(encoded.size(), c.size);
        }
        const auto r = platform::lzfse::decode(encoded, c.input.size());
        ASSERT_EQ(r.status, DecodeStatus::ok);
        EXPECT_TRUE(r.bytes == c.input);
    }
}

}  // namespace
