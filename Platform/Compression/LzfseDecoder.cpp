#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include "Platform/Compression/Lzfse.h"
#include "Platform/Compression/LzfseFormat.h"
#include "Platform/Compression/Lzvn.h"

namespace platform::lzfse {
namespace {

using namespace detail;

// [SECTION] Block header

struct LzfseBlockHeader {
    std::uint32_t rawBytes = 0;
    std::uint32_t literalCount = 0;
    std::uint32_t matchCount = 0;
    std::uint32_t literalPayloadBytes = 0;
    std::uint32_t lmdPayloadBytes = 0;
    std::int32_t literalBits = 0;
    std::int32_t lmdBits = 0;
    std::array<std::uint32_t, 4> literalState{};
    std::uint32_t lState = 0, mState = 0, dState = 0;
    // L, M, D and literal frequencies, in that order.
    std::array<std::uint16_t, kFrequencyCount> freq{};
};

std::uint64_t field(std::uint64_t word, int offset, int width) {
    return (word >> offset) & ((std::uint64_t{1} << width) - 1);
}

// The 360 frequencies of a v2 header: LSB-first prefix codes that must end in the last byte.
bool decodeFrequencies(std::span<const std::uint8_t> bytes, std::uint16_t* freq) {
    static constexpr std::array<std::uint8_t, 32> kLength = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14,
                                                             2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
    static constexpr std::array<std::uint8_t, 32> kValue = {0, 2, 1, 4, 0, 3, 1, 0, 0, 2, 1, 5, 0, 3, 1, 0,
                                                            0, 2, 1, 6, 0, 3, 1, 0, 0, 2, 1, 7, 0, 3, 1, 0};
    std::uint32_t acc = 0;
    int accBits = 0;
    std::size_t next = 0;
    for (int i = 0; i < kFrequencyCount; ++i) {
        while (accBits <= 24 && next < bytes.size()) {
            acc |= static_cast<std::uint32_t>(bytes[next++]) << accBits;
            accBits += 8;
        }
        const int length = kLength[acc & 31];
        if (length > accBits) return false;
        if (length == 8)
            freq[i] = static_cast<std::uint16_t>(8 + ((acc >> 4) & 0xF));
        else if (length == 14)
            freq[i] = static_cast<std::uint16_t>(24 + ((acc >> 4) & 0x3FF));
        else
            freq[i] = kValue[acc & 31];
        acc >>= length;
        accBits -= length;
    }
    // The codes must end inside the last byte: no byte left unused, none missing.
    const std::size_t usedBits = next * 8 - static_cast<std::size_t>(accBits);
    return (usedBits + 7) / 8 == bytes.size();
}

// Parses a v1 or v2 header at the start of block. Returns the header length, 0 if truncated,
// or -1 if invalid.
long parseLzfseHeader(std::uint32_t magic, std::span<const std::uint8_t> block, LzfseBlockHeader& h) {
    const std::uint8_t* p = block.data();
    if (magic == kMagicLzfseV1) {
        if (block.size() < kV1HeaderBytes) return 0;
        h.rawBytes = load32(p + 4);
        h.literalCount = load32(p + 12);
        h.matchCount = load32(p + 16);
        h.literalPayloadBytes = load32(p + 20);
        h.lmdPayloadBytes = load32(p + 24);
        h.literalBits = static_cast<std::int32_t>(load32(p + 28));
        for (int i = 0; i < 4; ++i) h.literalState[i] = load16(p + 32 + 2 * i);
        h.lmdBits = static_cast<std::int32_t>(load32(p + 40));
        h.lState = load16(p + 44);
        h.mState = load16(p + 46);
        h.dState = load16(p + 48);
        for (int i = 0; i < kFrequencyCount; ++i) h.freq[i] = load16(p + 50 + 2 * i);
        if (h.literalBits < -8 || h.literalBits > 0 || h.lmdBits < -8 || h.lmdBits > 0) return -1;
        return static_cast<long>(kV1HeaderBytes);
    }
    if (block.size() < kV2HeaderFixedBytes) return 0;
    h.rawBytes = load32(p + 4);
    const std::uint64_t w0 = load64(p + 8), w1 = load64(p + 16), w2 = load64(p + 24);
    h.literalCount = static_cast<std::uint32_t>(field(w0, 0, 20));
    h.literalPayloadBytes = static_cast<std::uint32_t>(field(w0, 20, 20));
    h.matchCount = static_cast<std::uint32_t>(field(w0, 40, 20));
    h.literalBits = static_cast<std::int32_t>(field(w0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i) h.literalState[i] = static_cast<std::uint32_t>(field(w1, 10 * i, 10));
    h.lmdPayloadBytes = static_cast<std::uint32_t>(field(w1, 40, 20));
    h.lmdBits = static_cast<std::int32_t>(field(w1, 60, 3)) - 7;
    const std::uint64_t headerBytes = field(w2, 0, 32);
    h.lState = static_cast<std::uint32_t>(field(w2, 32, 10));
    h.mState = static_cast<std::uint32_t>(field(w2, 42, 10));
    h.dState = static_cast<std::uint32_t>(field(w2, 52, 10));
    if (headerBytes < kV2HeaderFixedBytes || headerBytes > kV2HeaderMaxBytes) return -1;
    if (block.size() < headerBytes) return 0;
    if (headerBytes == kV2HeaderFixedBytes) {
        // No tables: only an empty block can do without them.
        if (h.literalCount != 0 || h.matchCount != 0) return -1;
    } else if (!decodeFrequencies(block.subspan(kV2HeaderFixedBytes, headerBytes - kV2HeaderFixedBytes),
                                  h.freq.data())) {
        return -1;
    }
    return static_cast<long>(headerBytes);
}

bool headerFieldsValid(const LzfseBlockHeader& h) {
    if (h.literalCount > kMaxLiteralsPerBlock || h.matchCount > kMaxMatchesPerBlock) return false;
    if (h.literalCount % 4 != 0) return false;
    for (std::uint32_t s : h.literalState)
        if (s >= (1u << kLiteralStateBits)) return false;
    if (h.lState >= (1u << kLStateBits) || h.mState >= (1u << kMStateBits) || h.dState >= (1u << kDStateBits))
        return false;
    // The LMD stream always carries 8 bytes of padding in front of its bits.
    if (h.lmdPayloadBytes < (h.lmdBits == 0 ? 7u : 8u)) return false;
    // Every literal comes from the literal list and every match is at most kMaxMValue long.
    return h.rawBytes <= std::uint64_t{h.literalCount} + std::uint64_t{h.matchCount} * kMaxMValue;
}

// [SECTION] FSE tables

struct LiteralEntry {
    std::uint8_t bits;
    std::uint8_t symbol;
    std::uint16_t base;
    std::uint32_t mask;  // (1 << bits) - 1, so a read needs one shift, not two
};

struct ValueEntry {
    std::uint8_t totalBits;  // state bits + extra bits, read together
    std::uint8_t extraBits;
    std::uint16_t base;
    std::uint32_t valueBase;
    std::uint32_t totalMask;  // (1 << totalBits) - 1 and (1 << extraBits) - 1: no shifts to make
    std::uint32_t extraMask;  // them on every read
};

// Each symbol owns one run of states, in symbol order. The frequencies must fill the table exactly
// when the table is used.
template <typename Fill>
bool buildTable(const std::uint16_t* freq, int symbols, int logStates, bool used, Fill&& fill) {
    const std::uint32_t states = 1u << logStates;
    std::uint32_t sum = 0;
    for (int s = 0; s < symbols; ++s) sum += freq[s];
    if (sum > states) return false;
    if (!used) return true;
    if (sum != states) return false;
    std::uint32_t offset = 0;
    for (int s = 0; s < symbols; ++s) {
        const std::uint32_t f = freq[s];
        if (f == 0) continue;
        const int k = logStates - (std::bit_width(f) - 1);
        const std::uint32_t j0 = ((2 * states) >> k) - f;
        for (std::uint32_t j = 0; j < f; ++j) {
            if (j < j0)
                fill(offset + j, s, k, ((f + j) << k) - states);
            else
                fill(offset + j, s, k - 1, (j - j0) << (k - 1));
        }
        offset += f;
    }
    return true;
}

bool buildValueTable(const std::uint16_t* freq, int symbols, int logStates, bool used,
                     const std::uint8_t* extraBits, const std::uint32_t* valueBase, ValueEntry* table) {
    return buildTable(freq, symbols, logStates, used,
                      [&](std::uint32_t state, int s, int bits, std::uint32_t base) {
                          const int total = bits + extraBits[s];
                          table[state] = ValueEntry{static_cast<std::uint8_t>(total),
                                                    extraBits[s],
                                                    static_cast<std::uint16_t>(base),
                                                    valueBase[s],
                                                    (1u << total) - 1,
                                                    (1u << extraBits[s]) - 1};
                      });
}

// [SECTION] Backward bit stream

// Reads a payload from its last byte toward its first; never touches bytes outside it. Once the
// payload's bytes are used up, refills shift in zero bits that it counts, so reads need no check
// of their own: `ok()` says afterwards whether any read took bits from before the payload.
class BackwardBitReader {
  public:
    // bits: -8..0, the count of valid bits in the last byte minus 8 (0 when it is full).
    bool init(const std::uint8_t* begin, const std::uint8_t* end, int bits) {
        begin_ = begin;
        next_ = end;
        if (begin == end) return bits == 0;
        if (bits < 0 && (end[-1] >> (8 + bits)) != 0) return false;  // padding must be zero
        if (end - begin >= 8) {
            // The last seven bytes; from here on acc_ is reloaded whole from memory.
            next_ = end - 7;
            acc_ = load64(end - 8) >> 8;
            count_ = 56 + bits;
            whole_ = true;
        } else {
            refillBytes();
            count_ += bits;
        }
        return true;
    }

    // Tops the accumulator up to at least 56 bits (at most 63).
    void refill() {
        if (whole_) {
            // acc_ holds the eight bytes from next_; step back over the ones used up and reload.
            const int take = (63 - count_) >> 3;
            if (next_ - begin_ >= take) {
                next_ -= take;
                acc_ = load64(next_);
                count_ += 8 * take;
                return;
            }
            whole_ = false;
        }
        refillBytes();
    }

    // n <= 32, and at most the bits left since the last refill (56 after it).
    std::uint32_t read(int n) {
        count_ -= n;
        return static_cast<std::uint32_t>((acc_ >> count_) & ((std::uint64_t{1} << n) - 1));
    }
    // The same with the mask given: (1 << n) - 1.
    std::uint32_t read(int n, std::uint32_t mask) {
        count_ -= n;
        return static_cast<std::uint32_t>(acc_ >> count_) & mask;
    }

    // False once a read has reached into the zero bits after the payload's start: those bits
    // would lie before the payload.
    bool ok() const { return count_ >= padding_; }

  private:
    // Near the payload's start, byte by byte, then zero bits that are counted.
    void refillBytes() {
        while (count_ <= 55) {
            acc_ <<= 8;
            if (next_ > begin_)
                acc_ |= *--next_;
            else
                padding_ += 8;
            count_ += 8;
        }
    }

    const std::uint8_t* begin_ = nullptr;
    const std::uint8_t* next_ = nullptr;  // the bytes before it are not read yet
    std::uint64_t acc_ = 0;               // the low count_ bits are the next to read, highest first
    int count_ = 0;
    int padding_ = 0;     // zero bits shifted in below the payload's first byte, still in acc_
    bool whole_ = false;  // acc_ is the eight bytes at next_ (count_ of their bits unread)
};

// [SECTION] Stream decoder

// The first pass: every block's header, checked and summed, without its payload. It finds a
// stream that is cut short or declares more than the limit before any output is allocated.
struct StreamLayout {
    DecodeStatus status = DecodeStatus::corrupt;  // of the stream as the headers tell it
    std::size_t blockBytes = 0;     // the stream bytes of the blocks before the end block (or the fault)
    std::uint64_t rawBytes = 0;     // what those blocks declare
    std::size_t trailingBytes = 0;  // after the end-of-stream block, when status is ok
};

StreamLayout scanLayout(std::span<const std::uint8_t> in, std::size_t limit) {
    StreamLayout layout;
    std::size_t& pos = layout.blockBytes;
    for (;;) {
        if (in.size() - pos < 4) {
            layout.status = DecodeStatus::truncated;
            return layout;
        }
        const std::uint32_t magic = load32(in.data() + pos);
        const std::span<const std::uint8_t> block = in.subspan(pos);
        std::uint64_t used = 0, raw = 0;
        DecodeStatus status = DecodeStatus::ok;
        switch (magic) {
            case kMagicEndOfStream:
                layout.status = DecodeStatus::ok;
                layout.trailingBytes = in.size() - pos - 4;
                return layout;
            case kMagicRaw:
                if (block.size() < 8) {
                    status = DecodeStatus::truncated;
                    break;
                }
                raw = load32(block.data() + 4);
                used = 8 + raw;
                break;
            case kMagicLzvn: {
                if (block.size() < 12) {
                    status = DecodeStatus::truncated;
                    break;
                }
                raw = load32(block.data() + 4);
                const std::uint32_t payloadBytes = load32(block.data() + 8);
                used = 12 + std::uint64_t{payloadBytes};
                // An opcode byte yields at most 136 output bytes (a large match: 2 bytes for 271).
                if (used <= block.size() && (raw == 0 || raw > std::uint64_t{payloadBytes} * 136))
                    status = DecodeStatus::corrupt;
                break;
            }
            case kMagicLzfseV1:
            case kMagicLzfseV2: {
                LzfseBlockHeader h;
                const long headerBytes = parseLzfseHeader(magic, block, h);
                if (headerBytes == 0) {
                    status = DecodeStatus::truncated;
                    break;
                }
                if (headerBytes < 0 || !headerFieldsValid(h)) {
                    status = DecodeStatus::corrupt;
                    break;
                }
                raw = h.rawBytes;
                used = static_cast<std::uint64_t>(headerBytes) + h.literalPayloadBytes + h.lmdPayloadBytes;
                break;
            }
            default:
                status = DecodeStatus::corrupt;
        }
        if (status == DecodeStatus::ok && used > block.size()) status = DecodeStatus::truncated;
        if (status == DecodeStatus::ok && raw > limit - layout.rawBytes)
            status = DecodeStatus::outputTooLarge;
        if (status != DecodeStatus::ok) {
            layout.status = status;
            return layout;
        }
        layout.rawBytes += raw;
        pos += static_cast<std::size_t>(used);
    }
}

// The second pass: decodes whole blocks, whose headers the first pass has checked, into an
// output that holds exactly what they declare.
class StreamDecoder {
  public:
    DecodeStatus run(std::span<const std::uint8_t> blocks, std::uint8_t* out) {
        std::size_t pos = 0, produced = 0;
        while (pos < blocks.size()) {
            const std::span<const std::uint8_t> block = blocks.subspan(pos);
            const std::uint32_t magic = load32(block.data());
            std::size_t used = 0;
            DecodeStatus status;
            switch (magic) {
                case kMagicRaw:
                    status = decodeRaw(block, out, produced, used);
                    break;
                case kMagicLzvn:
                    status = decodeLzvn(block, out, produced, used);
                    break;
                default:
                    status = decodeLzfse(magic, block, out, produced, used);
                    break;
            }
            if (status != DecodeStatus::ok) return status;
            pos += used;
        }
        return DecodeStatus::ok;
    }

  private:
    static DecodeStatus decodeRaw(std::span<const std::uint8_t> block, std::uint8_t* out,
                                  std::size_t& produced, std::size_t& used) {
        const std::uint32_t rawBytes = load32(block.data() + 4);
        if (rawBytes != 0) std::memcpy(out + produced, block.data() + 8, rawBytes);
        produced += rawBytes;
        used = 8 + std::size_t{rawBytes};
        return DecodeStatus::ok;
    }

    static DecodeStatus decodeLzvn(std::span<const std::uint8_t> block, std::uint8_t* out,
                                   std::size_t& produced, std::size_t& used) {
        const std::uint32_t rawBytes = load32(block.data() + 4);
        const std::uint32_t payloadBytes = load32(block.data() + 8);
        if (!decodeLzvnPayload(block.subspan(12, payloadBytes), out, produced, rawBytes))
            return DecodeStatus::corrupt;
        produced += rawBytes;
        used = 12 + std::size_t{payloadBytes};
        return DecodeStatus::ok;
    }

    DecodeStatus decodeLzfse(std::uint32_t magic, std::span<const std::uint8_t> block, std::uint8_t* out,
                             std::size_t& produced, std::size_t& used) {
        LzfseBlockHeader h;
        const long headerBytes = parseLzfseHeader(magic, block, h);
        const std::size_t payloadStart = static_cast<std::size_t>(headerBytes);

        const std::uint16_t* freq = h.freq.data();
        const bool hasLiterals = h.literalCount != 0, hasMatches = h.matchCount != 0;
        if (!buildTable(freq + kLSymbols + kMSymbols + kDSymbols, kLiteralSymbols, kLiteralStateBits,
                        hasLiterals,
                        [&](std::uint32_t state, int s, int bits, std::uint32_t base) {
                            literalTable_[state] =
                                LiteralEntry{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(s),
                                             static_cast<std::uint16_t>(base), (1u << bits) - 1};
                        }) ||
            !buildValueTable(freq, kLSymbols, kLStateBits, hasMatches, kLExtraBits.data(), kLBase.data(),
                             lTable_.data()) ||
            !buildValueTable(freq + kLSymbols, kMSymbols, kMStateBits, hasMatches, kMExtraBits.data(),
                             kMBase.data(), mTable_.data()) ||
            !buildValueTable(freq + kLSymbols + kMSymbols, kDSymbols, kDStateBits, hasMatches,
                             kDExtraBits.data(), kDBase.data(), dTable_.data()))
            return DecodeStatus::corrupt;

        const std::uint8_t* literalPayload = block.data() + payloadStart;
        const std::uint8_t* lmdPayload = literalPayload + h.literalPayloadBytes;
        if (!decodeLiterals(h, literalPayload, lmdPayload)) return DecodeStatus::corrupt;
        if (!executeMatches(h, lmdPayload, lmdPayload + h.lmdPayloadBytes, out, produced))
            return DecodeStatus::corrupt;
        produced += h.rawBytes;
        used = payloadStart + std::size_t{h.literalPayloadBytes} + h.lmdPayloadBytes;
        return DecodeStatus::ok;
    }

    bool decodeLiterals(const LzfseBlockHeader& h, const std::uint8_t* begin, const std::uint8_t* end) {
        BackwardBitReader bits;
        if (!bits.init(begin, end, h.literalBits)) return false;
        std::uint32_t s0 = h.literalState[0], s1 = h.literalState[1], s2 = h.literalState[2],
                      s3 = h.literalState[3];
        std::uint8_t* literal = literals_.data();
        // Four interleaved states: their table reads do not wait on each other.
        for (std::uint32_t i = 0; i < h.literalCount; i += 4) {
            bits.refill();
            const LiteralEntry e0 = literalTable_[s0];
            s0 = e0.base + bits.read(e0.bits, e0.mask);
            const LiteralEntry e1 = literalTable_[s1];
            s1 = e1.base + bits.read(e1.bits, e1.mask);
            const LiteralEntry e2 = literalTable_[s2];
            s2 = e2.base + bits.read(e2.bits, e2.mask);
            const LiteralEntry e3 = literalTable_[s3];
            s3 = e3.base + bits.read(e3.bits, e3.mask);
            const std::uint32_t four = std::uint32_t{e0.symbol} | std::uint32_t{e1.symbol} << 8 |
                                       std::uint32_t{e2.symbol} << 16 | std::uint32_t{e3.symbol} << 24;
            std::memcpy(literal + i, &four, 4);
        }
        return bits.ok();
    }

    static std::uint32_t decodeValue(BackwardBitReader& bits, const ValueEntry* table, std::uint32_t& state) {
        const ValueEntry e = table[state];
        const std::uint32_t x = bits.read(e.totalBits, e.totalMask);
        state = e.base + (x >> e.extraBits);
        return e.valueBase + (x & e.extraMask);
    }

    bool executeMatches(const LzfseBlockHeader& h, const std::uint8_t* begin, const std::uint8_t* end,
                        std::uint8_t* out, std::size_t start) {
        BackwardBitReader bits;
        if (!bits.init(begin, end, h.lmdBits)) return false;
        std::uint32_t lState = h.lState, mState = h.mState, dState = h.dState;
        std::uint8_t* o = out + start;
        std::uint8_t* const oEnd = o + h.rawBytes;
        const std::uint8_t* literal = literals_.data();
        const std::uint8_t* const literalEnd = literal + h.literalCount;
        std::size_t distance = 0;  // unset until the block's first explicit distance
        for (std::uint32_t i = 0; i < h.matchCount; ++i) {
            bits.refill();
            const std::uint32_t l = decodeValue(bits, lTable_.data(), lState);
            const std::uint32_t m = decodeValue(bits, mTable_.data(), mState);
            const std::uint32_t d = decodeValue(bits, dTable_.data(), dState);
            if (d != 0) distance = d;
            if (l > static_cast<std::size_t>(literalEnd - literal) ||
                l + std::size_t{m} > static_cast<std::size_t>(oEnd - o))
                return false;
            // Literal runs are short: copy 16 at a time where the output has room (the literal
            // buffer has slack), which beats a call to memcpy for a handful of bytes.
            if (l <= 16 && oEnd - o >= 16) {
                std::memcpy(o, literal, 16);
            } else if (l != 0) {
                std::memcpy(o, literal, l);
            }
            o += l;
            literal += l;
            // Checked even for a literal-only triple, as the reference decoder does.
            if (distance == 0 || distance > static_cast<std::size_t>(o - out)) return false;
            copyMatch(o, distance, m, oEnd);
            o += m;
        }
        // Bits taken from before the payload would have been read by a wrong stream.
        return bits.ok() && o == oEnd;
    }

    // Left uninitialised: a table is read only after it has been filled completely, and a literal
    // only after it has been decoded.
    std::array<LiteralEntry, 1u << kLiteralStateBits> literalTable_;
    std::array<ValueEntry, 1u << kLStateBits> lTable_;
    std::array<ValueEntry, 1u << kMStateBits> mTable_;
    std::array<ValueEntry, 1u << kDStateBits> dTable_;
    // 16 bytes of slack for the literal copies that run past the block's literals.
    std::array<std::uint8_t, kMaxLiteralsPerBlock + 16> literals_;
};

}  // namespace

DecodeStatus decodeInto(std::span<const std::uint8_t> stream, std::size_t outputLimit,
                        const std::function<std::uint8_t*(std::size_t)>& allocate, std::size_t* decodedBytes,
                        std::size_t* trailingBytes) {
    const StreamLayout layout = scanLayout(stream, outputLimit);
    // A stream cut short, with a broken header or over the limit, is refused before any output.
    if (layout.status != DecodeStatus::ok) return layout.status;
    std::uint8_t* out = layout.rawBytes == 0 ? nullptr : allocate(static_cast<std::size_t>(layout.rawBytes));
    if (layout.rawBytes != 0 && out == nullptr) return DecodeStatus::outputTooLarge;
    auto decoder = std::make_unique<StreamDecoder>();  // about 48 KB of tables
    const DecodeStatus status = decoder->run(stream.first(layout.blockBytes), out);
    if (status != DecodeStatus::ok) return status;
    if (decodedBytes) *decodedBytes = static_cast<std::size_t>(layout.rawBytes);
    if (trailingBytes) *trailingBytes = layout.trailingBytes;
    return DecodeStatus::ok;
}

DecodeResult decode(std::span<const std::uint8_t> stream, std::size_t outputLimit) {
    DecodeResult result;
    result.status = decodeInto(
        stream, outputLimit,
        [&](std::size_t n) {
            result.bytes.resize(n);
            return result.bytes.data();
        },
        nullptr, &result.trailingBytes);
    if (result.status != DecodeStatus::ok) {
        result.bytes = {};
        result.trailingBytes = 0;
    }
    return result;
}

const char* describe(DecodeStatus status) {
    switch (status) {
        case DecodeStatus::ok:
            return "valid LZFSE stream";
        case DecodeStatus::truncated:
            return "truncated LZFSE stream";
        case DecodeStatus::corrupt:
            return "corrupt LZFSE stream";
        case DecodeStatus::outputTooLarge:
            return "LZFSE stream decodes to more than the allowed size";
    }
    return "corrupt LZFSE stream";
}

}  // namespace platform::lzfse
