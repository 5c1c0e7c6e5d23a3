/*
 * Checks how an invite is built from a prefix and a blueprint. The prefix gives three letters, the
 * blueprint's title and content give three further characters, and the joined code ends both the
 * https and the wss address. Nothing random goes in, so equal inputs give equal invites.
 */
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelCloudflareRoomLink.h"

#include <gtest/gtest.h>

#include <set>

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/BlueprintSamples.h"

namespace zentrel {
namespace {

using ZentrelCloudflareRoomLink::alphabet;
using ZentrelCloudflareRoomLink::makeInvite;

// Non-letters and non-ASCII characters are skipped, not replaced: "3D" leaves D, padded to DSS,
// and "été Oz" leaves t, O and z, giving TOZ.
TEST(ZentrelCloudflareRoomLinkTest, LetterPartKeepsThreeAsciiLettersPaddedWithS) {
    struct Row {
        const char* prefix;
        const char* letters;
    };
    const Row rows[] = {
        {"WorkshopBay 3D", "WOR"}, {"3D", "DSS"}, {"ab", "ABS"},      {"42", "SSS"},
        {"Vantor 3D", "VAN"},      {"", "SSS"},   {"v-a.n!t", "VAN"}, {"\u00E9t\u00E9 Oz", "TOZ"},
        {"\u00DCber", "BER"},      {"zz", "ZZS"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prefix);
        EXPECT_EQ(ZentrelCloudflareRoomLink::letterPart(row.prefix), row.letters);
        EXPECT_TRUE(makeInvite(row.prefix, samples::storeBlueprint()).roomCode.starts_with(row.letters));
    }
}

TEST(ZentrelCloudflareRoomLinkTest, TheStoreBlueprintsInvite) {
    // Worked out independently: SHA-256 of the blueprint's canonical JSON begins 5E08C298, and the
    // FNV-1a of "5E08C298" + "|" + the title is 0x5ec541fe640d757a, whose base-32 digits from the
    // least significant are 26, 19, 5.
    const CloudflareRoomInvite invite = makeInvite("Vantor 3D", samples::storeBlueprint());
    EXPECT_EQ(invite, (CloudflareRoomInvite{"VAN-4M7", "https://127.0.0.1:8765/room/VAN-4M7",
                                            "wss://127.0.0.1:8765/room/VAN-4M7"}));
    EXPECT_EQ(makeInvite("Vantor 3D", samples::storeBlueprint()), invite) << "the same every time";
}

TEST(ZentrelCloudflareRoomLinkTest, CodesFollowTitleAndContentAndUseOnlyTheAlphabet) {
    EXPECT_EQ(alphabet.size(), 32u);
    std::set<std::string> codes;
    for (int i = 0; i < 200; ++i) {
        auto blueprint = samples::sceneWithNodes(i % 9);
        blueprint.title = "Rack wall " + std::to_string(i);
        const std::string code = makeInvite("WorkshopBay", blueprint).roomCode;
        // Three letters, a dash and three characters make 7. Just the last three are held to the
        // alphabet, so the O in WOR doesn't clash with the ban on I, O, 0 and 1 below.
        ASSERT_EQ(code.size(), 7u);
        EXPECT_EQ(code.substr(0, 4), "WOR-");
        for (const char c : code.substr(4)) {
            EXPECT_NE(alphabet.find(c), std::string_view::npos) << code;
            EXPECT_EQ(std::string_view("IO01").find(c), std::string_view::npos) << code;
        }
        codes.insert(code);
    }
    // 200 titles form 19900 pairs, so about 0.6 collisions are expected among 32 × 32 × 32 codes;
    // the bound leaves room for nine.
    EXPECT_GT(codes.size(), 190u) << "200 titles over 32768 codes rarely collide";

    auto retitled = samples::storeBlueprint();
    retitled.title = "Vantor \u00B7 Shop & Lift";
    EXPECT_NE(makeInvite("Vantor 3D", retitled).roomCode,
              makeInvite("Vantor 3D", samples::storeBlueprint()).roomCode);
}

}  // namespace
}  // namespace zentrel
