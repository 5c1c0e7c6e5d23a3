/*
 * Checks how studio profiles merge, hash and travel through JSON. Random and hand-built profiles
 * go through mergeCRDT, which has to give one result whatever the order or grouping of the copies.
 * The digest is compared with SHA-256 over a literal text, which fixes key order and leaves the
 * time stamp out. Encoding and decoding must then return an equal profile with the same digest,
 * and incomplete or mistyped documents must be refused as a whole.
 */
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelStudioProfile.h"

#include "Platform/Crypto/Sha256.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using zentrel::ZentrelStudioProfile;

// Small pools, so random profiles overlap, tie and differ in every field.
ZentrelStudioProfile randomProfile(std::mt19937& rng) {
    // Yields 0 to n - 1. The draws come from the caller's generator, so successive profiles differ
    // while the whole sequence stays repeatable.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    ZentrelStudioProfile p;
    p.schemaVersion = 1 + pick(3);
    // Four possible stamps, half a second apart. Halves are exact in a double, so equal draws give
    // truly equal stamps and ties do occur.
    p.updatedEpochSec = 1.7e9 + pick(4) * 0.5;
    // The count is drawn once, in the loop's initialiser. Repeated names collapse in the set, so
    // four inserts may leave fewer than four entries.
    for (int i = pick(5); i > 0; --i) p.visitedApps.insert("com.zentrel.app" + std::to_string(pick(8)));
    for (int i = pick(4); i > 0; --i) p.milestones.insert("m_" + std::to_string(pick(6)));
    for (int i = pick(4); i > 0; --i) p.unlockedRewardIDs.insert("rw_" + std::to_string(pick(6)));
    p.sharedBlueprintCount = pick(6);
    p.voiceCommandsExecuted = pick(6);
    // Values run from -5 to 5 in steps of 1.25. Negative ones matter because a merge that took a
    // missing metric as 0 would go wrong only with them.
    for (int i = pick(4); i > 0; --i) p.bestMetrics["k" + std::to_string(pick(5))] = (pick(9) - 4) * 1.25;
    return p;
}

TEST(ZentrelStudioProfileTest, MergeIsCommutativeAssociativeAndIdempotent) {
    // A fixed seed makes every run see the same profiles, so a failing round number can be
    // reproduced.
    std::mt19937 rng(20250307);
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        const auto a = randomProfile(rng), b = randomProfile(rng), c = randomProfile(rng);
        using P = ZentrelStudioProfile;
        EXPECT_EQ(P::mergeCRDT(a, b), P::mergeCRDT(b, a));
        // Grouping must not matter either: a copy that already merged two others has to end where
        // a copy that meets them one by one does.
        EXPECT_EQ(P::mergeCRDT(P::mergeCRDT(a, b), c), P::mergeCRDT(a, P::mergeCRDT(b, c)));
        EXPECT_EQ(P::mergeCRDT(a, a), a);
        const auto ab = P::mergeCRDT(a, b);
        EXPECT_EQ(P::mergeCRDT(ab, b), ab);  // merging a fact in again changes nothing
    }
}

TEST(ZentrelStudioProfileTest, MergeTakesMaximaAndUnions) {
    // The stamps differ so that the merged one shows which side won: 100 against 50 gives 100.
    ZentrelStudioProfile a = ZentrelStudioProfile::fresh(100), b = ZentrelStudioProfile::fresh(50);
    a.sharedBlueprintCount = 5;
    b.sharedBlueprintCount = 7;
    a.voiceCommandsExecuted = 3;
    a.bestMetrics = {{"both_a_wins", 3.5}, {"both_b_wins", 2.0}};
    // "only_b" is negative on purpose. Taking the maximum against a default of 0 would give 0
    // instead of -4.
    b.bestMetrics = {{"both_a_wins", 2.0}, {"both_b_wins", 3.5}, {"only_b", -4.0}};
    a.visitedApps = {"x"};
    b.visitedApps = {"y"};
    // A fresh profile has version 2, so the 3 can come only from b.
    b.schemaVersion = 3;
    const auto m = ZentrelStudioProfile::mergeCRDT(a, b);
    EXPECT_EQ(m.sharedBlueprintCount, 7);  // a maximum, never 12
    EXPECT_EQ(m.voiceCommandsExecuted, 3);
    EXPECT_EQ(m.bestMetrics,
              (std::map<std::string, double>{{"both_a_wins", 3.5}, {"both_b_wins", 3.5}, {"only_b", -4.0}}));
    EXPECT_EQ(m.visitedApps, (std::set<std::string>{"x", "y"}));
    EXPECT_EQ(m.schemaVersion, 3);
    EXPECT_EQ(m.updatedEpochSec, 100);
}

TEST(ZentrelStudioProfileTest, DigestIsSha256OfTheCanonicalText) {
    // The stamp given here appears nowhere in the expected text, so two profiles that differ only
    // in time share a digest.
    const auto fresh = ZentrelStudioProfile::fresh(1741305600);
    const std::string text =
        R"({"metricKeys":[],"metricVals":[],"milestones":[],"schemaVersion":2,"sharedBlueprintCount":0,)"
        R"("unlockedRewardIDs":[],"visitedApps":[],"voiceCommandsExecuted":0})";
    EXPECT_EQ(fresh.canonicalSHA256(), platform::hexLower(platform::sha256(text)));
    // SHA-256 yields 32 bytes, and each becomes two hex digits.
    EXPECT_EQ(fresh.canonicalSHA256().size(), 64u);

    // The sets and metrics are listed out of order to show that the text sorts them. Metrics are
    // split into two parallel arrays, and the values follow the sorted keys: "alpha" comes first,
    // so -2.5 stands before 0.1.
    ZentrelStudioProfile full = fresh;
    full.visitedApps = {"b", "a"};
    full.milestones = {"m"};
    full.unlockedRewardIDs = {"r2", "r1"};
    full.sharedBlueprintCount = 3;
    full.voiceCommandsExecuted = 4;
    full.bestMetrics = {{"zeta", 0.1}, {"alpha", -2.5}};
    const std::string fullText =
        R"({"metricKeys":["alpha","zeta"],"metricVals":[-2.5,0.1],"milestones":["m"],"schemaVersion":2,)"
        R"("sharedBlueprintCount":3,"unlockedRewardIDs":["r1","r2"],"visitedApps":["a","b"],"voiceCommandsExecuted":4})";
    EXPECT_EQ(full.canonicalSHA256(), platform::hexLower(platform::sha256(fullText)));
}

TEST(ZentrelStudioProfileTest, DigestIgnoresInsertionOrderAndTimeButNotContent) {
    ZentrelStudioProfile a = ZentrelStudioProfile::fresh(10), b = ZentrelStudioProfile::fresh(99999);
    for (const char* s : {"c", "a", "b"}) a.visitedApps.insert(s);
    for (const char* s : {"b", "c", "a"}) b.visitedApps.insert(s);
    a.bestMetrics["y"] = 1;
    a.bestMetrics["x"] = 2;
    b.bestMetrics["x"] = 2;
    b.bestMetrics["y"] = 1;
    EXPECT_EQ(a.canonicalSHA256(), b.canonicalSHA256());
    b.voiceCommandsExecuted = 1;
    EXPECT_NE(a.canonicalSHA256(), b.canonicalSHA256());

    // JSON has no number for NaN or infinity. The digest reports such a metric with an empty
    // string and the encoder with an empty optional, so callers must test for both.
    a.bestMetrics["bad"] = std::nan("");
    EXPECT_EQ(a.canonicalSHA256(), "");
    a.bestMetrics["bad"] = INFINITY;
    EXPECT_EQ(a.canonicalSHA256(), "");
    EXPECT_FALSE(a.encodeJSON());
}

TEST(ZentrelStudioProfileTest, StoredDocumentRoundTripsWithSortedKeys) {
    ZentrelStudioProfile p = ZentrelStudioProfile::fresh(1741305600.25);
    // A quarter second is exact in binary and must survive in the text as .25.
    p.visitedApps = {"com.zentrel.workshopbay3d"};
    p.milestones = {"used_handsfree_voice"};
    p.voiceCommandsExecuted = 2;
    // 0.1 has no exact binary form, and -1e300 is far outside the integer range. Both must be
    // written so that reading them back gives the same double.
    p.bestMetrics = {{"lap", 0.1}, {"depth", -1e300}};
    const auto text = p.encodeJSON();
    ASSERT_TRUE(text);
    EXPECT_EQ(
        *text,
        R"({"bestMetrics":{"depth":-1e+300,"lap":0.1},"milestones":["used_handsfree_voice"],"schemaVersion":2,)"
        R"("sharedBlueprintCount":0,"unlockedRewardIDs":[],"updatedEpochSec":1741305600.25,)"
        R"("visitedApps":["com.zentrel.workshopbay3d"],"voiceCommandsExecuted":2})");
    EXPECT_EQ(ZentrelStudioProfile::decodeJSON(*text), p);
}

TEST(ZentrelStudioProfileTest, DigestSurvivesASaveAndLoadOfNegativeZero) {
    ZentrelStudioProfile p = ZentrelStudioProfile::fresh(-0.0);
    p.bestMetrics = {{"drift", -0.0}, {"lap", 0.0}};
    const auto text = p.encodeJSON();
    ASSERT_TRUE(text);
    const auto back = ZentrelStudioProfile::decodeJSON(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->canonicalSHA256(), p.canonicalSHA256());
    // -0.0 == 0.0 is true, so comparing the values would miss a lost sign. Only signbit tells them
    // apart.
    EXPECT_TRUE(std::signbit(back->bestMetrics.at("drift")));
    EXPECT_FALSE(std::signbit(back->bestMetrics.at("lap")));
    EXPECT_EQ(back->encodeJSON(), text);
}

TEST(ZentrelStudioProfileTest, ReadsOnlyCompleteWellTypedDocuments) {
    // The order matters: the helpers below pick members by index, for example 0 for the metrics
    // and 5 for the stamp. The doubled "m" is valid input and collapses to one milestone.
    const std::string members[] = {
        R"("bestMetrics":{"k":1.5})",  R"("milestones":["m","m"])",    R"("schemaVersion":2)",
        R"("sharedBlueprintCount":1)", R"("unlockedRewardIDs":[])",    R"("updatedEpochSec":5)",
        R"("visitedApps":["a"])",      R"("voiceCommandsExecuted":0)",
    };
    // Builds a document without member skip; -1 keeps all eight. The comma depends on the text's
    // length, not on i, so that leaving out member 0 gives no leading comma. The extra text has to
    // bring its own comma.
    auto document = [&](int skip, const std::string& extra = "") {
        std::string text = "{";
        for (int i = 0; i < 8; ++i) {
            if (i == skip) continue;
            if (text.size() > 1) text += ",";
            text += members[i];
        }
        return text + extra + "}";
    };
    const auto whole = ZentrelStudioProfile::decodeJSON(document(-1, R"(,"futureField":[1,2])"));
    ASSERT_TRUE(whole);  // other members are ignored
    EXPECT_EQ(whole->milestones, (std::set<std::string>{"m"}));
    EXPECT_EQ(whole->bestMetrics.at("k"), 1.5);
    for (int skip = 0; skip < 8; ++skip) {
        SCOPED_TRACE(members[skip]);
        EXPECT_FALSE(ZentrelStudioProfile::decodeJSON(document(skip)));
    }
    struct Bad {
        const char* name;
        std::string text;
    };
    // Swaps one member and keeps the other seven valid, so a refusal can be due only to the
    // swapped one.
    auto replaced = [&](int index, const char* member) {
        std::string text = "{";
        for (int i = 0; i < 8; ++i) text += std::string(i ? "," : "") + (i == index ? member : members[i]);
        return text + "}";
    };
    // The truncated case keeps 40 characters and so ends just after the opening quote of the first
    // milestone.
    const Bad bad[] = {
        {"metric not a number", replaced(0, R"("bestMetrics":{"k":"1"})")},
        {"bestMetrics an array", replaced(0, R"("bestMetrics":[])")},
        {"set element not a string", replaced(1, R"("milestones":[1])")},
        {"version not an integer", replaced(2, R"("schemaVersion":2.5)")},
        {"counter a string", replaced(3, R"("sharedBlueprintCount":"1")")},
        {"stamp null", replaced(5, R"("updatedEpochSec":null)")},
        {"truncated", document(-1).substr(0, 40)},
        {"not an object", "[]"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(ZentrelStudioProfile::decodeJSON(b.text));
    }
}

}  // namespace
