#pragma once
// The seasonal catalog document fetched from the web endpoint, and its cards.
//
// JSON form (the only one read): {"schemaVersion": 1, "seasonTitle": "...", "drops": [{"id": "...",
// "title": "...", "subtitle": "...", "badge": "...", "presetKey": "...", "priceLabel": "..."}]}.
// Every key is required at both levels with its JSON type; null counts as missing; other members
// are ignored; schemaVersion is read but any value is accepted. Plain values: any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json/JsonValue.h"

namespace zentrel {

struct LiveOpsFeaturedDrop {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string badge;      // short upper-case text, e.g. "NEW"
    std::string presetKey;  // the preset the drop unlocks or applies
    std::string priceLabel;

    friend bool operator==(const LiveOpsFeaturedDrop&, const LiveOpsFeaturedDrop&) = default;

    // The drop as a JSON object, members in the order above.
    platform::JsonValue toJsonValue() const;
};

struct LiveOpsCatalogPayload {
    std::int64_t schemaVersion = 0;
    std::string seasonTitle;
    std::vector<LiveOpsFeaturedDrop> drops;

    friend bool operator==(const LiveOpsCatalogPayload&, const LiveOpsCatalogPayload&) = default;

    // No result for anything but a complete document of the form above.
    static std::optional<LiveOpsCatalogPayload> decodeJSON(std::string_view text);
    // Members in the order above; no result only for text that is not valid UTF-8.
    std::optional<std::string> encodeJSON() const;
};

}  // namespace zentrel
