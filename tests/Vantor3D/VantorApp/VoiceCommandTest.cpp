// Drives the real vantor3d binary's voice subcommand, arguments passed exactly (no shell).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Json/JsonValue.h"
#include "support/Process.h"

namespace {

// Passes phrases to the voice subcommand and checks the JSON it prints, or that it prints nothing
// when the arguments are wrong. vantor3d() puts the binary and the subcommand in front, so a case
// lists only what follows `voice`. One table covers accepted phrases member by member, a single
// full line pins their order, and a second table holds the refused arguments.
struct CommandRun {
    int status = -1;
    std::string out;
};

CommandRun vantor3d(std::vector<std::string> args) {
    args.insert(args.begin(), {VANTOR3D_PATH, "voice"});
    const auto result = test_support::run(args);
    return {result.exitCode, result.out};
}

TEST(VoiceCommandTest, PrintsTheResolutionAsJson) {
    // A phrase that matches nothing is still a success in the default domain: action `unknown`, an
    // empty slot and confidence 0.4. In smokerCoach the same kind of phrase gets that domain's
    // default action at 0.94. After `--`, text that looks like an option is taken as the phrase.
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* transcript;
        const char* domain;
        const char* actionID;
        const char* slotValue;
        double confidence;
    } cases[] = {
        {"default domain",
         {"Open SUV trunk"},
         "Open SUV trunk",
         "vantor",
         "toggle_liftgate",
         "liftgate",
         0.94},
        {"words joined",
         {"Connect", "EV", "charger"},
         "Connect EV charger",
         "vantor",
         "toggle_ev_charger",
         "evCharger",
         0.94},
        {"other domain",
         {"--domain", "golfLab", "Read the wind"},
         "Read the wind",
         "golfLab",
         "read_wind_carry",
         "caddieRead",
         0.94},
        {"default action",
         {"--domain", "smokerCoach", "hello"},
         "hello",
         "smokerCoach",
         "estimate_finish",
         "eta",
         0.94},
        {"hint fallback", {"hello there"}, "hello there", "vantor", "unknown", "", 0.4},
        {"empty phrase", {""}, "", "vantor", "unknown", "", 0.4},
        {"phrase after --", {"--", "--domain"}, "--domain", "vantor", "unknown", "", 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun run = vantor3d(c.args);
        ASSERT_EQ(run.status, 0);
        // Also stops the test on empty output, before size() - 1 could wrap around.
        ASSERT_TRUE(run.out.ends_with("\n"));
        const auto doc = platform::parseJson(std::string_view(run.out).substr(0, run.out.size() - 1));
        ASSERT_TRUE(doc.has_value()) << run.out;
        EXPECT_EQ(*doc->find("transcript")->asString(), c.transcript);
        EXPECT_EQ(*doc->find("domain")->asString(), c.domain);
        EXPECT_EQ(*doc->find("actionID")->asString(), c.actionID);
        EXPECT_EQ(*doc->find("slotValue")->asString(), c.slotValue);
        EXPECT_FALSE(doc->find("spokenReply")->asString()->empty());
        // Both sides are compared as 32-bit values: 0.94 becomes about 0.9399999976 as a float,
        // which is not equal to the double 0.94.
        EXPECT_EQ(doc->find("confidence")->asFloat(), static_cast<float>(c.confidence));
        // A missing or non-numeric time becomes -1 and fails the check.
        EXPECT_GE(doc->find("parseMs")->asDouble().value_or(-1), 0.0);
    }
    // Members in declaration order, the confidence at its own 32-bit precision.
    const auto run = vantor3d({"Open driver door"});
    // The expected text stops right after `parseMs`, as the time differs from run to run.
    EXPECT_TRUE(run.out.starts_with(
        R"({"transcript":"Open driver door","domain":"vantor","actionID":"toggle_car_door","slotValue":"carDoor",)"
        R"("spokenReply":"Swinging driver door open to verify side-wall clearance.","confidence":0.94,"parseMs":)"))
        << run.out;
}

TEST(VoiceCommandTest, BadArgumentsFailWithUsage) {
    // Domain names are case-sensitive, so `Vantor` is refused where `vantor` is accepted. A
    // missing phrase is an error, unlike the empty phrase in the table above. The last case is not
    // valid UTF-8.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--domain"},
        {"--domain", "Vantor", "open trunk"},
        {"--domain", "vantor"},
        {"--verbose", "open trunk"},
        {"\xFF\xFE"},
    };
    for (const auto& args : cases) {
        // front() on an empty list is undefined, so the case without arguments gets a name of its
        // own.
        SCOPED_TRACE(args.empty() ? "(none)" : args.front());
        const CommandRun run = vantor3d(args);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
