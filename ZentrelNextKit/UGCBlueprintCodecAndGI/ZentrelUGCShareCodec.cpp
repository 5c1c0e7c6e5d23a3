/*
 * Turns a blueprint into a short text and back. Encoding writes JSON, compresses it, and joins a
 * digest of the JSON with the Base64 payload; decoding undoes these steps in reverse and compares
 * the digest before the JSON is parsed. The digest covers the uncompressed JSON, so both
 * directions work whether or not the payload was compressed. Encoding reports problems as notes
 * beside a code that is usually still filled in, whereas decoding gives a bare no-result for any
 * failure.
 */
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"

#include "Platform/Compression/RawDeflate.h"
#include "Platform/Crypto/Sha256.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace zentrel::ZentrelUGCShareCodec {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Borrows the characters, so the string must outlive the span.
std::span<const std::uint8_t> asBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// [SECTION] Trimming: white space and line breaks as Unicode defines them (Zs, tab, U+000A-U+000D,
// U+0085, U+2028, U+2029), decoded from UTF-8 at both ends.

bool isSpaceOrNewline(std::uint32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The scalar starting at s[i] and its length; a malformed byte reads as itself (never a space).
std::uint32_t scalarAt(std::string_view s, std::size_t i, std::size_t& len) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A stray continuation byte or a sequence cut off by the end of the text yields U+FFFD with
    // length 1, so the caller can step on by one byte and no byte past the end is read.
    if (len == 1 || i + len > s.size()) {
        len = 1;
        return c < 0x80 ? c : 0xFFFD;
    }
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
    // and 4. E3 80 80 thus gives 0x3000, the ideographic space.
    std::uint32_t cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (b(k) & 0x3F);
    return cp;
}

// The result is a view into the argument, empty when there is nothing but white space.
std::string_view trimmed(std::string_view s) {
    std::size_t begin = 0, len = 0;
    while (begin < s.size() && isSpaceOrNewline(scalarAt(s, begin, len))) begin += len;
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = end - 1;
        // Steps back over at most three continuation bytes to find the lead byte of the last
        // character. For 41 C2 A0 it stops at C2, reads U+00A0 and leaves "A".
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4)
            --start;
        // The scalar must end exactly at the current end; otherwise the bytes found are not one
        // whole character and trimming stops.
        if (!isSpaceOrNewline(scalarAt(s, start, len)) || start + len != end) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

// [SECTION] Base64, URL-safe alphabet out, standard alphabet in (the caller maps it back).

std::string base64UrlNoPadding(std::span<const std::uint8_t> in) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // This is 4n/3 rounded up, the exact length without padding: 4 bytes give 6 characters.
    out.reserve((in.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        const std::uint32_t v = std::uint32_t(in[i]) << 16 | std::uint32_t(in[i + 1]) << 8 | in[i + 2];
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63]};
    }
    // One byte left over gives two characters and two bytes give three, with the unused low bits
    // zero.
    if (in.size() - i == 1) {
        const std::uint32_t v = std::uint32_t(in[i]) << 16;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63]};
    } else if (in.size() - i == 2) {
        const std::uint32_t v = std::uint32_t(in[i]) << 16 | std::uint32_t(in[i + 1]) << 8;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63]};
    }
    return out;
}

// "=" also gives -1, so padding anywhere but in the stripped final places makes base64Decode()
// fail.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict standard Base64: whole quads, "=" only as one or two final characters.
std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4) return std::nullopt;
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    const std::size_t dataChars = text.size() - pad;
    Bytes out;
    out.reserve(dataChars * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < dataChars; ++i) {
        const int v = base64Value(text[i]);
        if (v < 0) return std::nullopt;
        // Old bits are left to shift out of the top; the cast below keeps the eight that are due.
        // "TWFu" yields its bytes after the second, third and fourth characters.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    // A padded last quad leaves 4 or 2 bits over, which are dropped.
    return out;
}

std::string digestPrefix(std::span<const std::uint8_t> json) {
    const auto digest = platform::sha256(json);
    // Four bytes make eight hex digits, in the upper case that decode() folds its input to.
    return platform::hexUpper(std::span(digest).first(4));
}

bool outOfBounds(float v) {
    // NaN compares false with any limit, so it needs the finite test. Exactly ±10000 is still
    // allowed.
    return !std::isfinite(v) || std::fabs(v) > 10000.0f;
}

}  // namespace

// [SECTION] Codec

std::optional<Bytes> zlibCompress(std::span<const std::uint8_t> bytes) {
    // Handled apart because a count of 0 from the encoder is read as failure below.
    if (bytes.empty()) return Bytes{};
    // Leaves room for data that does not shrink: 100 bytes get a buffer of 512, 1000 bytes get
    // 1256.
    Bytes out(std::max<std::size_t>(bytes.size() + 256, 512));
    const std::size_t n = platform::rawDeflateEncodeBuffer(out, bytes);
    if (n == 0) return std::nullopt;
    out.resize(n);
    return out;
}

std::optional<Bytes> zlibDecompress(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return Bytes{};
    // Scratch kept per thread so that a small document does not pay for clearing 64 KiB.
    thread_local const std::unique_ptr<std::uint8_t[]> scratch(new std::uint8_t[maxInflatedBytes]);
    const std::size_t n = platform::rawDeflateDecodeBuffer(std::span(scratch.get(), maxInflatedBytes), bytes);
    if (n == 0) return std::nullopt;
    // Copied out because the next call on this thread overwrites the scratch buffer; just the n
    // bytes written are read, as the rest is uninitialised.
    return Bytes(scratch.get(), scratch.get() + n);
}

// A failed check does not stop the work: the code is still produced, with isValid false, so that
// all notes are gathered. Only a JSON failure ends early, with an empty code.
BlueprintSharePackage encode(const Zentrel3DBlueprint& blueprint) {
    BlueprintSharePackage package;
    bool valid = true;
    auto& notes = package.validationNotes;

    if (trimmed(blueprint.title).empty()) {
        notes.emplace_back("Blueprint title cannot be empty.");
        valid = false;
    }
    if (blueprint.nodes.size() > 256) {
        notes.emplace_back("Node count exceeds 256 limit.");
        valid = false;
    }
    for (const auto& node : blueprint.nodes) {
        if (outOfBounds(node.x) || outOfBounds(node.y) || outOfBounds(node.z)) {
            notes.push_back("Node '" + node.kind + "' coordinates out of playable bounds.");
            valid = false;
            // One note is enough, so the first node out of bounds ends the search.
            break;
        }
    }

    const auto json = writeBlueprintJson(blueprint);
    // Replaces any notes gathered so far; isValid keeps its default of false.
    if (!json) {
        package.validationNotes = {"JSON encode failed"};
        return package;
    }
    const auto jsonBytes = asBytes(*json);
    const auto compressed = zlibCompress(jsonBytes);
    // If compression fails the JSON itself becomes the payload, which decode() accepts. The span
    // points into one of the two locals above, so both must live until the code is built.
    const std::span<const std::uint8_t> payload =
        compressed ? std::span<const std::uint8_t>(*compressed) : jsonBytes;

    package.sha256Prefix = digestPrefix(jsonBytes);
    package.shareCode = std::string(codePrefix) + package.sha256Prefix + "-" + base64UrlNoPadding(payload);
    package.deepLinkURL = std::string(deepLinkPrefix) + package.shareCode;
    package.compressedBytes = static_cast<std::int64_t>(payload.size());
    package.rawJSONBytes = static_cast<std::int64_t>(jsonBytes.size());

    // Exactly 4096 bytes still passes. This note is also added when an earlier check failed, so
    // isValid is what callers should test, not the text.
    if (package.compressedBytes <= maxCompressedBytes) {
        notes.push_back("Verified " + std::to_string(package.compressedBytes) + " B compressed (" +
                        std::to_string(package.rawJSONBytes) + " B JSON) \u00B7 SHA-256 " +
                        package.sha256Prefix);
    } else {
        notes.push_back("Compressed payload (" + std::to_string(package.compressedBytes) +
                        " B) exceeds 4 KB share limit.");
        valid = false;
    }
    package.isValid = valid;
    return package;
}

std::optional<Zentrel3DBlueprint> decode(std::string_view text) {
    // Trimmed first: white space around a code (a pasted line, a padded field) is not part of it.
    std::string_view code = trimmed(text);
    // Checked before anything is copied or decoded, which bounds the work done on a huge paste.
    if (code.size() > maxShareTextBytes) return std::nullopt;
    if (const auto at = code.find("code="); at != std::string_view::npos) {
        code.remove_prefix(at + 5);
        code = code.substr(0, code.find('&'));
    }
    if (!code.starts_with(codePrefix)) return std::nullopt;
    code.remove_prefix(codePrefix.size());
    // The first dash ends the digest; later ones belong to the payload, whose alphabet includes
    // "-".
    const auto dash = code.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string expected(code.substr(0, dash));
    // Only the digest ignores case, since case carries data in Base64. Its length is not tested
    // here: anything but eight digits fails the comparison below.
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });

    std::string payloadText(code.substr(dash + 1));
    std::replace(payloadText.begin(), payloadText.end(), '-', '+');
    std::replace(payloadText.begin(), payloadText.end(), '_', '/');
    // Remainders 2 and 3 get two and one "=". Remainder 1 gets three, of which base64Decode()
    // strips two and rejects the third, as no byte sequence encodes to that length.
    payloadText.append((4 - payloadText.size() % 4) % 4, '=');
    const auto payload = base64Decode(payloadText);
    if (!payload) return std::nullopt;

    // Payloads stored uncompressed are accepted: whatever is not a DEFLATE stream is taken as is.
    const auto inflated = zlibDecompress(*payload);
    const Bytes& json = inflated ? *inflated : *payload;
    // Also catches output cut off at the inflation limit and plain bytes that happened to inflate,
    // before the JSON reader sees them.
    if (digestPrefix(json) != expected) return std::nullopt;
    return readBlueprintJson(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
}

}  // namespace zentrel::ZentrelUGCShareCodec
