/*
 * Pins the 48-byte wire form of a state packet. A sample packet is encoded and read back at fixed
 * offsets, then altered copies of the same bytes show which input the decoder refuses, and round
 * trips show that fields and NaN bits survive. The decoder checks length and magic but lets an
 * unknown mode through as a raw number; matchModeFromRaw tells known modes from unknown ones.
 */
#include "ZentrelNextKit/ZeroServerNetSync/ZeroServerStatePacket.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zentrel::ZeroServerMatchMode;
using zentrel::ZeroServerStatePacket;

// The field values differ from one another, so two swapped fields show up, and the floats are
// exact in binary. The tick's four bytes differ as well, which makes a wrong byte order visible.
ZeroServerStatePacket samplePacket() {
    return ZeroServerStatePacket(ZeroServerMatchMode::stormRescueCoop2P, 7, 0x01020304, {1.5f, -2.25f, 3.0f},
                                 0.5f, -0.125f, {4.0f, -8.0f}, 0xA0B0C0D0, -42, 0xDEADBEEF);
}

// Each byte is widened before the shift, since a byte such as 0xDE would otherwise be promoted to
// int and shifted by 24 into the sign bit. Bytes 04 03 02 01 give 0x01020304.
std::uint32_t le32(const ZeroServerStatePacket::Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

TEST(ZeroServerStatePacketTest, FieldsSitAtTheirOffsetsLittleEndian) {
    const auto b = samplePacket().encodeBinary();
    // 4 single bytes plus 11 fields of 4 bytes make 48.
    ASSERT_EQ(b.size(), 48u);
    EXPECT_EQ(b[0], 0x54);
    EXPECT_EQ(b[1], 0x5A);
    EXPECT_EQ(b[2], 3);  // stormRescueCoop2P
    EXPECT_EQ(b[3], 7);
    struct Field {
        const char* name;
        std::size_t offset;
        std::uint32_t bits;
    };
    // Floats are compared by bit pattern and the score as two's complement, where -42 is
    // 0xFFFFFFD6, so one table of 32-bit values covers the three field types.
    const Field fields[] = {
        {"tick", 4, 0x01020304},
        {"posX", 8, std::bit_cast<std::uint32_t>(1.5f)},
        {"posY", 12, std::bit_cast<std::uint32_t>(-2.25f)},
        {"posZ", 16, std::bit_cast<std::uint32_t>(3.0f)},
        {"yawRad", 20, std::bit_cast<std::uint32_t>(0.5f)},
        {"pitchRad", 24, std::bit_cast<std::uint32_t>(-0.125f)},
        {"velX", 28, std::bit_cast<std::uint32_t>(4.0f)},
        {"velZ", 32, std::bit_cast<std::uint32_t>(-8.0f)},
        {"actionFlags", 36, 0xA0B0C0D0},
        {"scoreValue", 40, static_cast<std::uint32_t>(-42)},
        {"timestampMs", 44, 0xDEADBEEF},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(le32(b, f.offset), f.bits);
    }
    EXPECT_EQ(b[4], 0x04);  // lowest byte first
}

TEST(ZeroServerStatePacketTest, DecodesOnlyExactly48BytesWithTheMagic) {
    const auto good = samplePacket().encodeBinary();
    // Works on a new copy of the good bytes, so a case differs from them in one place.
    auto withByte = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> v(good.begin(), good.end());
        v[at] = value;
        return v;
    };
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool decodes;
    };
    std::vector<std::uint8_t> swapped(good.begin(), good.end());
    // Gives 0x5A then 0x54, the order a big-endian writer would produce.
    std::swap(swapped[0], swapped[1]);
    std::vector<std::uint8_t> longer(good.begin(), good.end());
    longer.push_back(0);
    const Case cases[] = {
        {"exact", {good.begin(), good.end()}, true},
        {"47 bytes", {good.begin(), good.end() - 1}, false},
        {"49 bytes", longer, false},
        {"empty", {}, false},
        {"swapped magic", swapped, false},
        {"first magic byte wrong", withByte(0, 0x55), false},
        {"mode 0", withByte(2, 0), true},
        {"mode 255", withByte(2, 255), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeroServerStatePacket::decodeBinary(c.bytes).has_value(), c.decodes);
    }
    // The unknown mode is kept as received and not replaced by a default, which leaves the choice
    // to the caller.
    EXPECT_EQ(ZeroServerStatePacket::decodeBinary(withByte(2, 0))->modeRaw, 0);
}

TEST(ZeroServerStatePacketTest, RoundTripsEveryFieldAndKeepsNaNBits) {
    const auto p = samplePacket();
    EXPECT_EQ(ZeroServerStatePacket::decodeBinary(p.encodeBinary()), p);

    auto withNaN = p;
    withNaN.posY = std::nanf("");
    const auto decoded = ZeroServerStatePacket::decodeBinary(withNaN.encodeBinary());
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(std::isnan(decoded->posY));
    // NaN is unequal to itself, so the packets differ although nothing was lost. Comparing the
    // encoded bytes is what shows that the NaN kept its bits.
    EXPECT_NE(*decoded, withNaN);  // compared numerically
    EXPECT_EQ(decoded->encodeBinary(), withNaN.encodeBinary());
}

// Both edges are tried from each side, 0 and 1, then 5 and 6, along with 255, the largest value
// the mode byte can hold.
TEST(ZeroServerStatePacketTest, ModesFromRawAcceptOneToFive) {
    EXPECT_FALSE(zentrel::matchModeFromRaw(0));
    EXPECT_EQ(zentrel::matchModeFromRaw(1), ZeroServerMatchMode::dominoesMatch4P);
    EXPECT_EQ(zentrel::matchModeFromRaw(5), ZeroServerMatchMode::workshopReview2P);
    EXPECT_FALSE(zentrel::matchModeFromRaw(6));
    EXPECT_FALSE(zentrel::matchModeFromRaw(255));
}

}  // namespace
