#pragma once
// The one document all sister applications share about a user: apps opened, milestones reached,
// rewards unlocked, two counters and best scores. Copies from different apps and devices combine
// with a conflict-free merge (union or maximum per field), and a canonical digest fingerprints
// the content, leaving the time stamp out. Plain value: any thread.

#include "Platform/Json/JsonValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zentrel {

// Seconds since 1970 from the wall clock, as profiles stamp them.
double currentEpochSec();

struct ZentrelStudioProfile {
    std::int64_t schemaVersion = 2;
    double updatedEpochSec = 0;
    std::set<std::string> visitedApps;        // ZentrelAppID raw values
    std::set<std::string> milestones;         // e.g. "used_handsfree_voice"
    std::set<std::string> unlockedRewardIDs;  // e.g. "rw_universal_blueprint_pioneer"
    std::int64_t sharedBlueprintCount = 0;
    std::int64_t voiceCommandsExecuted = 0;
    std::map<std::string, double> bestMetrics;

    // Version 2, empty, stamped `nowEpochSec`.
    static ZentrelStudioProfile fresh(double nowEpochSec = currentEpochSec());

    // Field by field: larger version and stamp, unions of the sets, maxima (not sums) of the
    // counters, and per metric the larger value. Commutative, associative and idempotent for
    // values without NaN.
    static ZentrelStudioProfile mergeCRDT(const ZentrelStudioProfile& a, const ZentrelStudioProfile& b);

    // The form that is hashed: sorted arrays, metrics split into keys and values, no time stamp.
    struct Canonical {
        std::int64_t schemaVersion = 0;
        std::vector<std::string> visitedApps;
        std::vector<std::string> milestones;
        std::vector<std::string> unlockedRewardIDs;
        std::int64_t sharedBlueprintCount = 0;
        std::int64_t voiceCommandsExecuted = 0;
        std::vector<std::string> metricKeys;
        std::vector<double> metricVals;

        explicit Canonical(const ZentrelStudioProfile& profile);
        platform::JsonValue toJson() const;
    };

    // Lower-case hex SHA-256 of the canonical form's sorted compact JSON; empty when a metric
    // cannot be written (NaN, infinity).
    std::string canonicalSHA256() const;

    // The stored document: the eight keys sorted, no white space. No result when a number or a
    // string cannot be written.
    platform::JsonValue toJson() const;
    [[nodiscard]] std::optional<std::string> encodeJSON() const;
    // Every key required with its type; other members ignored; anything wrong fails the whole read.
    [[nodiscard]] static std::optional<ZentrelStudioProfile> fromJson(const platform::JsonValue& value);
    [[nodiscard]] static std::optional<ZentrelStudioProfile> decodeJSON(std::string_view text);

    friend bool operator==(const ZentrelStudioProfile&, const ZentrelStudioProfile&) = default;
};

}  // namespace zentrel
