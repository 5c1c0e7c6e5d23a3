#pragma once
// Share codes: "ZT3D-" + 8 upper-case hex digits of the SHA-256 of the blueprint's canonical
// JSON + "-" + URL-safe Base64 (no padding) of that JSON as raw DEFLATE. Deep links are
// "zentrel-3d://blueprint?code=" + the code. Pure functions: any thread.

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentrel {

struct BlueprintSharePackage {
    std::string shareCode;           // empty when the JSON could not be written
    std::string deepLinkURL;         // empty when the JSON could not be written
    std::int64_t compressedBytes{};  // payload bytes before Base64
    std::int64_t rawJSONBytes{};
    std::string sha256Prefix;  // the code's eight digest digits
    bool isValid = false;
    std::vector<std::string> validationNotes;  // in the order the checks ran

    bool operator==(const BlueprintSharePackage&) const = default;
};

namespace ZentrelUGCShareCodec {

// Largest payload, after compression and before Base64, that a valid code may carry.
inline constexpr std::int64_t maxCompressedBytes = 4096;
// Longest text decode() looks at, after trimming white space. A valid code is at most 5476
// characters, but codes with larger payloads still decode (up to a 65536-byte JSON, about 87 400
// characters as an uncompressed payload); beyond this nothing legitimate exists.
inline constexpr std::size_t maxShareTextBytes = 128 * 1024;
// Inflation never produces more than this; longer output is cut off and fails the digest.
inline constexpr std::size_t maxInflatedBytes = 65536;

inline constexpr std::string_view codePrefix = "ZT3D-";
inline constexpr std::string_view deepLinkPrefix = "zentrel-3d://blueprint?code=";

// Always returns a package; every problem is a note and isValid false.
BlueprintSharePackage encode(const Zentrel3DBlueprint& blueprint);

// A code, or any text carrying one after "code=" (a deep link). No result, and no reason, for
// anything that fails the digest or does not read as a blueprint.
[[nodiscard]] std::optional<Zentrel3DBlueprint> decode(std::string_view text);

// Raw DEFLATE into a buffer of max(n + 256, 512) bytes; empty input gives empty output; no
// result when that fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> zlibCompress(std::span<const std::uint8_t> bytes);
// Inflates into at most maxInflatedBytes; empty input gives empty output; no result when the
// bytes are not a DEFLATE stream.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> zlibDecompress(std::span<const std::uint8_t> bytes);

}  // namespace ZentrelUGCShareCodec

}  // namespace zentrel
