/*
 * Packs a replay into a compressed blob and unpacks it again, with a JSON tree as the step
 * between. Encoding builds the tree, writes it as text, compresses that and then checks the size;
 * decoding runs the same stages backwards. A stage that reports failure ends the call with an
 * empty optional, so the caller never gets a partly filled package. The key strings are spelled
 * out separately for writing and reading, so a renamed key must change in both places.
 */
#include "ZentrelNextKit/ZentrelViralClipExporter/DeterministicReplayPackage.h"

#include <string_view>

#include "Platform/Compression/Lzfse.h"
#include "Platform/Json/JsonValue.h"

namespace zentrel::ZentrelDailyChallengeSeed {
namespace {

platform::JsonValue toJson(const ReplayKeyframe& k) {
    return platform::JsonValue::object()
        .set("tSec", k.tSec)
        .set("actionTag", k.actionTag)
        .set("valueA", k.valueA)
        .set("valueB", k.valueB);
}

platform::JsonValue toJson(const DeterministicReplayPackage& p) {
    platform::JsonValue keyframes = platform::JsonValue::array();
    for (const ReplayKeyframe& k : p.keyframes) keyframes.push(toJson(k));
    return platform::JsonValue::object()
        .set("appID", p.appID)
        .set("dailySeedID", p.dailySeedID)
        .set("createdEpochSec", p.createdEpochSec)
        .set("keyframes", std::move(keyframes));
}

std::optional<ReplayKeyframe> keyframeFromJson(const platform::JsonValue& value) {
    platform::JsonObjectReader r(value);
    ReplayKeyframe k;
    k.tSec = r.float32("tSec");
    k.actionTag = r.string("actionTag");
    k.valueA = r.float32("valueA");
    k.valueB = r.float32("valueB");
    // The four reads are not checked one by one; this single test covers them, so k must not be
    // used before it.
    if (!r) return std::nullopt;
    return k;
}

std::optional<DeterministicReplayPackage> packageFromJson(const platform::JsonValue& value) {
    platform::JsonObjectReader r(value);
    DeterministicReplayPackage p;
    p.appID = r.string("appID");
    p.dailySeedID = r.string("dailySeedID");
    p.createdEpochSec = r.int64("createdEpochSec");
    const platform::JsonValue::Array& keyframes = r.array("keyframes");
    // Has to come before the loop, which relies on the array read having succeeded.
    if (!r) return std::nullopt;
    p.keyframes.reserve(keyframes.size());
    for (const platform::JsonValue& k : keyframes) {
        std::optional<ReplayKeyframe> keyframe = keyframeFromJson(k);
        // One bad keyframe rejects the whole package rather than being skipped, which would alter
        // the replay.
        if (!keyframe) return std::nullopt;
        p.keyframes.push_back(std::move(*keyframe));
    }
    return p;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeReplayUnder50KB(const DeterministicReplayPackage& package) {
    const std::optional<std::string> json = platform::writeJson(toJson(package));
    if (!json) return std::nullopt;
    std::vector<std::uint8_t> blob =
        platform::lzfse::encode(std::span(reinterpret_cast<const std::uint8_t*>(json->data()), json->size()));
    // The limit applies to the compressed bytes, not the JSON: 49999 passes, 50000 is refused.
    if (blob.size() >= kMaxReplayBlobBytes) return std::nullopt;
    return blob;
}

std::optional<DeterministicReplayPackage> decodeReplay(std::span<const std::uint8_t> blob) {
    const platform::lzfse::DecodeResult decoded = platform::lzfse::decode(blob, kMaxReplayJSONBytes);
    if (!decoded.ok()) return std::nullopt;
    const std::optional<platform::JsonValue> json = platform::parseJson(
        std::string_view(reinterpret_cast<const char*>(decoded.bytes.data()), decoded.bytes.size()));
    if (!json) return std::nullopt;
    return packageFromJson(*json);
}

}  // namespace zentrel::ZentrelDailyChallengeSeed
