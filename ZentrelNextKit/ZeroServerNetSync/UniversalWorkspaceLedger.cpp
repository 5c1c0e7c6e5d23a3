/*
 * Merges two workspace ledgers and converts them to and from JSON. In a merge the newer ledger's
 * strings win, while each score keeps its higher value. Writing builds a JSON value and then its
 * canonical text, which is also what the hash covers. Reading goes the other way, through a parsed
 * value whose members are checked, and yields a whole ledger or nothing.
 */
#include "ZentrelNextKit/ZeroServerNetSync/UniversalWorkspaceLedger.h"

#include "Platform/Crypto/Sha256.h"

#include <limits>

namespace zentrel {
namespace {

// Newest-ledger-wins for one string map; see mergeCRDT for the tie rule.
void mergeNewest(std::map<std::string, std::string>& result,
                 const std::map<std::string, std::string>& incoming, bool incomingWins) {
    // Keys found only in result are left alone, so a merge adds or replaces but never removes. An
    // entry deleted on one side returns if the other side still has it.
    for (const auto& [key, value] : incoming) {
        if (incomingWins || !result.contains(key)) result.insert_or_assign(key, value);
    }
}

platform::JsonValue stringMapToJson(const std::map<std::string, std::string>& map) {
    auto object = platform::JsonValue::object();
    for (const auto& [key, value] : map) object.set(key, value);
    return object;
}

std::optional<std::map<std::string, std::string>> stringMapFromJson(
    const platform::JsonValue::Object& object) {
    std::map<std::string, std::string> map;
    for (const auto& [key, value] : object) {
        const std::string* text = value.asString();
        // One value that is not a string rejects the whole map, so no entry is silently lost.
        if (!text) return std::nullopt;
        map.insert_or_assign(key, *text);  // a repeated member: the last one counts, as in find()
    }
    return map;
}

}  // namespace

UniversalWorkspaceLedger UniversalWorkspaceLedger::mergeCRDT(const UniversalWorkspaceLedger& current,
                                                             const UniversalWorkspaceLedger& incoming) {
    // Starting from a copy keeps current's appID, which nothing below changes, and all entries
    // that incoming lacks.
    UniversalWorkspaceLedger result = current;
    // Ties go to the incoming side; the whole-ledger stamp decides, not a per-entry time.
    const bool incomingWins = current.updatedEpochSec <= incoming.updatedEpochSec;
    mergeNewest(result.savedBlueprintsByID, incoming.savedBlueprintsByID, incomingWins);
    mergeNewest(result.preferences, incoming.preferences, incomingWins);
    for (const auto& [key, score] : incoming.highScores) {
        const auto found = result.highScores.find(key);
        // A missing score counts as the lowest 64-bit value, so any incoming score beats it: 40
        // against 55 gives 55, and none against -3 gives -3.
        const std::int64_t mine =
            found == result.highScores.end() ? std::numeric_limits<std::int64_t>::min() : found->second;
        result.highScores.insert_or_assign(key, std::max(mine, score));
    }
    // The result carries the later of the two stamps, so it competes in further merges as the
    // newer ledger did.
    if (incomingWins) result.updatedEpochSec = incoming.updatedEpochSec;
    return result;
}

// An empty string means the ledger could not be written as JSON. Check for it before comparing
// hashes, since two such ledgers would appear equal.
std::string UniversalWorkspaceLedger::canonicalSHA256() const {
    const auto json = writeWorkspaceLedgerJson(*this);
    return json ? platform::hexLower(platform::sha256(*json)) : std::string();
}

platform::JsonValue workspaceLedgerToJson(const UniversalWorkspaceLedger& ledger) {
    auto scores = platform::JsonValue::object();
    for (const auto& [key, score] : ledger.highScores) scores.set(key, score);
    return platform::JsonValue::object()
        .set("appID", ledger.appID)
        .set("updatedEpochSec", ledger.updatedEpochSec)
        .set("savedBlueprintsByID", stringMapToJson(ledger.savedBlueprintsByID))
        .set("highScores", std::move(scores))
        .set("preferences", stringMapToJson(ledger.preferences));
}

std::optional<std::string> writeWorkspaceLedgerJson(const UniversalWorkspaceLedger& ledger) {
    return platform::writeCanonicalJson(workspaceLedgerToJson(ledger));
}

std::optional<UniversalWorkspaceLedger> workspaceLedgerFromJson(const platform::JsonValue& json) {
    platform::JsonObjectReader reader(json);
    UniversalWorkspaceLedger ledger;
    ledger.appID = reader.string("appID");
    ledger.updatedEpochSec = reader.float64("updatedEpochSec");
    const auto& saved = reader.object("savedBlueprintsByID");
    const auto& scores = reader.object("highScores");
    const auto& preferences = reader.object("preferences");
    // One test covers all the reads above, so it must come before their results are used.
    if (!reader) return std::nullopt;

    auto savedMap = stringMapFromJson(saved);
    auto preferenceMap = stringMapFromJson(preferences);
    if (!savedMap || !preferenceMap) return std::nullopt;
    for (const auto& [key, value] : scores) {
        const auto score = value.asInt64();
        // A score that does not read as a 64-bit integer rejects the whole ledger, not just its
        // entry.
        if (!score) return std::nullopt;
        ledger.highScores.insert_or_assign(key, *score);
    }
    ledger.savedBlueprintsByID = std::move(*savedMap);
    ledger.preferences = std::move(*preferenceMap);
    return ledger;
}

// Text that does not parse and JSON of the wrong shape both give nothing, so a caller cannot tell
// them apart. The depth limit applies during parsing, before any member is looked at.
std::optional<UniversalWorkspaceLedger> readWorkspaceLedgerJson(std::string_view text) {
    const auto json = platform::parseJson(text, kWorkspaceLedgerMaxDepth);
    return json ? workspaceLedgerFromJson(*json) : std::nullopt;
}

}  // namespace zentrel
