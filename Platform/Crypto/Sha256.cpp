// SHA-256 on OpenSSL 3 EVP.
// [X] One-shot digests of byte spans.
// [ ] No streaming interface: every caller hashes a complete document.

#include "Platform/Crypto/Sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// Fetched once: an implicit fetch on every digest costs about as much as hashing a small document.
const EVP_MD* sha256Method() {
    // The static is initialised once even if several threads arrive together, and is kept for the
    // life of the process. A failed fetch leaves null, which sha256 turns into an abort.
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

[[noreturn]] void unusable() {
    std::fputs("OpenSSL SHA-256 is unavailable\n", stderr);
    std::abort();
}

// Each half byte indexes digits, which must hold 16 characters: 0xba writes digits[11], then
// digits[10], giving "ba" in lower case.
std::string hex(std::span<const std::uint8_t> bytes, const char* digits) {
    std::string out(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    const EVP_MD* md = sha256Method();
    if (!md) unusable();
    Sha256Digest out{};
    unsigned int len = 0;
    // The length check ensures that the digest fills the whole array before it is returned.
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, md, nullptr) != 1 || len != out.size())
        unusable();
    return out;
}

// Reads the characters in place by length, so embedded zero bytes are hashed and no terminator is
// added.
Sha256Digest sha256(std::string_view bytes) {
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string hexLower(std::span<const std::uint8_t> bytes) {
    return hex(bytes, "0123456789abcdef");
}
std::string hexUpper(std::span<const std::uint8_t> bytes) {
    return hex(bytes, "0123456789ABCDEF");
}

// Empty text is valid and gives an empty vector, which differs from no result.
std::optional<std::vector<std::uint8_t>> bytesFromHex(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = hexValue(text[2 * i]);
        const int lo = hexValue(text[2 * i + 1]);
        // Tested before the shift, because hexValue marks a bad character with -1; "1B" passes as
        // 1 and 11 and becomes 27.
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

}  // namespace platform
