#pragma once
// A small replay document (timed actions tied to a day's seed) and its packed form: the compact
// JSON, LZFSE-compressed into a blob of less than 50 000 bytes.
// Pure functions and plain values, any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentrel {

struct ReplayKeyframe {
    float tSec = 0;         // from the start of the replay
    std::string actionTag;  // e.g. "toggle_liftgate"
    float valueA = 0;
    float valueB = 0;

    friend bool operator==(const ReplayKeyframe&, const ReplayKeyframe&) = default;
};

struct DeterministicReplayPackage {
    std::string appID;        // raw identifier of the recording application
    std::string dailySeedID;  // "yyyy-MM-dd"
    std::int64_t createdEpochSec = 0;
    std::vector<ReplayKeyframe> keyframes;  // in recorded order

    friend bool operator==(const DeterministicReplayPackage&, const DeterministicReplayPackage&) = default;
};

}  // namespace zentrel

namespace zentrel::ZentrelDailyChallengeSeed {

// Blobs at or above this size are refused.
inline constexpr std::size_t kMaxReplayBlobBytes = 50000;
// The most JSON a blob may unpack to; a blob this small could otherwise expand to gigabytes.
inline constexpr std::size_t kMaxReplayJSONBytes = 16u << 20;

// The package's JSON (members in declaration order, no white space), LZFSE-compressed. No result
// when a value cannot be written (a NaN or infinite float, a string that is not UTF-8) or when the
// blob would not be smaller than kMaxReplayBlobBytes.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodeReplayUnder50KB(
    const DeterministicReplayPackage& package);

// No result for anything that is not an LZFSE stream of such a JSON document: every key
// required with its type, member order free, other members ignored.
[[nodiscard]] std::optional<DeterministicReplayPackage> decodeReplay(std::span<const std::uint8_t> blob);

}  // namespace zentrel::ZentrelDailyChallengeSeed
