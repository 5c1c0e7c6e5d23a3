// The LZVN encoder: the reference encoder's match search and opcode choice, so that its output
// is the same byte for byte.

#include <array>
#include <limits>
#include <vector>

#include "Platform/Compression/LzfseFormat.h"
#include "Platform/Compression/Lzvn.h"

namespace platform::lzfse::detail {
namespace {

constexpr int kHashBits = 14;
// The largest distance that fits the two-byte field of the large-distance opcode.
constexpr std::size_t kMaxDistance = 65535;
// Keeps d >> 8 at 5 or less, because 6 and 7 in the opcode's low three bits mark the
// previous-distance and large-distance forms.
constexpr std::size_t kSmallDistanceLimit = 1536;    // below: sml_d
// Below this a distance takes 14 bits, leaving two of the 16 for the length.
constexpr std::size_t kMediumDistanceLimit = 16384;  // below: med_d
// A count byte of 255 plus the bias of 16.
constexpr std::size_t kMaxLargeCount = 271;
constexpr std::size_t kLiteralFlushDistance = 400;

struct HashEntry {
    std::int32_t pos;
    // The four bytes at pos, kept here so that a candidate can be rejected without reading the
    // input again.
    std::uint32_t value;
};
using Bucket = std::array<HashEntry, 4>;

struct Match {
    std::size_t begin = 0, end = 0, distance = 0;
    long gain = std::numeric_limits<long>::min();  // bytes saved, roughly
    // A real match ends at least three bytes past its search position, so end is zero only in a
    // default Match.
    bool found() const { return end != 0; }
    std::size_t length() const { return end - begin; }
};

int equalLowBytes(std::uint32_t a, std::uint32_t b) {
    // The lowest set bit of the xor lies in the first differing byte. For 0x44332211 and
    // 0x55332211 it is bit 24, and 24 >> 3 = 3 equal bytes.
    const std::uint32_t diff = a ^ b;
    return diff == 0 ? 4 : std::countr_zero(diff) >> 3;
}

// Encodes one input. run() walks the positions, step() decides which match to keep, and the emit
// functions write opcodes and move litStart_ forward. run() moves out_ away and leaves litStart_
// at the end, so an encoder is good for a single run.
class LzvnEncoder {
  public:
    explicit LzvnEncoder(std::span<const std::uint8_t> in) : src_(in.data()), n_(in.size()) {}

    std::vector<std::uint8_t> run() {
        table_.assign(std::size_t{1} << kHashBits, Bucket{});
        const std::uint32_t first = load32(src_);
        // Empty slots need no flag: each one truthfully describes position 0, and step() skips it
        // while cur is 0.
        for (Bucket& b : table_) b.fill(HashEntry{0, first});

        Match pending;
        for (std::size_t cur = 0; cur + 8 < n_; ++cur) {
            const std::uint32_t v = load32(src_ + cur);
            // Only three bytes are hashed, so positions that share just the minimum match of three
            // still meet in one bucket.
            const std::uint32_t h = (((v & 0xFFFFFF) * 4161u) >> 12) & ((1u << kHashBits) - 1);
            Bucket& bucket = table_[h];
            // Newest first; the oldest of the four drops out. Positions inside a match already
            // written skip the search but still enter the table, so later matches can refer to
            // them.
            const Bucket updated = {HashEntry{static_cast<std::int32_t>(cur), v}, bucket[0], bucket[1],
                                    bucket[2]};
            if (cur >= litStart_) step(cur, v, bucket, pending);
            bucket = updated;
        }
        // A match still pending at the end is dropped, as the reference does.
        emitLiterals(n_ - litStart_);
        litStart_ = n_;
        static constexpr std::uint8_t kEndOfStream[8] = {0x06, 0, 0, 0, 0, 0, 0, 0};
        out_.insert(out_.end(), kEndOfStream, kEndOfStream + 8);
        return std::move(out_);
    }

  private:
    // Finds the best match at cur among the four bucket entries and the previous distance, then
    // weighs it against pending, a match held back in case a better one overlaps it.
    void step(std::size_t cur, std::uint32_t v, const Bucket& bucket, Match& pending) {
        Match best;
        for (const HashEntry& e : bucket) {
            const int equal = equalLowBytes(e.value, v);
            if (equal < 3 || static_cast<std::size_t>(e.pos) >= cur) continue;
            const std::size_t distance = cur - static_cast<std::size_t>(e.pos);
            if (distance > kMaxDistance) continue;
            Match candidate = extend(cur, distance, equal);
            // The cost is the size of the opcode: two bytes for a small distance, three otherwise.
            // Reusing the previous distance below costs one, so a match of 6 gains 4, 3 or 5.
            candidate.gain = static_cast<long>(candidate.length()) - (distance < kSmallDistanceLimit ? 2 : 3);
            consider(candidate, best);
        }
        if (previousDistance_ != 0) {
            // cur is at or past the end of the match that set previousDistance_, so the
            // subtraction cannot go below zero.
            const int equal = equalLowBytes(load32(src_ + cur), load32(src_ + cur - previousDistance_));
            if (equal >= 3) {
                Match candidate = extend(cur, previousDistance_, equal);
                candidate.gain = static_cast<long>(candidate.length()) - 1;
                consider(candidate, best);
            }
        }
        if (!best.found()) {
            // Limits how long output waits without a match: a pending match is written, or else
            // one full opcode of 271 literals.
            if (cur - litStart_ >= kLiteralFlushDistance) {
                if (pending.found()) {
                    emitMatch(pending);
                    pending = Match{};
                } else {
                    emitLiterals(kMaxLargeCount);
                }
            }
            return;
        }
        // With pending at 10..20, a best of 20..30 writes pending and is held in its place. A best
        // of 15..30 overlaps, so just one of them is written, pending on equal gain, and nothing
        // stays held.
        if (!pending.found()) {
            pending = best;
        } else if (pending.end <= best.begin) {
            emitMatch(pending);
            pending = best;
        } else {
            emitMatch(best.gain > pending.gain ? best : pending);
            pending = Match{};
        }
    }

    static void consider(const Match& candidate, Match& best) {
        // On equal gain a candidate must end at least two bytes later to replace the best.
        if (candidate.gain > best.gain || (candidate.gain == best.gain && candidate.end > best.end + 1))
            best = candidate;
    }

    Match extend(std::size_t cur, std::size_t distance, int equal) const {
        Match m;
        m.distance = distance;
        m.begin = cur;
        m.end = cur + static_cast<std::size_t>(equal);
        // With fewer than four equal bytes the end is already known.
        if (equal == 4) {
            // Keeps the four-byte loads inside the input and makes a match stop short of the last
            // byte.
            while (m.end + 4 < n_) {
                const int more = equalLowBytes(load32(src_ + m.end), load32(src_ + m.end - distance));
                m.end += static_cast<std::size_t>(more);
                if (more < 4) break;
            }
        }
        // Grows backwards over literals not yet written, but no further than litStart_, and stops
        // before the source would fall below position 0.
        while (m.begin > litStart_ && m.begin - distance > 0 &&
               src_[m.begin - 1] == src_[m.begin - 1 - distance])
            --m.begin;
        return m;
    }

    void put(std::uint8_t b) { out_.push_back(b); }
    void putLiteralBytes(std::size_t count) {
        out_.insert(out_.end(), src_ + litStart_, src_ + litStart_ + count);
        litStart_ += count;
    }

    // Literal-only opcodes for count bytes from litStart_.
    void emitLiterals(std::size_t count) {
        // 280 literals become E0 FF with 271 bytes, then E9 with the other 9.
        while (count > 15) {
            const std::size_t x = std::min(count, kMaxLargeCount);
            put(0xE0);
            put(static_cast<std::uint8_t>(x - 16));
            putLiteralBytes(x);
            count -= x;
        }
        if (count > 0) {
            put(static_cast<std::uint8_t>(0xE0 | count));
            putLiteralBytes(count);
        }
    }

    void emitMatch(const Match& m) {
        std::size_t literals = m.begin - litStart_;
        std::size_t length = m.length();
        const std::size_t d = m.distance;
        while (literals > 15) {
            const std::size_t x = std::min(literals, kMaxLargeCount);
            put(0xE0);
            put(static_cast<std::uint8_t>(x - 16));
            putLiteralBytes(x);
            literals -= x;
        }
        // The match opcode has two bits for literals, so 4 to 15 of them get an opcode of their
        // own.
        if (literals > 3) {
            put(static_cast<std::uint8_t>(0xE0 | literals));
            putLiteralBytes(literals);
            literals = 0;
        }
        // The first opcode carries the last 0..3 literals and as much of the match as fits.
        const std::size_t first = std::min(length, 10 - 2 * literals);
        length -= first;
        // The cap of 10, 8, 6 or 4 on first keeps this byte out of the rows that mean something
        // else: with 1 literal the largest value is 0x68, short of row 7.
        const auto lm = static_cast<std::uint8_t>((literals << 6) | ((first - 3) << 3));
        if (d == previousDistance_) {
            // Without literals the lm | 6 form would collide with other opcodes: a length of 3
            // would give 0x06, the end of stream.
            put(literals == 0 ? static_cast<std::uint8_t>(0xF0 | first) : static_cast<std::uint8_t>(lm | 6));
        } else if (d < kSmallDistanceLimit) {
            put(static_cast<std::uint8_t>(lm | (d >> 8)));
            put(static_cast<std::uint8_t>(d & 0xFF));
        } else if (d >= kMediumDistanceLimit || length == 0 || first + length > 34) {
            // Also taken when the match already fits in first, or is longer than the 34 bytes a
            // medium opcode can hold.
            put(static_cast<std::uint8_t>(lm | 7));
            put(static_cast<std::uint8_t>(d & 0xFF));
            put(static_cast<std::uint8_t>(d >> 8));
        } else {
            // With 1 literal, length 9 and distance 2048, whole is 6 and the bytes are A9 02 20.
            const std::size_t whole = first + length - 3;
            const std::size_t w = (whole & 3) | (d << 2);
            put(static_cast<std::uint8_t>(0xA0 | (literals << 3) | (whole >> 2)));
            put(static_cast<std::uint8_t>(w & 0xFF));
            put(static_cast<std::uint8_t>(w >> 8));
            length = 0;
        }
        // The literals follow their opcode directly, ahead of any opcodes for the rest of the
        // match, which carry no distance and rely on the one just sent.
        putLiteralBytes(literals);
        while (length > 15) {
            const std::size_t x = std::min(length, kMaxLargeCount);
            put(0xF0);
            put(static_cast<std::uint8_t>(x - 16));
            length -= x;
        }
        if (length > 0) put(static_cast<std::uint8_t>(0xF0 | length));
        previousDistance_ = d;
        litStart_ = m.end;
    }

    const std::uint8_t* src_;
    std::size_t n_;
    std::vector<Bucket> table_;
    std::vector<std::uint8_t> out_;
    std::size_t litStart_ = 0;
    // Must stay equal to the distance the decoder remembers, since the short opcodes leave it out.
    std::size_t previousDistance_ = 0;
};

}  // namespace

std::vector<std::uint8_t> encodeLzvnPayload(std::span<const std::uint8_t> input) {
    return LzvnEncoder(input).run();
}

}  // namespace platform::lzfse::detail
