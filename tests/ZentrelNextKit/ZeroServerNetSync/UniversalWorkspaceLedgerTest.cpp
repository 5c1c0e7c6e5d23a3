/*
 * Checks the workspace ledger as a value: how two ledgers merge, how one is written as canonical
 * JSON and hashed, and which JSON texts are accepted back. Merging has two rules, the later stamp
 * for saved codes and preferences and the higher number for scores. Writing and reading must be
 * exact inverses, and both report failure through an empty optional rather than a partial ledger.
 */
#include "ZentrelNextKit/ZeroServerNetSync/UniversalWorkspaceLedger.h"

#include <gtest/gtest.h>

#include <cmath>

using zentrel::UniversalWorkspaceLedger;

namespace {

// Fills the aggregate in its member order: identity, stamp, saved codes, scores, preferences.
// Cases that differ only in the later maps can leave out the rest.
UniversalWorkspaceLedger ledger(double t, std::map<std::string, std::string> saved,
                                std::map<std::string, std::int64_t> scores = {},
                                std::map<std::string, std::string> prefs = {}) {
    return {"com.zentrel.workshopbay3d", t, std::move(saved), std::move(scores), std::move(prefs)};
}

TEST(UniversalWorkspaceLedgerTest, MergeKeepsNewestPerKeyHighestScoreAndEverything) {
    // The result holds the keys of both sides and the later of the two stamps. A conflict over a
    // saved code or preference goes to the side with the later stamp, and to incoming on a tie;
    // scores ignore the stamps. The INT64_MIN entry shows that a missing score is not treated as
    // 0: a key new to current is taken however low its value.
    const struct {
        const char* name;
        UniversalWorkspaceLedger current, incoming, expected;
    } cases[] = {
        {"equal stamps: incoming wins", ledger(100, {{"x", "A"}}), ledger(100, {{"x", "B"}}),
         ledger(100, {{"x", "B"}})},
        {"later current keeps its value, gains new keys", ledger(200, {{"x", "A"}}),
         ledger(100, {{"x", "B"}, {"y", "C"}}), ledger(200, {{"x", "A"}, {"y", "C"}})},
        {"later incoming replaces, current-only keys stay", ledger(100, {{"x", "A"}, {"z", "Z"}}),
         ledger(300, {{"x", "B"}}), ledger(300, {{"x", "B"}, {"z", "Z"}})},
        {"lower score never replaces", ledger(100, {}, {{"s", 5}}), ledger(200, {}, {{"s", 3}}),
         ledger(200, {}, {{"s", 5}})},
        {"higher score replaces even from an older ledger", ledger(200, {}, {{"s", 5}}),
         ledger(100, {}, {{"s", 9}, {"new", INT64_MIN}}), ledger(200, {}, {{"s", 9}, {"new", INT64_MIN}})},
        {"preferences follow the stamp", ledger(200, {}, {}, {{"units", "ft"}}),
         ledger(100, {}, {}, {{"units", "m"}, {"theme", "dark"}}),
         ledger(200, {}, {}, {{"units", "ft"}, {"theme", "dark"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UniversalWorkspaceLedger::mergeCRDT(c.current, c.incoming), c.expected);
    }
    // The current side's identity is kept.
    auto other = ledger(900, {});
    // The incoming ledger has the later stamp here, 900 against 1, so its identity would win if it
    // followed the stamp.
    other.appID = "com.zentrel.other";
    EXPECT_EQ(UniversalWorkspaceLedger::mergeCRDT(ledger(1, {}), other).appID, "com.zentrel.workshopbay3d");
}

TEST(UniversalWorkspaceLedgerTest, CanonicalJsonAndDigest) {
    // The preferences are given as b, a but are written in key order, as are the members of the
    // object. The stamp's .25 is exact in binary, so reading the text back can be compared for
    // strict equality.
    const auto l = ledger(1734567890.25, {{"garage_latest", "ZT3D-0A1B2C3D-abc"}}, {{"laps", -3}},
                          {{"b", "2"}, {"a", "\"1\""}});
    const auto json = zentrel::writeWorkspaceLedgerJson(l);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(
        *json,
        R"({"appID":"com.zentrel.workshopbay3d","highScores":{"laps":-3},"preferences":{"a":"\"1\"","b":"2"},)"
        R"("savedBlueprintsByID":{"garage_latest":"ZT3D-0A1B2C3D-abc"},"updatedEpochSec":1734567890.25})");
    EXPECT_EQ(zentrel::readWorkspaceLedgerJson(*json), l);
    // SHA-256 has 32 bytes, hence 64 lowercase hex digits.
    EXPECT_EQ(l.canonicalSHA256().size(), 64u);
    EXPECT_EQ(l.canonicalSHA256().find_first_not_of("0123456789abcdef"), std::string::npos);
    // Both ledgers have the same stamp and identity, so the digest must depend on the maps as
    // well.
    EXPECT_NE(l.canonicalSHA256(), ledger(1734567890.25, {}).canonicalSHA256());

    auto broken = l;
    // JSON has no way to write NaN, so there is no text and the digest is an empty string instead
    // of the hash of something else.
    broken.updatedEpochSec = NAN;
    EXPECT_FALSE(zentrel::writeWorkspaceLedgerJson(broken).has_value());
    EXPECT_EQ(broken.canonicalSHA256(), "");
}

TEST(UniversalWorkspaceLedgerTest, ReadingRequiresEveryKeyWithItsType) {
    // Closes the object for most cases, so the text before it must end in a comma. Cases that need
    // other saved codes or another stamp spell out the whole object.
    const std::string tail = R"("savedBlueprintsByID":{"g":"Z"},"updatedEpochSec":100})";
    const struct {
        const char* name;
        std::string json;
        bool reads;
    } cases[] = {
        {"complete", R"({"appID":"a","highScores":{"s":1},"preferences":{},)" + tail, true},
        {"integer stamp",
         R"({"appID":"a","highScores":{},"preferences":{},"savedBlueprintsByID":{},"updatedEpochSec":7})",
         true},
        {"extra member ignored",
         R"({"author":{"deep":[1,2]},"appID":"a","highScores":{},"preferences":{},)" + tail, true},
        {"missing preferences", R"({"appID":"a","highScores":{},)" + tail, false},
        {"null appID", R"({"appID":null,"highScores":{},"preferences":{},)" + tail, false},
        {"fractional score", R"({"appID":"a","highScores":{"s":1.5},"preferences":{},)" + tail, false},
        {"score written as text", R"({"appID":"a","highScores":{"s":"1"},"preferences":{},)" + tail, false},
        {"score beyond 64 bits",
         R"({"appID":"a","highScores":{"s":9223372036854775808},"preferences":{},)" + tail, false},
        {"saved code not a string",
         R"({"appID":"a","highScores":{},"preferences":{},"savedBlueprintsByID":{"g":1},"updatedEpochSec":1})",
         false},
        {"stamp as text",
         R"({"appID":"a","highScores":{},"preferences":{},"savedBlueprintsByID":{},"updatedEpochSec":"1"})",
         false},
        {"maps as arrays", R"({"appID":"a","highScores":[],"preferences":{},)" + tail, false},
        {"not an object", "[]", false},
        {"trailing text", R"({"appID":"a","highScores":{},"preferences":{},)" + tail + "x", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zentrel::readWorkspaceLedgerJson(c.json).has_value(), c.reads);
    }
    // The table checks only whether a text reads; this checks the values too, including the
    // whole-number stamp 100 arriving as a double.
    const auto l = zentrel::readWorkspaceLedgerJson(cases[0].json);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(*l, (UniversalWorkspaceLedger{"a", 100, {{"g", "Z"}}, {{"s", 1}}, {}}));
}

}  // namespace
