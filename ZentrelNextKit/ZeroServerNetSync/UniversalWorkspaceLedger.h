#pragma once
// One application's workspace ledger: saved blueprints (as share codes), high scores and string
// preferences, merged between devices by a conflict-free rule (newest ledger wins per key, the
// highest score wins, nothing is ever removed). Plain value: any thread.

#include "Platform/Json/JsonValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zentrel {

struct UniversalWorkspaceLedger {
    std::string appID;           // stored value of the owning application's identity
    double updatedEpochSec = 0;  // time of the latest change merged in, seconds since 1970 UTC
    std::map<std::string, std::string> savedBlueprintsByID;  // blueprint id -> share code
    std::map<std::string, std::int64_t> highScores;          // score key -> best score
    std::map<std::string, std::string> preferences;

    bool operator==(const UniversalWorkspaceLedger&) const = default;

    // Merges `incoming` into `current`: keys of either side survive; for a key both hold, the
    // side with the later ledger stamp wins, and on equal stamps the incoming side does. That
    // tie rule means two devices that saved in the same second can disagree until one of them
    // saves again; stored ledgers everywhere rely on it, so it stays.
    static UniversalWorkspaceLedger mergeCRDT(const UniversalWorkspaceLedger& current,
                                              const UniversalWorkspaceLedger& incoming);

    // SHA-256 of the canonical JSON as 64 lower-case hex digits; empty when it cannot be written.
    std::string canonicalSHA256() const;
};

// The JSON object with exactly the five keys; scores as integers.
platform::JsonValue workspaceLedgerToJson(const UniversalWorkspaceLedger& ledger);
// Sorted members, no white space: the stored form. None for a non-finite stamp or invalid UTF-8.
[[nodiscard]] std::optional<std::string> writeWorkspaceLedgerJson(const UniversalWorkspaceLedger& ledger);

// All five keys required with their types (maps of strings, scores integers); other members
// ignored; no partial result.
[[nodiscard]] std::optional<UniversalWorkspaceLedger> workspaceLedgerFromJson(
    const platform::JsonValue& json);
inline constexpr std::size_t kWorkspaceLedgerMaxDepth = 32;
[[nodiscard]] std::optional<UniversalWorkspaceLedger> readWorkspaceLedgerJson(std::string_view text);

}  // namespace zentrel
