#pragma once
// What one line received by the bridge means: its bytes as UTF-8 text through the share decoder.
// Pure functions, any thread; kept apart from the bridge's networking so the receive path can be
// fuzzed on its own.

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"

#include <cstdint>
#include <optional>
#include <span>

namespace zentrel::BonjourFraming {

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(std::span<const std::uint8_t> bytes);

// No result if the bytes are not UTF-8 or do not decode as a share code (white space around the
// code, such as its line feed, is allowed).
std::optional<Zentrel3DBlueprint> decodeFramedPacket(std::span<const std::uint8_t> bytes);

}  // namespace zentrel::BonjourFraming
