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
#include <functional>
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
// The block headers are read first: a stream that is cut short, has a broken header or declares
// more than the limit is refused before anything is allocated or decoded, and the output is
// allocated once, at its final size.
DecodeResult decode(std::span<const std::uint8_t> stream, std::size_t outputLimit);

// For callers that own the output's memory (a command writing a file): `allocate(n)` is called at
// most once, with the size the headers declare, after they have been checked against the limit;
// its memory need not be initialised (nullptr gives outputTooLarge). On ok the output holds
// *decodedBytes bytes and *trailingBytes says what followed the end block (both may be null).
DecodeStatus decodeInto(std::span<const std::uint8_t> stream, std::size_t outputLimit,
                        const std::function<std::uint8_t*(std::size_t)>& allocate, std::size_t* decodedBytes,
                        std::size_t* trailingBytes);

// Never fails short of running out of memory. Its cost is linear in the input for every kind of
// data. `progress`, when given, is told now and then how many input bytes are done.
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> input,
                                 const std::function<void(std::size_t done)>& progress = {});

// A short English sentence for messages, e.g. "truncated LZFSE stream".
const char* describe(DecodeStatus status);

}  // namespace platform::lzfse
