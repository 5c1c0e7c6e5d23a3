// Raw DEFLATE on zlib (windowBits -15).
// [X] Whole-buffer encode and decode with the platform's size rules.
// [ ] No streaming, no zlib or gzip framing.

#include "Platform/Compression/RawDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace platform {

namespace {
constexpr int kRawWindowBits = -15;
constexpr std::size_t kChunk = UINT_MAX;  // zlib counts in uInt
}  // namespace

std::size_t rawDeflateEncodeBuffer(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src, int level) {
    if (dst.empty()) return 0;
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
    std::size_t inPos = 0, outPos = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        const std::size_t inLeft = src.size() - inPos, outLeft = dst.size() - outPos;
        zs.next_in = const_cast<Bytef*>(src.data() + inPos);
        zs.avail_in = static_cast<uInt>(std::min(inLeft, kChunk));
        zs.next_out = dst.data() + outPos;
        zs.avail_out = static_cast<uInt>(std::min(outLeft, kChunk));
        const uInt availIn = zs.avail_in, availOut = zs.avail_out;
        const bool last = inLeft <= kChunk;
        rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
        inPos += availIn - zs.avail_in;
        outPos += availOut - zs.avail_out;
        if (rc == Z_OK && outPos == dst.size()) rc = Z_BUF_ERROR;  // full before the stream ended
        if (rc == Z_BUF_ERROR) break;
    }
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? outPos : 0;
}

std::size_t rawDeflateDecodeBuffer(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src) {
    if (dst.empty()) return 0;
    z_stream zs{};
    if (inflateInit2(&zs, kRawWindowBits) != Z_OK) return 0;
    std::size_t inPos = 0, outPos = 0;
    int rc = Z_OK;
    for (;;) {
        const std::size_t inLeft = src.size() - inPos, outLeft = dst.size() - outPos;
        zs.next_in = const_cast<Bytef*>(src.data() + inPos);
        zs.avail_in = static_cast<uInt>(std::min(inLeft, kChunk));
        zs.next_out = dst.data() + outPos;
        zs.avail_out = static_cast<uInt>(std::min(outLeft, kChunk));
        const uInt availIn = zs.avail_in, availOut = zs.avail_out;
        rc = inflate(&zs, Z_NO_FLUSH);
        inPos += availIn - zs.avail_in;
        outPos += availOut - zs.avail_out;
        if (rc == Z_STREAM_END || outPos == dst.size()) break;
        // No progress possible: input exhausted before the end, or corrupt data.
        if (rc != Z_OK || (availIn == zs.avail_in && availOut == zs.avail_out)) break;
    }
    inflateEnd(&zs);
    if (rc == Z_STREAM_END || outPos == dst.size()) return outPos;
    return 0;
}

}  // namespace platform
