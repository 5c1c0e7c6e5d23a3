#pragma once
// LZFSE streams, the format of Apple's compression library: raw, LZVN and LZFSE blocks.
//
//     std::vector<std::uint8_t> blob = platform::lzfse::encode(bytes);
//     platform::lzfse::DecodeResult r = platform::lzfse::decode(blob, 1 << 20);
//     if (!r.ok()) { ... platform::lzfse::describe(r.status) ... }
//
// The encoder picks blocks like the reference encoder: raw below 8 bytes, LZVN below 4096 bytes
// when that is smaller, LZFSE from 4096 bytes on; its output matches the reference byte for byte.
// The decoder checks every field it relies on, never reads outside the stream, never writes or
// allocates more than the caller's output limit, and rejects streams that the reference decoder
// quietly accepts with wrong data (a block that produces more or less than it declares, literal
// bits taken from before their payload).
// Pure functions: any thread, no shared state.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::lzfse {

enum class DecodeStatus {
    ok,
    truncated,       // the stream ends inside a block or before its end-of-stream block
    corrupt,         // a field or a bit stream is invalid
    outputTooLarge,  // the output would exceed the caller's limit
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::corrupt;
    std::vector<std::uint8_t> bytes;  // empty unless ok
    // Bytes after the end-of-stream block; they are ignored, as the reference decoder does.
    std::size_t trailingBytes = 0;

    bool ok() const { return status == DecodeStatus::ok; }
};

// outputLimit: the most bytes the stream may decode to, e.g. 1 << 20 for a small document.
DecodeResult decode(std::span<const std::uint8_t> stream, std::size_t outputLimit);

// Never fails short of running out of memory.
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> input);

// A short English sentence for messages, e.g. "truncated LZFSE stream".
const char* describe(DecodeStatus status);

}  // namespace platform::lzfse
