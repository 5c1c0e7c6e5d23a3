#pragma once
// The LZVN block payload (internal to the LZFSE codec).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::lzfse::detail {

// Decodes an LZVN payload into out[start, start + rawBytes); out[0, start) is the stream's
// earlier output, which matches may reach into. out must hold at least start + rawBytes bytes.
// True only if the payload ends with its end-of-stream opcode exactly at payload.end() and
// produced exactly rawBytes bytes.
bool decodeLzvnPayload(std::span<const std::uint8_t> payload, std::uint8_t* out, std::size_t start,
                       std::size_t rawBytes);

// The LZVN payload for input, end-of-stream opcode included, as the reference encoder writes
// it. input must hold at least 8 bytes.
std::vector<std::uint8_t> encodeLzvnPayload(std::span<const std::uint8_t> input);

}  // namespace platform::lzfse::detail
