#pragma once
// Raw DEFLATE streams (RFC 1951: no zlib header, no checksum) into caller-sized buffers, the way
// the platform's buffer compression calls behave.
//     std::vector<std::uint8_t> out(capacity);
//     std::size_t n = platform::rawDeflateEncodeBuffer(out, input);   // 0: failed or did not fit
//     n = platform::rawDeflateDecodeBuffer(out, compressed);            // 0: not a DEFLATE stream
// Pure functions: any thread.

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// Compression level 9: our payloads are small and user-visible, so size matters more than time.
inline constexpr int kRawDeflateDefaultLevel = 9;

// Compresses all of src into dst. Returns the bytes written, or 0 when the stream does not fit
// in dst or zlib fails. An empty src still gives a (two-byte) stream if dst has room.
std::size_t rawDeflateEncodeBuffer(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src,
                                   int level = kRawDeflateDefaultLevel);

// Inflates src into dst and returns the bytes written. Output beyond dst.size() is cut off and
// dst.size() is returned. A stream that is corrupt, or ends before its final block while dst
// still had room, gives 0: those bytes are not a DEFLATE stream, whatever came out before the
// fault. Inflation never writes or allocates past dst, whatever src claims.
std::size_t rawDeflateDecodeBuffer(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src);

}  // namespace platform
