/*
 * Pins the blueprint's JSON text and the rules for reading it back. Writing has to give one
 * canonical text, which is compared literally, and reading has to return an equal blueprint or
 * nothing. Rejections are tested mostly by editing one valid document in a single place. The round
 * trips lean on the blueprint's equality, whose own rules are checked last.
 */
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"

#include "BlueprintSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zentrel;

TEST(Zentrel3DBlueprintTest, KindsRoundTripByTheirCaseNamesOnly) {
    const char* names[] = {"roomLayout",   "holidayLightShow", "giftTreeRoom",    "windTunnelRig",
                           "watchCalibre", "starSystem",       "printQuotePlate", "dominoesTable",
                           "cncWorkshop",  "aquascapeTank",    "golfHole",        "defenseArena"};
    // The loop indexes both lists together, so their sizes must agree first. A new kind needs its
    // name added above at the same position.
    ASSERT_EQ(std::size(names), allBlueprintSceneKinds.size());
    for (std::size_t i = 0; i < allBlueprintSceneKinds.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(rawValue(allBlueprintSceneKinds[i]), names[i]);
        EXPECT_EQ(blueprintSceneKind(names[i]), allBlueprintSceneKinds[i]);
    }
    // Near misses must not match: other letter case, a trailing space and the empty string all
    // give no kind.
    for (const char* other : {"RoomLayout", "roomlayout", "roomLayout ", "", "garage"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(blueprintSceneKind(other));
    }
}

TEST(Zentrel3DBlueprintTest, CanonicalJsonOfTheStoreBlueprint) {
    // Keys come out sorted at every level, although the sample lists liftgate before garageDoor.
    // Whole numbers have no fraction, and the middle dot is written as itself, not as an escape.
    EXPECT_EQ(
        writeBlueprintJson(samples::storeBlueprint()),
        R"({"flags":{"carDoor":true,"evCharger":true,"garageDoor":true,"liftgate":true},"kind":"roomLayout",)"
        R"("nodes":[],"parameters":{"bayDepthFt":22,"bayWidthFt":22,"steerDeg":14},"presetID":"2-Car EV Bay",)"
        R"("schemaVersion":1,"title":"Vantor · 2-Car EV Bay"})");
    // Empty maps and lists are still written, because the reader requires every key.
    const Zentrel3DBlueprint empty{7, BlueprintSceneKind::golfHole, "", "", {}, {}, {}};
    EXPECT_EQ(
        writeBlueprintJson(empty),
        R"({"flags":{},"kind":"golfHole","nodes":[],"parameters":{},"presetID":"","schemaVersion":7,"title":""})");
}

TEST(Zentrel3DBlueprintTest, ReadsBackEqualAtEachFieldsPrecision) {
    auto b = samples::sceneWithNodes(40);
    b.parameters["tenth"] = 0.1;
    b.parameters["third"] = 1.0 / 3.0;
    // The values sit near the ends of the float range: 1e-40 is subnormal and 3.4e38 is just below
    // the maximum.
    b.nodes.push_back({"tiny", 1e-40f, -3.4e38f, 0.1f, -0.0f, 7.0f});
    const auto json = writeBlueprintJson(b);
    ASSERT_TRUE(json);
    // Widened to double first, 0.1f would print as 0.10000000149011612. The closing brace in the
    // pattern also shows that z is the last key of a node.
    EXPECT_NE(json->find(R"("z":0.1})"), std::string::npos);  // the float's own shortest text
    EXPECT_NE(json->find(R"("third":0.3333333333333333)"), std::string::npos);
    EXPECT_EQ(readBlueprintJson(*json), b);
    const Zentrel3DBlueprint empty{1, BlueprintSceneKind::starSystem, "t", "p", {}, {}, {}};
    EXPECT_EQ(readBlueprintJson(writeBlueprintJson(empty).value()), empty);
}

TEST(Zentrel3DBlueprintTest, ReadingRequiresEveryKeyWithItsType) {
    const std::string node = R"({"kind":"rack","x":1,"y":2.5,"z":-3,"yawDeg":90,"scale":1})";
    // Builds the valid document, then swaps the first occurrence of one piece of text. If that
    // piece is not found, std::string::replace throws, so a mistyped case cannot quietly test the
    // unchanged document.
    const auto doc = [&](std::string replace, std::string with) {
        std::string text = R"({"schemaVersion":1,"kind":"roomLayout","title":"T","presetID":"P",)"
                           R"("parameters":{"w":22.5},"flags":{"door":true},"nodes":[NODE]})";
        text.replace(text.find("NODE"), 4, node);
        if (!replace.empty()) text.replace(text.find(replace), replace.size(), with);
        return text;
    };
    // The unedited document must read, or the rejections below would prove nothing.
    ASSERT_TRUE(readBlueprintJson(doc("", "")));
    // Unknown keys are skipped together with their nested values, both at the top level and inside
    // a node.
    const auto withAuthor = readBlueprintJson(doc(R"("title")", R"("author":{"name":[1]},"title")"));
    ASSERT_TRUE(withAuthor);
    EXPECT_EQ(withAuthor, readBlueprintJson(doc("", "")));
    EXPECT_TRUE(readBlueprintJson(doc(R"("scale":1)", R"("scale":1,"color":"red")")));

    // Some edits are close to valid: 1.0 is refused where an integer is due, and 1e39 fits a
    // double but not a float. The nesting limit holds even under an unknown key, whose value is
    // otherwise ignored.
    const struct {
        const char* name;
        std::string text;
    } bad[] = {
        {"kind in other case", doc("roomLayout", "RoomLayout")},
        {"kind another word", doc("roomLayout", "garage")},
        {"flags missing", doc(R"(,"flags":{"door":true})", "")},
        {"title null", doc(R"("T")", "null")},
        {"schema version with fraction", doc(R"("schemaVersion":1)", R"("schemaVersion":1.0)")},
        {"schema version as text", doc(R"("schemaVersion":1)", R"("schemaVersion":"1")")},
        {"parameter not a number", doc("22.5", "true")},
        {"flag not a bool", doc(R"("door":true)", R"("door":1)")},
        {"parameters an array", doc(R"({"w":22.5})", "[22.5]")},
        {"node without scale", doc(R"(,"scale":1)", "")},
        {"node coordinate as text", doc(R"("x":1)", R"("x":"1")")},
        {"node coordinate beyond float", doc(R"("x":1)", R"("x":1e39)")},
        {"node not an object", doc(node, "[]")},
        {"nodes an object", doc("[" + node + "]", "{}")},
        {"not an object", "[]"},
        {"trailing text", doc("", "") + "x"},
        {"too deep", doc(R"("title")", std::string(R"("author":)") + std::string(40, '[') +
                                           std::string(40, ']') + R"(,"title")")},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readBlueprintJson(c.text));
    }
}

TEST(Zentrel3DBlueprintTest, EqualityGoesByContent) {
    Zentrel3DBlueprint a = samples::storeBlueprint(), b = a;
    // Refills the map in the reverse order, to show that insertion order plays no part.
    b.parameters.clear();
    b.parameters["steerDeg"] = 14;
    b.parameters["bayDepthFt"] = 22;
    b.parameters["bayWidthFt"] = 22;
    EXPECT_EQ(a, b);
    b.flags["carDoor"] = false;
    EXPECT_NE(a, b);

    // Node fields compare as floats do: 0.0 equals -0.0, and a NaN makes a node unequal even to
    // itself. A round trip compared with equality therefore cannot show a lost zero sign.
    const BlueprintPlacedNode yaw0{"n", 1, 2, 3, 0.0f, 1}, yawNeg0{"n", 1, 2, 3, -0.0f, 1};
    EXPECT_EQ(yaw0, yawNeg0);
    const BlueprintPlacedNode nan{"n", std::nanf(""), 2, 3, 0, 1};
    EXPECT_NE(nan, nan);
    EXPECT_NE(yaw0, (BlueprintPlacedNode{"N", 1, 2, 3, 0, 1}));
}
