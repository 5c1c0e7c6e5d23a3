/*
 * Checks that a catalog payload survives encoding to JSON and decoding again, and that decodeJSON
 * returns nothing for input it can't read in full. The round trip is judged by comparing whole
 * payloads. A last test pins the default address the catalog is fetched from.
 */
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/LiveOpsCatalogPayload.h"

#include <gtest/gtest.h>

#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelLiveOpsCatalog.h"

namespace zentrel {
namespace {

TEST(LiveOpsCatalogPayloadTest, WrittenPayloadsReadBackAndOnlyWholeDocumentsRead) {
    // A negative version and a non-ASCII apostrophe show that the round trip keeps the sign and
    // the UTF-8 title.
    const LiveOpsCatalogPayload payload{-3, "Saison d\u2019hiver", ZentrelLiveOpsCatalog::builtInDrops()};
    const auto text = payload.encodeJSON();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(LiveOpsCatalogPayload::decodeJSON(*text), payload);

    // 1.0 is refused although it equals a whole number, as schemaVersion must be written as an
    // integer.
    const char* unreadable[] = {
        "",
        "[]",
        R"({"schemaVersion":1,"seasonTitle":"T","drops":[7]})",
        R"({"schemaVersion":1.0,"seasonTitle":"T","drops":[]})",
        R"({"schemaVersion":null,"seasonTitle":"T","drops":[]})",
        R"({"schemaVersion":1,"seasonTitle":"T","drops":[[{"id":"x"}]]})",
        R"({"schemaVersion":1,"seasonTitle":"T","drops":[]} trailing)",
    };
    for (const char* doc : unreadable) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(LiveOpsCatalogPayload::decodeJSON(doc), std::nullopt);
    }
    // Readable but empty: the catalog, not the reader, refuses to apply it.
    const auto empty =
        LiveOpsCatalogPayload::decodeJSON(R"({"drops":[],"seasonTitle":"","schemaVersion":0})");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->drops.empty());
}

TEST(LiveOpsCatalogPayloadTest, TheDefaultEndpointIsHttpsOnTheWebEndpointsHost) {
    // This executable's web endpoint setting is http://127.0.0.1:8765/; the catalog is fetched over https.
    EXPECT_EQ(ZentrelLiveOpsCatalog::defaultEndpoint(), "https://127.0.0.1:8765/api/liveops-catalog.json");
}

}  // namespace
}  // namespace zentrel
