/*
 * Builds, merges, fingerprints and serialises the shared studio profile. Two separate JSON forms
 * are made from it: the stored document, which carries the time stamp and keeps metrics as an
 * object, and the canonical one, used only for the digest, which drops the stamp and splits
 * metrics into parallel arrays. Reading is the strict inverse of the stored form: text is parsed,
 * the members are checked, and a profile comes back only when all of it was valid. A field added
 * to the struct has to be added to the merge, both JSON forms and the reader.
 */
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelStudioProfile.h"

#include "Platform/Crypto/Sha256.h"

#include <chrono>
#include <limits>

namespace zentrel {

// The wall clock can be set back, so a later call may return a smaller number; the merge keeps the
// larger of two stamps.
double currentEpochSec() {
    using namespace std::chrono;
    // A duration of double counts in seconds and keeps the fraction, where an integer cast would
    // cut it off.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

ZentrelStudioProfile ZentrelStudioProfile::fresh(double nowEpochSec) {
    ZentrelStudioProfile p;
    p.updatedEpochSec = nowEpochSec;
    return p;
}

// Neither input is changed. Because counters merge by maximum, 3 and 5 give 5, and merging the 5
// again still gives 5; a caller that counts one more event must therefore pass the new total,
// since a bare 1 merged into 5 is lost.
ZentrelStudioProfile ZentrelStudioProfile::mergeCRDT(const ZentrelStudioProfile& a,
                                                     const ZentrelStudioProfile& b) {
    ZentrelStudioProfile m;
    m.schemaVersion = std::max(a.schemaVersion, b.schemaVersion);
    m.updatedEpochSec = a.updatedEpochSec <= b.updatedEpochSec ? b.updatedEpochSec : a.updatedEpochSec;
    m.visitedApps = a.visitedApps;
    m.visitedApps.insert(b.visitedApps.begin(), b.visitedApps.end());
    m.milestones = a.milestones;
    m.milestones.insert(b.milestones.begin(), b.milestones.end());
    m.unlockedRewardIDs = a.unlockedRewardIDs;
    m.unlockedRewardIDs.insert(b.unlockedRewardIDs.begin(), b.unlockedRewardIDs.end());
    m.sharedBlueprintCount = std::max(a.sharedBlueprintCount, b.sharedBlueprintCount);
    m.voiceCommandsExecuted = std::max(a.voiceCommandsExecuted, b.voiceCommandsExecuted);
    m.bestMetrics = a.bestMetrics;
    // Starts from a's metrics and goes through b's, so a key held by only one side survives. With
    // a = {x: 4, y: 2} and b = {x: 3, z: -1} the result is {x: 4, y: 2, z: -1}.
    for (const auto& [key, value] : b.bestMetrics) {
        const auto found = m.bestMetrics.find(key);
        // A missing key counts as the lowest finite double. Zero would not do here, as it would
        // drop a first score that is negative.
        const double current =
            found == m.bestMetrics.end() ? std::numeric_limits<double>::lowest() : found->second;
        if (current <= value) m.bestMetrics[key] = value;
    }
    return m;
}

// The time stamp is left out on purpose: two profiles that differ only in when they were updated
// get the same digest.
ZentrelStudioProfile::Canonical::Canonical(const ZentrelStudioProfile& p)
    : schemaVersion(p.schemaVersion),
      // std::set iterates in byte order already.
      visitedApps(p.visitedApps.begin(), p.visitedApps.end()),
      milestones(p.milestones.begin(), p.milestones.end()),
      unlockedRewardIDs(p.unlockedRewardIDs.begin(), p.unlockedRewardIDs.end()),
      sharedBlueprintCount(p.sharedBlueprintCount),
      voiceCommandsExecuted(p.voiceCommandsExecuted) {
    // Both arrays are filled in the same pass, so metricKeys[i] belongs to metricVals[i]. The map
    // iterates in key order, which makes the order independent of how the metrics were added.
    for (const auto& [key, value] : p.bestMetrics) {
        metricKeys.push_back(key);
        metricVals.push_back(value);
    }
}

namespace {

template <class Range>
platform::JsonValue stringArray(const Range& strings) {
    auto array = platform::JsonValue::array();
    for (const std::string& s : strings) array.push(s);
    return array;
}

// Every element a string, duplicates folded.
std::optional<std::set<std::string>> readStringSet(const platform::JsonValue::Array& array) {
    std::set<std::string> out;
    for (const auto& element : array) {
        const std::string* s = element.asString();
        // One element of another type rejects the whole array, so a damaged document is not taken
        // for a smaller valid one.
        if (!s) return std::nullopt;
        out.insert(*s);
    }
    return out;
}

}  // namespace

platform::JsonValue ZentrelStudioProfile::Canonical::toJson() const {
    auto vals = platform::JsonValue::array();
    for (double v : metricVals) vals.push(v);
    return platform::JsonValue::object()
        .set("schemaVersion", schemaVersion)
        .set("visitedApps", stringArray(visitedApps))
        .set("milestones", stringArray(milestones))
        .set("unlockedRewardIDs", stringArray(unlockedRewardIDs))
        .set("sharedBlueprintCount", sharedBlueprintCount)
        .set("voiceCommandsExecuted", voiceCommandsExecuted)
        .set("metricKeys", stringArray(metricKeys))
        .set("metricVals", std::move(vals));
}

// An empty result means there is no digest. Two profiles that both give an empty string must not
// be taken as equal on that account.
std::string ZentrelStudioProfile::canonicalSHA256() const {
    const auto text = platform::writeCanonicalJson(Canonical(*this).toJson());
    if (!text) return {};
    return platform::hexLower(platform::sha256(*text));
}

platform::JsonValue ZentrelStudioProfile::toJson() const {
    auto metrics = platform::JsonValue::object();
    for (const auto& [key, value] : bestMetrics) metrics.set(key, value);
    return platform::JsonValue::object()
        .set("schemaVersion", schemaVersion)
        .set("updatedEpochSec", updatedEpochSec)
        .set("visitedApps", stringArray(visitedApps))
        .set("milestones", stringArray(milestones))
        .set("unlockedRewardIDs", stringArray(unlockedRewardIDs))
        .set("sharedBlueprintCount", sharedBlueprintCount)
        .set("voiceCommandsExecuted", voiceCommandsExecuted)
        .set("bestMetrics", std::move(metrics));
}

std::optional<std::string> ZentrelStudioProfile::encodeJSON() const {
    return platform::writeCanonicalJson(toJson());
}

// The version is read but not compared with a known one, so a document with a higher version is
// accepted if it has the same eight keys.
std::optional<ZentrelStudioProfile> ZentrelStudioProfile::fromJson(const platform::JsonValue& value) {
    platform::JsonObjectReader r(value);
    ZentrelStudioProfile p;
    p.schemaVersion = r.int64("schemaVersion");
    p.updatedEpochSec = r.float64("updatedEpochSec");
    const auto& visited = r.array("visitedApps");
    const auto& milestones = r.array("milestones");
    const auto& rewards = r.array("unlockedRewardIDs");
    p.sharedBlueprintCount = r.int64("sharedBlueprintCount");
    p.voiceCommandsExecuted = r.int64("voiceCommandsExecuted");
    const auto& metrics = r.object("bestMetrics");
    // One test covers all eight reads above, and it has to come before their results are used.
    if (!r) return std::nullopt;

    auto v = readStringSet(visited);
    auto m = readStringSet(milestones);
    auto u = readStringSet(rewards);
    if (!v || !m || !u) return std::nullopt;
    p.visitedApps = std::move(*v);
    p.milestones = std::move(*m);
    p.unlockedRewardIDs = std::move(*u);
    // Metrics are checked one by one, because the object read above does not establish that its
    // values are numbers.
    for (const auto& [key, number] : metrics) {
        const auto d = number.asDouble();
        if (!d) return std::nullopt;
        p.bestMetrics[key] = *d;  // a repeated key: the last one wins, as lookups do
    }
    return p;
}

// The profile holds its own copies of the strings, so it stays valid after the parsed document is
// gone.
std::optional<ZentrelStudioProfile> ZentrelStudioProfile::decodeJSON(std::string_view text) {
    const auto doc = platform::parseJson(text);
    if (!doc) return std::nullopt;
    return fromJson(*doc);
}

}  // namespace zentrel
