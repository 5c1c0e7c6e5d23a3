/*
 * Converts the catalog between JSON text and plain values, all or nothing. Decoding checks the
 * outer object first and then each drop through readDrop, and any failure gives no result instead
 * of a partial catalog; encoding builds the same shape from toJsonValue.
 */
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/LiveOpsCatalogPayload.h"

#include "Platform/Json/JsonValue.h"

namespace zentrel {

namespace {

// A catalog nests three levels; anything deeper is not one.
constexpr std::size_t kCatalogMaxDepth = 3;

// The reader is tested once, after all six reads, so a single missing or mistyped field rejects
// the drop.
std::optional<LiveOpsFeaturedDrop> readDrop(const platform::JsonValue& value) {
    platform::JsonObjectReader r(value);
    LiveOpsFeaturedDrop drop;
    drop.id = r.string("id");
    drop.title = r.string("title");
    drop.subtitle = r.string("subtitle");
    drop.badge = r.string("badge");
    drop.presetKey = r.string("presetKey");
    drop.priceLabel = r.string("priceLabel");
    if (!r) return std::nullopt;
    return drop;
}

}  // namespace

std::optional<LiveOpsCatalogPayload> LiveOpsCatalogPayload::decodeJSON(std::string_view text) {
    // The three levels are the document object, the drops array and each drop object.
    const auto doc = platform::parseJson(text, kCatalogMaxDepth);
    if (!doc) return std::nullopt;
    platform::JsonObjectReader r(*doc);
    LiveOpsCatalogPayload payload;
    payload.schemaVersion = r.int64("schemaVersion");
    payload.seasonTitle = r.string("seasonTitle");
    const platform::JsonValue::Array& drops = r.array("drops");
    // `drops` is a reference, not a copy, so `doc` must outlive the loop below.
    if (!r) return std::nullopt;
    payload.drops.reserve(drops.size());
    for (const platform::JsonValue& value : drops) {
        auto drop = readDrop(value);
        // If the fourth of five drops lacks its badge, the whole catalog is refused, not shortened
        // to four.
        if (!drop) return std::nullopt;
        payload.drops.push_back(std::move(*drop));
    }
    return payload;
}

platform::JsonValue LiveOpsFeaturedDrop::toJsonValue() const {
    return platform::JsonValue::object()
        .set("id", id)
        .set("title", title)
        .set("subtitle", subtitle)
        .set("badge", badge)
        .set("presetKey", presetKey)
        .set("priceLabel", priceLabel);
}

std::optional<std::string> LiveOpsCatalogPayload::encodeJSON() const {
    auto drops = platform::JsonValue::array();
    // The local array hides the member of the same name, hence `this->`.
    for (const LiveOpsFeaturedDrop& d : this->drops) {
        drops.push(d.toJsonValue());
    }
    return platform::writeJson(platform::JsonValue::object()
                                   .set("schemaVersion", schemaVersion)
                                   .set("seasonTitle", seasonTitle)
                                   .set("drops", std::move(drops)));
}

}  // namespace zentrel
