/*
 * Turns an LZVN payload back into bytes with one loop over its opcodes. A 256-entry table, built
 * at compile time, sorts each opcode byte into a kind; the switch then reads literal count, match
 * length and distance, and a shared tail copies the literals first and the match after them. The
 * last distance given is remembered for opcodes that carry none. Counts are checked against the
 * payload and the room left before a copy, and a failed check returns false with the earlier
 * output already written.
 */
#include "Platform/Compression/Lzvn.h"

#include <array>

#include "Platform/Compression/LzfseFormat.h"

namespace platform::lzfse::detail {
namespace {

enum class Op : std::uint8_t {
    smallDistance,   // LLMMMDDD dddddddd
    mediumDistance,  // 101LLMMM, LE16
    largeDistance,   // LLMMM111, LE16 distance
    previousDistance,
    smallMatch,
    largeMatch,
    smallLiteral,
    largeLiteral,
    nop,
    endOfStream,
    undefined,
};

constexpr std::array<Op, 256> makeOpTable() {
    std::array<Op, 256> ops{};
    for (int b = 0; b < 256; ++b) {
        const int high = b >> 4;
        Op op;
        // Rows E, F, A, B, 7 and D are settled by the high nibble before the low three bits are
        // looked at: 0xE7 ends in 111 but is a small literal, not a large distance.
        if (high == 0xE)
            op = b == 0xE0 ? Op::largeLiteral : Op::smallLiteral;
        else if (high == 0xF)
            op = b == 0xF0 ? Op::largeMatch : Op::smallMatch;
        else if (high == 0xA || high == 0xB)
            op = Op::mediumDistance;
        else if (high == 0x7 || high == 0xD)
            op = Op::undefined;
        else if ((b & 7) == 7)
            op = Op::largeDistance;
        else if ((b & 7) != 6)
            op = Op::smallDistance;
        else if (b == 0x06)
            op = Op::endOfStream;
        else if (b == 0x0E || b == 0x16)
            op = Op::nop;
        else if (b < 0x40)
            op = Op::undefined;  // 0x1E..0x3E: literal count 0 with the previous distance
        else
            op = Op::previousDistance;
        ops[b] = op;
    }
    return ops;
}
constexpr std::array<Op, 256> kOps = makeOpTable();

}  // namespace

bool decodeLzvnPayload(std::span<const std::uint8_t> payload, std::uint8_t* out, std::size_t start,
                       std::size_t rawBytes) {
    const std::uint8_t* p = payload.data();
    const std::uint8_t* const end = p + payload.size();
    std::uint8_t* o = out + start;
    std::uint8_t* const oEnd = o + rawBytes;
    // While this is zero, a match that reuses it fails the distance == 0 test below.
    std::size_t previousDistance = 0;  // none yet in this block

    for (;;) {
        if (p == end) return false;  // no end-of-stream opcode
        const std::uint8_t op = *p;
        // Counts the opcode byte itself, so a two-byte opcode needs avail >= 2.
        const std::size_t avail = static_cast<std::size_t>(end - p);
        std::size_t literals = 0;
        std::size_t match = 0;
        std::size_t distance = previousDistance;
        switch (kOps[op]) {
            case Op::smallDistance:
                if (avail < 2) return false;
                literals = op >> 6;
                match = ((op >> 3) & 7) + 3;
                // Bytes 4A 05 give 1 literal, a match of 1 + 3 = 4 and distance (2 << 8) | 5 =
                // 517.
                distance = (static_cast<std::size_t>(op & 7) << 8) | p[1];
                previousDistance = distance;
                p += 2;
                break;
            case Op::mediumDistance: {
                if (avail < 3) return false;
                const std::uint16_t w = load16(p + 1);
                literals = (op >> 3) & 3;
                // The length is split: three high bits in the opcode, two low bits in w. AA 03 40
                // gives w = 0x4003, so 1 literal, match 11 + 3 = 14 and distance 4096.
                match = ((static_cast<std::size_t>(op & 7) << 2) | (w & 3)) + 3;
                distance = w >> 2;
                previousDistance = distance;
                p += 3;
                break;
            }
            case Op::largeDistance:
                if (avail < 3) return false;
                literals = op >> 6;
                match = ((op >> 3) & 7) + 3;
                distance = load16(p + 1);
                previousDistance = distance;
                p += 3;
                break;
            case Op::previousDistance:
                literals = op >> 6;
                match = ((op >> 3) & 7) + 3;
                p += 1;
                break;
            case Op::smallMatch:
                // Taken as it stands, without the + 3 of the distance opcodes, so lengths of 1 and
                // 2 are possible.
                match = op & 15;
                p += 1;
                break;
            case Op::largeMatch:
                if (avail < 2) return false;
                match = p[1] + 16u;
                p += 2;
                break;
            case Op::smallLiteral:
                literals = op & 15;
                p += 1;
                break;
            case Op::largeLiteral:
                if (avail < 2) return false;
                literals = p[1] + 16u;
                p += 2;
                break;
            case Op::nop:
                p += 1;
                // Goes straight to the next opcode, past the copying below.
                continue;
            case Op::endOfStream:
                // Exactly the last 8 bytes, after exactly the declared output.
                return avail == 8 && o == oEnd;
            case Op::undefined:
                return false;
        }

        if (literals != 0) {
            // p is already past the opcode, where its literals begin. Counts are compared with the
            // room left, so no pointer is formed beyond either buffer.
            if (literals > static_cast<std::size_t>(end - p) || literals > static_cast<std::size_t>(oEnd - o))
                return false;
            std::memcpy(o, p, literals);
            o += literals;
            p += literals;
        }
        if (match != 0) {
            // Distances reach back over the whole stream, earlier blocks included.
            if (distance == 0 || distance > static_cast<std::size_t>(o - out) ||
                match > static_cast<std::size_t>(oEnd - o))
                return false;
            // The match may be longer than its distance, in which case its source runs into bytes
            // this same copy produces.
            copyMatch(o, distance, match, oEnd);
            o += match;
        }
    }
}

}  // namespace platform::lzfse::detail
