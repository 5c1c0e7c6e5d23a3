#pragma once
// Haptic patterns a play may name. Accepted everywhere and acted on nowhere: this platform has
// no haptic engine.

#include <array>
#include <cstdint>
#include <string_view>

#include "Platform/Core/RawValues.h"

namespace zentrel {

enum class ZentrelHapticSignature : std::uint8_t {
    heavyLatch,
    softClick,
    rumbleImpact,
    windGust,
    beatPulse,
    successChime,
};

inline constexpr platform::RawValues<ZentrelHapticSignature, 6> kZentrelHapticSignatureRawValues{{{
    {ZentrelHapticSignature::heavyLatch, "heavyLatch"},
    {ZentrelHapticSignature::softClick, "softClick"},
    {ZentrelHapticSignature::rumbleImpact, "rumbleImpact"},
    {ZentrelHapticSignature::windGust, "windGust"},
    {ZentrelHapticSignature::beatPulse, "beatPulse"},
    {ZentrelHapticSignature::successChime, "successChime"},
}}};
static_assert(kZentrelHapticSignatureRawValues.listsEveryCaseInOrder());

constexpr std::string_view rawValue(ZentrelHapticSignature signature) {
    return kZentrelHapticSignatureRawValues.rawValue(signature);
}

}  // namespace zentrel
