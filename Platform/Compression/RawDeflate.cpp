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
// Larger buffers are handed over in pieces of at most this size.
constexpr std::size_t kChunk = UINT_MAX;  // zlib counts in uInt

// One stream per thread, reset between calls: setting up a deflate stream allocates about 256 KiB,
// which costs more than compressing a small document.
struct Deflater {
    z_stream zs{};
    int level = 0;
    bool ready = false;
    z_stream* get(int wanted) {
        // A reset keeps the level the stream was set up with, so a different level needs a new
        // stream.
        if (ready && level == wanted) {
            if (deflateReset(&zs) == Z_OK) return &zs;
            release();
        }
        release();
        zs = z_stream{};
        if (deflateInit2(&zs, wanted, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return nullptr;
        // Set only after a successful set-up, so release() ends no stream that was not started.
        ready = true;
        level = wanted;
        return &zs;
    }
    void release() {
        if (ready) deflateEnd(&zs);
        ready = false;
    }
    ~Deflater() { release(); }
};

struct Inflater {
    z_stream zs{};
    bool ready = false;
    // There is no level to match here, so one stream serves every call on the thread.
    z_stream* get() {
        if (ready) {
            if (inflateReset(&zs) == Z_OK) return &zs;
            inflateEnd(&zs);
            ready = false;
        }
        zs = z_stream{};
        if (inflateInit2(&zs, kRawWindowBits) != Z_OK) return nullptr;
        ready = true;
        return &zs;
    }
    ~Inflater() {
        if (ready) inflateEnd(&zs);
    }
};

// Each thread has its own pair, which needs no lock and is freed by the destructors when the
// thread ends.
thread_local Deflater deflater;
thread_local Inflater inflater;
}  // namespace

std::size_t rawDeflateEncodeBuffer(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src,
                                   int level) {
    if (dst.empty()) return 0;
    z_stream* stream = deflater.get(level);
    if (!stream) return 0;
    z_stream& zs = *stream;
    std::size_t inPos = 0, outPos = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        // Progress is kept in size_t and zlib's pointers and counts are set afresh on each pass,
        // so the totals may exceed uInt.
        const std::size_t inLeft = src.size() - inPos, outLeft = dst.size() - outPos;
        zs.next_in = const_cast<Bytef*>(src.data() + inPos);
        zs.avail_in = static_cast<uInt>(std::min(inLeft, kChunk));
        zs.next_out = dst.data() + outPos;
        zs.avail_out = static_cast<uInt>(std::min(outLeft, kChunk));
        const uInt availIn = zs.avail_in, availOut = zs.avail_out;
        const bool last = inLeft <= kChunk;
        // Z_FINISH is held back until the remaining input fits in one piece; sent earlier, it
        // would close the stream before all of src was in.
        rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
        inPos += availIn - zs.avail_in;
        outPos += availOut - zs.avail_out;
        // deflate can return Z_OK when it merely ran out of output. Without this the loop would go
        // on with no room left.
        if (rc == Z_OK && outPos == dst.size()) rc = Z_BUF_ERROR;  // full before the stream ended
        if (rc == Z_BUF_ERROR) break;
    }
    // Output that was cut short is reported as 0, even though dst has been partly written.
    return rc == Z_STREAM_END ? outPos : 0;
}

std::size_t rawDeflateDecodeBuffer(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src) {
    if (dst.empty()) return 0;
    z_stream* stream = inflater.get();
    if (!stream) return 0;
    z_stream& zs = *stream;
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
        // A full dst ends the loop even if the stream has more to give.
        if (rc == Z_STREAM_END || outPos == dst.size()) break;
        // No progress possible: input exhausted before the end, or corrupt data.
        if (rc != Z_OK || (availIn == zs.avail_in && availOut == zs.avail_out)) break;
    }
    // Filling dst counts as success whatever rc says. Input left over after the end of the stream
    // is not looked at.
    if (rc == Z_STREAM_END || outPos == dst.size()) return outPos;
    return 0;
}

}  // namespace platform
