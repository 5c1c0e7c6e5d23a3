#pragma once
// One player's state at one tick, as it travels between the devices of a peer match: a fixed
// 48-byte little-endian record, copied straight to the wire.

#include "Platform/Core/SimdMath.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace zentrel {

enum class ZeroServerMatchMode : std::uint8_t {
    dominoesMatch4P = 1,
    golfMatchPlay1v1 = 2,
    stormRescueCoop2P = 3,
    bastionDefense4P = 4,
    workshopReview2P = 5,
};

// 1-5 only; anything else is no mode.
[[nodiscard]] std::optional<ZeroServerMatchMode> matchModeFromRaw(std::uint8_t raw);

struct ZeroServerStatePacket {
    static constexpr std::uint16_t magicValue = 0x5A54;
    static constexpr std::size_t expectedByteSize = 48;
    using Bytes = std::array<std::uint8_t, expectedByteSize>;

    std::uint16_t magic = magicValue;
    std::uint8_t modeRaw = 0;
    std::uint8_t playerSlot = 0;
    std::uint32_t tick = 0;
    float posX = 0, posY = 0, posZ = 0;
    float yawRad = 0;
    float pitchRad = 0;
    float velX = 0, velZ = 0;
    std::uint32_t actionFlags = 0;
    std::int32_t scoreValue = 0;
    std::uint32_t timestampMs = 0;

    ZeroServerStatePacket() = default;
    ZeroServerStatePacket(ZeroServerMatchMode mode, std::uint8_t playerSlot, std::uint32_t tick,
                          platform::Float3 position, float yawRad, float pitchRad,
                          platform::Float2 velocityXZ, std::uint32_t actionFlags, std::int32_t scoreValue,
                          std::uint32_t timestampMs);

    platform::Float3 position() const { return {posX, posY, posZ}; }
    platform::Float2 velocityXZ() const { return {velX, velZ}; }

    Bytes encodeBinary() const;
    // Exactly 48 bytes starting with the magic; every other field, NaN floats included, is taken as is.
    [[nodiscard]] static std::optional<ZeroServerStatePacket> decodeBinary(
        std::span<const std::uint8_t> bytes);

    // Numeric comparison: a NaN field makes two packets differ.
    friend bool operator==(const ZeroServerStatePacket&, const ZeroServerStatePacket&) = default;
};

}  // namespace zentrel
