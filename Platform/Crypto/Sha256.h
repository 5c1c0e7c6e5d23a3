#pragma once
// SHA-256 digests and hexadecimal text, over OpenSSL's EVP interface.
//     platform::Sha256Digest d = platform::sha256("abc");
//     std::string hex = platform::hexLower(d);   // "ba7816bf..."
// Pure functions: any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Aborts only if OpenSSL itself is unusable (no SHA-256 provider, out of memory).
Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);

// Two digits per byte: "0a1b".
std::string hexLower(std::span<const std::uint8_t> bytes);
std::string hexUpper(std::span<const std::uint8_t> bytes);

// Either case; no result on an odd length or a non-hex character.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> bytesFromHex(std::string_view hex);

}  // namespace platform
