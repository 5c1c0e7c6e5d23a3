#pragma once
// Haptic patterns a play may name. Accepted everywhere and acted on nowhere: this platform has
// no haptic engine.

#include <array>
#include <cstdint>
#include <string_view>

namespace zentrel {

enum class ZentrelHapticSignature : std::uint8_t {
    heavyLatch,
    softClick,
    rumbleImpact,
    windGust,
    beatPulse,
    successChime,
};

constexpr std::string_view rawValue(ZentrelHapticSignature signature) {
    constexpr std::array<std::string_view, 6> names = {"heavyLatch", "softClick", "rumbleImpact",
                                                       "windGust",   "beatPulse", "successChime"};
    return names[static_cast<std::size_t>(signature)];
}

}  // namespace zentrel
