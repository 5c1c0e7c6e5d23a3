/*
 * Converts a player state to and from its 48-byte wire form. Integers are split and joined by
 * shifts, so the byte order stays little-endian on any host, and floats travel as their 32-bit
 * patterns. `encodeBinary` and `decodeBinary` each spell out the same offsets, so a layout change
 * has to be made in both.
 */
#include "ZentrelNextKit/ZeroServerNetSync/ZeroServerStatePacket.h"

#include <bit>

namespace zentrel {

namespace {

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Widened to unsigned before shifting: a bare byte would promote to signed int, and 0x80 shifted
// by 24 would land in the sign bit.
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

float getFloat(const std::uint8_t* p) {
    return std::bit_cast<float>(get32(p));
}
void putFloat(std::uint8_t* p, float v) {
    put32(p, std::bit_cast<std::uint32_t>(v));
}

}  // namespace

// The range check comes before the cast because the cast itself accepts any byte: 6 would become
// an enum value with no name.
std::optional<ZeroServerMatchMode> matchModeFromRaw(std::uint8_t raw) {
    if (raw < 1 || raw > 5) return std::nullopt;
    return static_cast<ZeroServerMatchMode>(raw);
}

// The second component of `velocityXZ` is the speed along z, hence `velZ` from `.y`; the accessor
// packs it back the same way.
ZeroServerStatePacket::ZeroServerStatePacket(ZeroServerMatchMode mode, std::uint8_t playerSlot,
                                             std::uint32_t tick, platform::Float3 position, float yawRad,
                                             float pitchRad, platform::Float2 velocityXZ,
                                             std::uint32_t actionFlags, std::int32_t scoreValue,
                                             std::uint32_t timestampMs)
    : magic(magicValue),
      modeRaw(static_cast<std::uint8_t>(mode)),
      playerSlot(playerSlot),
      tick(tick),
      posX(position.x),
      posY(position.y),
      posZ(position.z),
      yawRad(yawRad),
      pitchRad(pitchRad),
      velX(velocityXZ.x),
      velZ(velocityXZ.y),
      actionFlags(actionFlags),
      scoreValue(scoreValue),
      timestampMs(timestampMs) {}

ZeroServerStatePacket::Bytes ZeroServerStatePacket::encodeBinary() const {
    Bytes b{};
    put16(&b[0], magic);
    b[2] = modeRaw;
    b[3] = playerSlot;
    put32(&b[4], tick);
    putFloat(&b[8], posX);
    putFloat(&b[12], posY);
    putFloat(&b[16], posZ);
    putFloat(&b[20], yawRad);
    putFloat(&b[24], pitchRad);
    putFloat(&b[28], velX);
    putFloat(&b[32], velZ);
    put32(&b[36], actionFlags);
    // Negative scores keep their bit pattern: -1 is sent as four 0xFF bytes, and the decoder's
    // cast back restores it.
    put32(&b[40], static_cast<std::uint32_t>(scoreValue));
    put32(&b[44], timestampMs);
    return b;
}

std::optional<ZeroServerStatePacket> ZeroServerStatePacket::decodeBinary(
    std::span<const std::uint8_t> bytes) {
    // This keeps every fixed offset below in bounds; the last read covers bytes 44 to 47.
    if (bytes.size() != expectedByteSize) return std::nullopt;
    const std::uint8_t* b = bytes.data();
    // The low byte of 0x5A54 comes first on the wire.
    if (b[0] != 0x54 || b[1] != 0x5A) return std::nullopt;
    ZeroServerStatePacket p;
    p.magic = magicValue;
    // Kept raw, so an unknown mode still decodes; `matchModeFromRaw` tells whether it names one.
    p.modeRaw = b[2];
    p.playerSlot = b[3];
    p.tick = get32(b + 4);
    p.posX = getFloat(b + 8);
    p.posY = getFloat(b + 12);
    p.posZ = getFloat(b + 16);
    p.yawRad = getFloat(b + 20);
    p.pitchRad = getFloat(b + 24);
    p.velX = getFloat(b + 28);
    p.velZ = getFloat(b + 32);
    p.actionFlags = get32(b + 36);
    p.scoreValue = static_cast<std::int32_t>(get32(b + 40));
    p.timestampMs = get32(b + 44);
    return p;
}

}  // namespace zentrel
