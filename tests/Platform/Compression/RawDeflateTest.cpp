/*
 * Runs byte vectors through the raw deflate encoder and decoder, and pins down what comes out when
 * the output buffer is too small or the input is no stream. Both helpers allocate the capacity
 * they are given, let the codec fill it and shrink to the returned byte count, so an empty vector
 * means failure.
 */
#include "Platform/Compression/RawDeflate.h"
#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace platform;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encode(const Bytes& src, std::size_t capacity) {
    Bytes out(capacity);
    out.resize(rawDeflateEncodeBuffer(out, src));
    return out;
}

Bytes decode(const Bytes& src, std::size_t capacity) {
    Bytes out(capacity);
    out.resize(rawDeflateDecodeBuffer(out, src));
    return out;
}

}  // namespace

TEST(RawDeflateTest, RoundTripsWhateverTheContent) {
    const std::string text = R"({"flags":{"carDoor":true},"kind":"roomLayout","nodes":[]})";
    const struct {
        const char* name;
        Bytes input;
    } cases[] = {
        {"json text", Bytes(text.begin(), text.end())},
        {"one byte", Bytes{42}},
        {"incompressible 64 KiB", randomBytes(65536, 1)},
        {"long run", Bytes(300000, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Noise grows a little when deflated, because block headers come on top of the stored
        // bytes; hence the extra 256.
        const Bytes packed = encode(c.input, c.input.size() + 256);
        ASSERT_FALSE(packed.empty());
        EXPECT_EQ(decode(packed, c.input.size()), c.input);
    }
}

TEST(RawDeflateTest, EncodeGivesNothingWhenTheStreamDoesNotFit) {
    const Bytes noise = randomBytes(1000, 2);
    EXPECT_TRUE(encode(noise, 900).empty());
    EXPECT_TRUE(encode(noise, 0).empty());
    EXPECT_FALSE(encode(noise, 1100).empty());
    EXPECT_FALSE(encode({}, 16).empty());  // an empty stream is still a stream
}

TEST(RawDeflateTest, DecodeCutsOffAtTheBufferAndRejectsNonStreams) {
    const Bytes zeros(200000, 0);
    const Bytes packed = encode(zeros, zeros.size() + 256);
    // A short buffer is no error when decoding: it is filled with the first 65536 of the 200000
    // zeros, so a full result may be only a prefix.
    EXPECT_EQ(decode(packed, 65536), Bytes(65536, 0));

    const Bytes small = encode(randomBytes(1000, 3), 1300);
    const Bytes truncated(small.begin(), small.end() - 1);
    const std::string json = R"({"a":1})";
    Bytes zlibFramed = encode(Bytes(json.begin(), json.end()), 64);
    // Raw deflate has no header, so the decoder must not skip these two zlib bytes.
    zlibFramed.insert(zlibFramed.begin(), {0x78, 0x9c});
    // 0x07 is binary 111: the final-block bit plus block type 3, which deflate reserves.
    const struct {
        const char* name;
        Bytes input;
    } bad[] = {
        {"empty", {}},
        {"truncated stream", truncated},
        {"zlib header", zlibFramed},
        {"plain json", Bytes(json.begin(), json.end())},
        {"reserved block type", Bytes{0x07, 0x00}},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(decode(c.input, 65536).empty());
    }
}
