#include <algorithm>
#include <array>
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
};

struct ValueEntry {
    std::uint8_t totalBits;  // state bits + extra bits, read together
    std::uint8_t extraBits;
    std::uint16_t base;
    std::uint32_t valueBase;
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
    return buildTable(
        freq, symbols, logStates, used, [&](std::uint32_t state, int s, int bits, std::uint32_t base) {
            table[state] = ValueEntry{static_cast<std::uint8_t>(bits + extraBits[s]), extraBits[s],
                                      static_cast<std::uint16_t>(base), valueBase[s]};
        });
}

// [SECTION] Backward bit stream

// Reads a payload from its last byte toward its first; never touches bytes outside it.
class BackwardBitReader {
  public:
    // bits: -8..0, the count of valid bits in the last byte minus 8 (0 when it is full).
    bool init(const std::uint8_t* begin, const std::uint8_t* end, int bits) {
        begin_ = begin;
        next_ = end;
        if (begin == end) return bits == 0;
        if (bits < 0 && (end[-1] >> (8 + bits)) != 0) return false;  // padding must be zero
        refill();
        count_ += bits;
        return true;
    }

    // Tops the accumulator up to at least 56 bits while bytes remain.
    void refill() {
        if (next_ - begin_ >= 8) {
            const int take = (63 - count_) >> 3;
            if (take == 0) return;
            const std::uint64_t word = load64(next_ - 8);
            acc_ = (acc_ << (8 * take)) | (word >> (64 - 8 * take));
            next_ -= take;
            count_ += 8 * take;
            return;
        }
        while (count_ <= 55 && next_ > begin_) {
            acc_ = (acc_ << 8) | *--next_;
            count_ += 8;
        }
    }

    // n <= 32. False if the stream has fewer bits left: they would lie before the payload.
    bool read(int n, std::uint32_t& value) {
        if (n > count_) return false;
        count_ -= n;
        value = static_cast<std::uint32_t>((acc_ >> count_) & ((std::uint64_t{1} << n) - 1));
        return true;
    }

  private:
    const std::uint8_t* begin_ = nullptr;
    const std::uint8_t* next_ = nullptr;
    std::uint64_t acc_ = 0;
    int count_ = 0;
};

// [SECTION] Stream decoder

class StreamDecoder {
  public:
    StreamDecoder(std::span<const std::uint8_t> in, std::size_t limit) : in_(in), limit_(limit) {}

    DecodeStatus run(std::vector<std::uint8_t>& out, std::size_t& trailing) {
        std::size_t pos = 0;
        for (;;) {
            if (in_.size() - pos < 4) return DecodeStatus::truncated;
            const std::uint32_t magic = load32(in_.data() + pos);
            const std::span<const std::uint8_t> block = in_.subspan(pos);
            std::size_t used = 0;
            DecodeStatus status;
            switch (magic) {
                case kMagicEndOfStream:
                    trailing = in_.size() - pos - 4;
                    return DecodeStatus::ok;
                case kMagicRaw:
                    status = decodeRaw(block, out, used);
                    break;
                case kMagicLzvn:
                    status = decodeLzvn(block, out, used);
                    break;
                case kMagicLzfseV1:
                case kMagicLzfseV2:
                    status = decodeLzfse(magic, block, out, used);
                    break;
                default:
                    return DecodeStatus::corrupt;
            }
            if (status != DecodeStatus::ok) return status;
            pos += used;
        }
    }

  private:
    // Makes room for a block's declared output, within the caller's limit.
    DecodeStatus grow(std::vector<std::uint8_t>& out, std::uint64_t rawBytes) {
        if (rawBytes > limit_ - out.size()) return DecodeStatus::outputTooLarge;
        out.resize(out.size() + static_cast<std::size_t>(rawBytes));
        return DecodeStatus::ok;
    }

    DecodeStatus decodeRaw(std::span<const std::uint8_t> block, std::vector<std::uint8_t>& out,
                           std::size_t& used) {
        if (block.size() < 8) return DecodeStatus::truncated;
        const std::uint32_t rawBytes = load32(block.data() + 4);
        if (block.size() - 8 < rawBytes) return DecodeStatus::truncated;
        const std::size_t start = out.size();
        if (DecodeStatus s = grow(out, rawBytes); s != DecodeStatus::ok) return s;
        if (rawBytes != 0) std::memcpy(out.data() + start, block.data() + 8, rawBytes);
        used = 8 + std::size_t{rawBytes};
        return DecodeStatus::ok;
    }

    DecodeStatus decodeLzvn(std::span<const std::uint8_t> block, std::vector<std::uint8_t>& out,
                            std::size_t& used) {
        if (block.size() < 12) return DecodeStatus::truncated;
        const std::uint32_t rawBytes = load32(block.data() + 4);
        const std::uint32_t payloadBytes = load32(block.data() + 8);
        if (block.size() - 12 < payloadBytes) return DecodeStatus::truncated;
        // An opcode byte yields at most 136 output bytes (a large match: 2 bytes for 271).
        if (rawBytes == 0 || rawBytes > std::uint64_t{payloadBytes} * 136) return DecodeStatus::corrupt;
        const std::size_t start = out.size();
        if (DecodeStatus s = grow(out, rawBytes); s != DecodeStatus::ok) return s;
        if (!decodeLzvnPayload(block.subspan(12, payloadBytes), out.data(), start, rawBytes))
            return DecodeStatus::corrupt;
        used = 12 + std::size_t{payloadBytes};
        return DecodeStatus::ok;
    }

    DecodeStatus decodeLzfse(std::uint32_t magic, std::span<const std::uint8_t> block,
                             std::vector<std::uint8_t>& out, std::size_t& used) {
        LzfseBlockHeader h;
        const long headerBytes = parseLzfseHeader(magic, block, h);
        if (headerBytes == 0) return DecodeStatus::truncated;
        if (headerBytes < 0 || !headerFieldsValid(h)) return DecodeStatus::corrupt;
        const std::size_t payloadStart = static_cast<std::size_t>(headerBytes);
        const std::uint64_t payloadBytes = std::uint64_t{h.literalPayloadBytes} + h.lmdPayloadBytes;
        if (block.size() - payloadStart < payloadBytes) return DecodeStatus::truncated;

        const std::uint16_t* freq = h.freq.data();
        const bool hasLiterals = h.literalCount != 0, hasMatches = h.matchCount != 0;
        if (!buildTable(freq + kLSymbols + kMSymbols + kDSymbols, kLiteralSymbols, kLiteralStateBits,
                        hasLiterals,
                        [&](std::uint32_t state, int s, int bits, std::uint32_t base) {
                            literalTable_[state] =
                                LiteralEntry{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(s),
                                             static_cast<std::uint16_t>(base)};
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

        const std::size_t start = out.size();
        if (DecodeStatus s = grow(out, h.rawBytes); s != DecodeStatus::ok) return s;
        if (!executeMatches(h, lmdPayload, lmdPayload + h.lmdPayloadBytes, out.data(), start))
            return DecodeStatus::corrupt;
        used = payloadStart + static_cast<std::size_t>(payloadBytes);
        return DecodeStatus::ok;
    }

    bool decodeLiterals(const LzfseBlockHeader& h, const std::uint8_t* begin, const std::uint8_t* end) {
        BackwardBitReader bits;
        if (!bits.init(begin, end, h.literalBits)) return false;
        std::array<std::uint32_t, 4> state = h.literalState;
        for (std::uint32_t i = 0; i < h.literalCount; i += 4) {
            bits.refill();
            for (int k = 0; k < 4; ++k) {
                const LiteralEntry e = literalTable_[state[k]];
                std::uint32_t v;
                if (!bits.read(e.bits, v)) return false;
                literals_[i + k] = e.symbol;
                state[k] = e.base + v;
            }
        }
        return true;
    }

    static bool decodeValue(BackwardBitReader& bits, const ValueEntry* table, std::uint32_t& state,
                            std::uint32_t& value) {
        const ValueEntry e = table[state];
        std::uint32_t x;
        if (!bits.read(e.totalBits, x)) return false;
        state = e.base + (x >> e.extraBits);
        value = e.valueBase + (x & ((1u << e.extraBits) - 1));
        return true;
    }

    bool executeMatches(const LzfseBlockHeader& h, const std::uint8_t* begin, const std::uint8_t* end,
                        std::uint8_t* out, std::size_t start) {
        BackwardBitReader bits;
        if (!bits.init(begin, end, h.lmdBits)) return false;
        std::uint32_t lState = h.lState, mState = h.mState, dState = h.dState;
        std::uint8_t* o = out + start;
        std::uint8_t* const oEnd = o + h.rawBytes;
        std::size_t literalPos = 0;
        std::size_t distance = 0;  // unset until the block's first explicit distance
        for (std::uint32_t i = 0; i < h.matchCount; ++i) {
            bits.refill();
            std::uint32_t l, m, d;
            if (!decodeValue(bits, lTable_.data(), lState, l) ||
                !decodeValue(bits, mTable_.data(), mState, m) ||
                !decodeValue(bits, dTable_.data(), dState, d))
                return false;
            if (d != 0) distance = d;
            if (l > h.literalCount - literalPos || l + std::size_t{m} > static_cast<std::size_t>(oEnd - o))
                return false;
            if (l != 0) std::memcpy(o, literals_.data() + literalPos, l);
            o += l;
            literalPos += l;
            // Checked even for a literal-only triple, as the reference decoder does.
            if (distance == 0 || distance > static_cast<std::size_t>(o - out)) return false;
            copyMatch(o, distance, m, oEnd);
            o += m;
        }
        return o == oEnd;
    }

    std::span<const std::uint8_t> in_;
    std::size_t limit_;
    // Left uninitialised: a table is read only after it has been filled completely, and a literal
    // only after it has been decoded.
    std::array<LiteralEntry, 1u << kLiteralStateBits> literalTable_;
    std::array<ValueEntry, 1u << kLStateBits> lTable_;
    std::array<ValueEntry, 1u << kMStateBits> mTable_;
    std::array<ValueEntry, 1u << kDStateBits> dTable_;
    std::array<std::uint8_t, kMaxLiteralsPerBlock> literals_;
};

}  // namespace

DecodeResult decode(std::span<const std::uint8_t> stream, std::size_t outputLimit) {
    DecodeResult result;
    auto decoder = std::make_unique<StreamDecoder>(stream, outputLimit);  // about 48 KB of tables
    result.status = decoder->run(result.bytes, result.trailingBytes);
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
