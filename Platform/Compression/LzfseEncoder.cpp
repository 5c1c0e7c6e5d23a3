// The LZFSE encoder: the reference encoder's block choice, match search, block splitting and
// frequency normalisation, so that its output is the same byte for byte.
//
// [SECTION] FSE encoding   [SECTION] Block writer   [SECTION] Match search   [SECTION] Entry point

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "Platform/Compression/Lzfse.h"
#include "Platform/Compression/LzfseFormat.h"
#include "Platform/Compression/Lzvn.h"

namespace platform::lzfse {
namespace {

using namespace detail;

void append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void append64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// [SECTION] FSE encoding

// Appends bits LSB-first; the decoder reads them back from the end. Writes through a pointer into
// room reserved up front (maxBytes), so a put costs no bounds check or resize.
class BitWriter {
  public:
    BitWriter(std::vector<std::uint8_t>& out, std::size_t maxBytes) : out_(out), start_(out.size()) {
        out_.resize(start_ + maxBytes + 8);
        next_ = out_.data() + start_;
    }
    // value < 2^n, n <= 32.
    void put(std::uint32_t value, int n) {
        acc_ |= static_cast<std::uint64_t>(value) << count_;
        count_ += n;
        if (count_ >= 32) {
            const auto low = static_cast<std::uint32_t>(acc_);
            std::memcpy(next_, &low, 4);
            next_ += 4;
            acc_ >>= 32;
            count_ -= 32;
        }
    }
    // Pads the last byte with zeros and gives back the unused room; returns the valid bits in the
    // last byte minus 8 (-7..0).
    int finish() {
        while (count_ >= 8) {
            *next_++ = static_cast<std::uint8_t>(acc_);
            acc_ >>= 8;
            count_ -= 8;
        }
        int bits = 0;
        if (count_ != 0) {
            *next_++ = static_cast<std::uint8_t>(acc_);
            bits = count_ - 8;
        }
        out_.resize(static_cast<std::size_t>(next_ - out_.data()));
        acc_ = 0;
        count_ = 0;
        return bits;
    }

  private:
    std::vector<std::uint8_t>& out_;
    std::size_t start_;
    std::uint8_t* next_;
    std::uint64_t acc_ = 0;
    int count_ = 0;
};

// Rounds counts to frequencies summing to 1 << logStates, as the reference does.
void normalize(const std::uint32_t* counts, int symbols, int logStates, std::uint16_t* freq) {
    const int states = 1 << logStates;
    std::uint32_t total = 0;
    for (int s = 0; s < symbols; ++s) total += counts[s];
    const std::uint32_t step = total == 0 ? 0 : (std::uint32_t{1} << 31) / total;
    const int shift = (31 - logStates) - 1;
    int remaining = states;
    int maxFreq = 0;
    int maxSymbol = 0;
    for (int s = 0; s < symbols; ++s) {
        int f = static_cast<int>((((counts[s] * step) >> shift) + 1) >> 1);
        if (f == 0 && counts[s] > 0) f = 1;
        freq[s] = static_cast<std::uint16_t>(f);
        remaining -= f;
        if (f > maxFreq) {
            maxFreq = f;
            maxSymbol = s;
        }
    }
    if (-remaining < (maxFreq >> 2)) {
        freq[maxSymbol] = static_cast<std::uint16_t>(freq[maxSymbol] + remaining);
        return;
    }
    int over = -remaining;
    for (int passShift = 3; over != 0; passShift = std::max(passShift - 1, 0)) {
        for (int s = 0; s < symbols && over != 0; ++s) {
            if (freq[s] <= 1) continue;
            const int n = std::min((freq[s] - 1) >> passShift, over);
            freq[s] = static_cast<std::uint16_t>(freq[s] - n);
            over -= n;
        }
    }
}

struct FseEncoderEntry {
    std::int16_t s0;  // states from here on shift by k, below by k - 1
    std::int16_t k;
    std::int16_t delta0;
    std::int16_t delta1;
};

void buildEncoderTable(const std::uint16_t* freq, int symbols, int logStates, FseEncoderEntry* table) {
    const int states = 1 << logStates;
    int offset = 0;
    for (int s = 0; s < symbols; ++s) {
        const int f = freq[s];
        if (f == 0) {
            table[s] = FseEncoderEntry{0, 0, 0, 0};
            continue;
        }
        const int k = logStates - (std::bit_width(static_cast<unsigned>(f)) - 1);
        table[s].s0 = static_cast<std::int16_t>((f << k) - states);
        table[s].k = static_cast<std::int16_t>(k);
        table[s].delta0 = static_cast<std::int16_t>(offset - f + (states >> k));
        table[s].delta1 = k == 0 ? 0 : static_cast<std::int16_t>(offset - f + (states >> (k - 1)));
        offset += f;
    }
}

inline void fseEncode(BitWriter& bits, std::uint32_t& state, const FseEncoderEntry& e) {
    const int x = static_cast<int>(state);
    const bool full = x >= e.s0;
    const int n = full ? e.k : e.k - 1;
    bits.put(static_cast<std::uint32_t>(x) & ((1u << n) - 1), n);
    state = static_cast<std::uint32_t>((full ? e.delta0 : e.delta1) + (x >> n));
}

int lSymbol(std::uint32_t l) {
    return l < 16 ? static_cast<int>(l) : l < 20 ? 16 : l < 28 ? 17 : l < 60 ? 18 : 19;
}
int mSymbol(std::uint32_t m) {
    return m < 16 ? static_cast<int>(m) : m < 24 ? 16 : m < 56 ? 17 : m < 312 ? 18 : 19;
}
// Distance symbols come in groups of four with g extra bits each; group g starts at 4 (2^g - 1).
int dSymbol(std::uint32_t d) {
    const int g = std::bit_width(d / 4 + 1) - 1;
    return 4 * g + static_cast<int>((d - 4 * ((1u << g) - 1)) >> g);
}

// The 360 frequencies as LSB-first prefix codes.
void writeFrequencies(const std::uint16_t* freq, BitWriter& bits) {
    for (int i = 0; i < kFrequencyCount; ++i) {
        const std::uint32_t v = freq[i];
        if (v == 0)
            bits.put(0, 2);
        else if (v == 1)
            bits.put(2, 2);
        else if (v == 2)
            bits.put(1, 3);
        else if (v == 3)
            bits.put(5, 3);
        else if (v < 8)
            bits.put(3 + ((v - 4) << 3), 5);
        else if (v < 24)
            bits.put(7 + ((v - 8) << 4), 8);
        else
            bits.put(15 + ((v - 24) << 4), 14);
    }
}

// [SECTION] Block writer

struct Triple {
    std::uint32_t l, m, d;
};

// Collects the literals and triples of one block and writes it as a v2 block.
class BlockWriter {
  public:
    std::vector<std::uint8_t> literals;
    std::vector<Triple> triples;

    bool empty() const { return triples.empty(); }

    // Pushes one triple, or fails when the block is full (the limits keep the reference's margins).
    bool push(const std::uint8_t* literalBytes, std::uint32_t l, std::uint32_t m, std::uint32_t d) {
        if (triples.size() + 1 + 8 > kMaxMatchesPerBlock) return false;
        if (literals.size() + l + 16 > kMaxLiteralsPerBlock) return false;
        literals.insert(literals.end(), literalBytes, literalBytes + l);
        triples.push_back(Triple{l, m, d});
        return true;
    }

    void write(std::vector<std::uint8_t>& out) {
        std::uint64_t rawBytes = 0;
        for (const Triple& t : triples) rawBytes += t.l + t.m;
        while (literals.size() % 4 != 0) literals.push_back(0);
        std::uint32_t previous = 0;
        for (Triple& t : triples) {
            if (t.d == previous)
                t.d = 0;
            else
                previous = t.d;
        }

        std::array<std::uint32_t, kLSymbols> lCount{};
        std::array<std::uint32_t, kMSymbols> mCount{};
        std::array<std::uint32_t, kDSymbols> dCount{};
        std::array<std::uint32_t, kLiteralSymbols> literalCount{};
        for (const Triple& t : triples) {
            ++lCount[lSymbol(t.l)];
            ++mCount[mSymbol(t.m)];
            ++dCount[dSymbol(t.d)];
        }
        for (std::uint8_t b : literals) ++literalCount[b];
        std::array<std::uint16_t, kFrequencyCount> freq{};
        std::uint16_t* lFreq = freq.data();
        std::uint16_t* mFreq = lFreq + kLSymbols;
        std::uint16_t* dFreq = mFreq + kMSymbols;
        std::uint16_t* literalFreq = dFreq + kDSymbols;
        normalize(lCount.data(), kLSymbols, kLStateBits, lFreq);
        normalize(mCount.data(), kMSymbols, kMStateBits, mFreq);
        normalize(dCount.data(), kDSymbols, kDStateBits, dFreq);
        normalize(literalCount.data(), kLiteralSymbols, kLiteralStateBits, literalFreq);

        std::array<FseEncoderEntry, kLSymbols> lTable;
        std::array<FseEncoderEntry, kMSymbols> mTable;
        std::array<FseEncoderEntry, kDSymbols> dTable;
        std::array<FseEncoderEntry, kLiteralSymbols> literalTable;
        buildEncoderTable(lFreq, kLSymbols, kLStateBits, lTable.data());
        buildEncoderTable(mFreq, kMSymbols, kMStateBits, mTable.data());
        buildEncoderTable(dFreq, kDSymbols, kDStateBits, dTable.data());
        buildEncoderTable(literalFreq, kLiteralSymbols, kLiteralStateBits, literalTable.data());

        // The header is written last, once the payload sizes and final states are known.
        std::vector<std::uint8_t> tables;
        BitWriter tableBits(tables, kFrequencyCount * 14 / 8 + 1);
        writeFrequencies(freq.data(), tableBits);
        tableBits.finish();

        std::vector<std::uint8_t> literalPayload;
        BitWriter literalBits(literalPayload, literals.size() * kLiteralStateBits / 8 + 1);
        std::array<std::uint32_t, 4> literalState{};
        for (std::size_t i = literals.size(); i >= 4; i -= 4) {
            for (int k = 3; k >= 0; --k)
                fseEncode(literalBits, literalState[k], literalTable[literals[i - 4 + k]]);
        }
        const int literalTail = literalBits.finish();

        std::vector<std::uint8_t> lmdPayload(8, 0);
        // At most 6 + 8, 6 + 11 and 8 + 15 bits a triple.
        BitWriter lmdBits(lmdPayload, triples.size() * 54 / 8 + 1);
        std::uint32_t lState = 0, mState = 0, dState = 0;
        for (std::size_t i = triples.size(); i-- > 0;) {
            const Triple& t = triples[i];
            const int ds = dSymbol(t.d);
            lmdBits.put(t.d - kDBase[ds], kDExtraBits[ds]);
            fseEncode(lmdBits, dState, dTable[ds]);
            const int ms = mSymbol(t.m);
            lmdBits.put(t.m - kMBase[ms], kMExtraBits[ms]);
            fseEncode(lmdBits, mState, mTable[ms]);
            const int ls = lSymbol(t.l);
            lmdBits.put(t.l - kLBase[ls], kLExtraBits[ls]);
            fseEncode(lmdBits, lState, lTable[ls]);
        }
        const int lmdTail = lmdBits.finish();

        const std::uint64_t headerBytes = kV2HeaderFixedBytes + tables.size();
        const std::uint64_t w0 =
            std::uint64_t{literals.size()} | (std::uint64_t{literalPayload.size()} << 20) |
            (std::uint64_t{triples.size()} << 40) | (static_cast<std::uint64_t>(literalTail + 7) << 60);
        const std::uint64_t w1 =
            std::uint64_t{literalState[0]} | (std::uint64_t{literalState[1]} << 10) |
            (std::uint64_t{literalState[2]} << 20) | (std::uint64_t{literalState[3]} << 30) |
            (std::uint64_t{lmdPayload.size()} << 40) | (static_cast<std::uint64_t>(lmdTail + 7) << 60);
        const std::uint64_t w2 = headerBytes | (std::uint64_t{lState} << 32) | (std::uint64_t{mState} << 42) |
                                 (std::uint64_t{dState} << 52);
        append32(out, kMagicLzfseV2);
        append32(out, static_cast<std::uint32_t>(rawBytes));
        append64(out, w0);
        append64(out, w1);
        append64(out, w2);
        out.insert(out.end(), tables.begin(), tables.end());
        out.insert(out.end(), literalPayload.begin(), literalPayload.end());
        out.insert(out.end(), lmdPayload.begin(), lmdPayload.end());

        literals.clear();
        triples.clear();
    }
};

// [SECTION] Match search

constexpr int kHashBits = 14;
constexpr std::int32_t kInvalidPos = -1048556;
constexpr std::size_t kGoodMatch = 40;
constexpr std::size_t kLongMatchCap = 100 * kMaxMValue;
// How far a candidate is compared. The reference compares to the end of the input and then caps
// the winner at kLongMatchCap, which costs the rest of the input for every long match (quadratic
// on a long run). Stopping at twice the cap gives the same stream unless two candidates both
// match beyond this, and then only the distance of one capped match differs.
constexpr std::size_t kMatchSearchLimit = 2 * kLongMatchCap;
constexpr std::size_t kLiteralFlushDistance = 8 * kMaxLValue;
// Covered stretches at least this long, copied from this close, are recorded backwards (see
// skipCovered): only there do the same buckets come round within a few positions.
constexpr std::size_t kBulkSkipMin = 256;
constexpr std::size_t kBulkSkipMaxDistance = 64;

struct HashEntry {
    std::int32_t pos;
    std::uint32_t value;
};
using Bucket = std::array<HashEntry, 4>;

struct Match {
    std::size_t pos = 0;  // first byte covered
    std::size_t ref = 0;  // where the copy comes from
    std::size_t length = 0;
    bool found() const { return length != 0; }
};

class LzfseEncoder {
  public:
    LzfseEncoder(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out)
        : src_(in.data()), n_(in.size()), out_(out) {}

    // Called after each block is written, with the input bytes it has consumed.
    void onBlock(std::function<void(std::size_t)> progress) { progress_ = std::move(progress); }

    void run() {
        table_.assign(std::size_t{1} << kHashBits, Bucket{});
        for (Bucket& b : table_) b.fill(HashEntry{kInvalidPos, 0});
        Match pending;
        for (std::size_t pos = 0; pos + 8 < n_; ++pos) {
            const std::uint32_t x = load32(src_ + pos);
            Bucket& bucket = table_[hashOf(x)];
            if (pos >= litStart_) step(pos, x, bucket, pending);
            // Entry by entry, each one 8-byte word: on a run every position hits the same bucket,
            // and whole-bucket copies would stall on the previous position's stores.
            bucket[3] = bucket[2];
            bucket[2] = bucket[1];
            bucket[1] = bucket[0];
            bucket[0] = HashEntry{static_cast<std::int32_t>(pos), x};
            if (litStart_ > pos + 1 + kBulkSkipMin && lastDistance_ < kBulkSkipMaxDistance && pos + 9 < n_) {
                const std::size_t end = std::min(litStart_, n_ - 8);
                skipCovered(pos + 1, end);
                pos = end - 1;
            }
        }
        if (pending.found()) emit(pending);
        emitLiterals(n_ - litStart_);
        block_.write(out_);
    }

  private:
    static std::size_t hashOf(std::uint32_t x) { return (x * 2654435761u) >> (32 - kHashBits); }

    // Positions inside an emitted match are only recorded in the history. Walking them backwards
    // leaves every bucket exactly as walking forwards would (its four latest positions, then what
    // it held), but a bucket is written at most four times, so a long run of equal bytes does not
    // chain one store into the next for each of its positions.
    void skipCovered(std::size_t begin, std::size_t end) {
        if (filled_.empty()) {
            filled_.assign(table_.size(), 0);
            stamp_.assign(table_.size(), 0);
        }
        ++generation_;
        for (std::size_t pos = end; pos-- > begin;) {
            const std::uint32_t x = load32(src_ + pos);
            const std::size_t k = hashOf(x);
            if (stamp_[k] != generation_) {
                stamp_[k] = generation_;
                filled_[k] = 0;
            }
            const std::uint8_t at = filled_[k];
            if (at == 4) continue;
            Bucket& bucket = table_[k];
            for (int i = 3; i > at; --i) bucket[i] = bucket[i - 1];
            bucket[at] = HashEntry{static_cast<std::int32_t>(pos), x};
            filled_[k] = static_cast<std::uint8_t>(at + 1);
        }
    }

  private:
    void step(std::size_t pos, std::uint32_t x, const Bucket& bucket, Match& pending) {
        Match best;
        const std::size_t limit = std::min(n_ - pos - 8, kMatchSearchLimit);
        for (const HashEntry& e : bucket) {
            if (e.value != x || static_cast<std::int64_t>(e.pos) + static_cast<std::int64_t>(kMaxDValue) <
                                    static_cast<std::int64_t>(pos))
                continue;
            const std::size_t ref = static_cast<std::size_t>(e.pos);
            std::size_t length = 4;
            while (length < limit) {
                const std::uint64_t diff = load64(src_ + pos + length) ^ load64(src_ + ref + length);
                if (diff != 0) {
                    length += static_cast<std::size_t>(std::countr_zero(diff) >> 3);
                    break;
                }
                length += 8;
            }
            if (length > best.length) best = Match{pos, ref, length};
        }
        if (!best.found()) {
            if (pos - litStart_ > kLiteralFlushDistance) {
                if (pending.found()) {
                    emit(pending);
                    pending = Match{};
                } else {
                    emitLiterals(kMaxLValue);
                }
            }
            return;
        }
        best.length = std::min(best.length, kLongMatchCap);
        while (best.pos > litStart_ && best.ref > 0 && src_[best.pos - 1] == src_[best.ref - 1]) {
            --best.pos;
            --best.ref;
            ++best.length;
        }
        if (best.length >= kGoodMatch) {
            emit(best);
            pending = Match{};
        } else if (!pending.found()) {
            pending = best;
        } else if (pending.pos + pending.length <= best.pos) {
            emit(pending);
            pending = best;
        } else {
            emit(pending.length >= best.length ? pending : best);
            pending = Match{};
        }
    }

    void emitLiterals(std::size_t count) {
        push(count, 0, 1);
        litStart_ += count;
    }

    void emit(const Match& m) {
        lastDistance_ = m.pos - m.ref;
        push(m.pos - litStart_, m.length, m.pos - m.ref);
        litStart_ = m.pos + m.length;
    }

    // Splits a match into triples within the value limits. A match that does not fit the block
    // goes whole into the next one.
    void push(std::size_t l, std::size_t m, std::size_t d) {
        if (!tryPush(l, m, d)) {
            block_.write(out_);
            if (progress_) progress_(litStart_);
            tryPush(l, m, d);
        }
    }

    bool tryPush(std::size_t l, std::size_t m, std::size_t d) {
        const std::size_t literals0 = block_.literals.size(), triples0 = block_.triples.size();
        const std::uint8_t* lit = src_ + litStart_;
        const auto dist = static_cast<std::uint32_t>(d);
        bool ok = true;
        while (ok && l > kMaxLValue) {
            ok = block_.push(lit, kMaxLValue, 0, 1);
            lit += kMaxLValue;
            l -= kMaxLValue;
        }
        while (ok && m > kMaxMValue) {
            ok = block_.push(lit, static_cast<std::uint32_t>(l), kMaxMValue, dist);
            lit += l;
            l = 0;
            m -= kMaxMValue;
        }
        if (ok && (l > 0 || m > 0))
            ok = block_.push(lit, static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(m), dist);
        if (!ok) {
            block_.literals.resize(literals0);
            block_.triples.resize(triples0);
        }
        return ok;
    }

    const std::uint8_t* src_;
    std::size_t n_;
    std::vector<std::uint8_t>& out_;
    std::vector<Bucket> table_;
    std::function<void(std::size_t)> progress_;
    // For skipCovered: per bucket, how many of its entries the current walk has written, valid
    // where stamp_ equals generation_.
    std::vector<std::uint8_t> filled_;
    std::vector<std::uint32_t> stamp_;
    std::uint32_t generation_ = 0;
    std::size_t lastDistance_ = kMaxDValue;  // of the match emitted last
    BlockWriter block_;
    std::size_t litStart_ = 0;
};

// Inputs are searched in independent segments so that positions fit the 32-bit history table.
constexpr std::size_t kSegmentBytes = std::size_t{1} << 30;

void appendRawBlock(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
    append32(out, kMagicRaw);
    append32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

// [SECTION] Entry point

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> input,
                                 const std::function<void(std::size_t done)>& progress) {
    std::vector<std::uint8_t> out;
    const std::size_t n = input.size();
    if (n < kLzvnMinInput) {
        appendRawBlock(out, input);
    } else if (n < kLzvnThreshold) {
        const std::vector<std::uint8_t> payload = encodeLzvnPayload(input);
        if (payload.size() < n) {
            append32(out, kMagicLzvn);
            append32(out, static_cast<std::uint32_t>(n));
            append32(out, static_cast<std::uint32_t>(payload.size()));
            out.insert(out.end(), payload.begin(), payload.end());
        } else {
            appendRawBlock(out, input);
        }
    } else {
        out.reserve(n / 4 + 1024);
        for (std::size_t start = 0; start < n; start += kSegmentBytes) {
            LzfseEncoder encoder(input.subspan(start, std::min(kSegmentBytes, n - start)), out);
            if (progress) encoder.onBlock([&](std::size_t done) { progress(start + done); });
            encoder.run();
        }
    }
    append32(out, kMagicEndOfStream);
    return out;
}

}  // namespace platform::lzfse
