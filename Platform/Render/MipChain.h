#pragma once
// The mip levels of an 8-bit, four-channel texture, built on the CPU. Mesa's software rasteriser
// generates mipmaps with a blit whose shader it compiles again on every start (50–90 ms per
// texture format, and its shader cache does not keep it); these levels cost well under a
// millisecond for the garage's textures.
// Each texel is the rounded-up mean of two horizontal pairs, then of those two means: bit for bit
// what that blit computes when each side halves exactly (a GL test holds the two equal).
// Stateless; any thread.

#include <cstdint>
#include <span>
#include <vector>

namespace platform::mipChain {

// Whether the levels below match the driver's: both sides are powers of two.
bool isExact(int width, int height);

// The next level of `pixels` (width × height texels of 4 bytes, rows in any order): max(width / 2, 1)
// by max(height / 2, 1) texels, rows in the same order. A side of 1 pairs each texel with itself.
std::vector<std::uint8_t> halve(std::span<const std::uint8_t> pixels, int width, int height);

}  // namespace platform::mipChain
