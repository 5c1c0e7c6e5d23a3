/*
 * Checks how spoken phrases become actions: closely for one domain, then for every domain against
 * a hand-written table. The phrase tests go through vantor(), which fixes the domain and leaves
 * only the text to vary. The sweep compares parser::ruleTable with kDomains and then parses each
 * domain's quick commands, so the table and the parser are checked against each other. kDomains
 * must stay in the order of VoiceAppDomain::allCases(), because the two are walked with one index.
 * The last test covers the domain names and their conversion back from text.
 */
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelVoiceIntentParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using zentrel::VoiceAppDomain;
using zentrel::VoiceCommandResolution;
namespace parser = zentrel::ZentrelVoiceIntentParser;

namespace {

VoiceCommandResolution vantor(std::string_view phrase) {
    return parser::parse(phrase, VoiceAppDomain::vantor);
}

// Keywords are found as substrings and the first matching rule wins, so the rows pin rule order as
// well as words: "garage driver" fits two rules and gives toggle_car_door, the earlier one. The
// same substring search makes "level" hit the charger rule through its inner "ev". Spaces are not
// collapsed, hence "car  door" with two of them matches nothing. When adding byte rows, keep a
// letter from a to f from directly following a hex escape, since it would be read as part of it.
TEST(ZentrelVoiceIntentParserTest, GarageDomainRulesInOrder) {
    const struct {
        const char* name;
        std::string phrase;
        const char* actionID;
    } cases[] = {
        {"quick: trunk", "Open SUV trunk", "toggle_liftgate"},
        {"quick: driver", "Open driver door", "toggle_car_door"},
        {"quick: garage", "Open garage door", "toggle_garage_door"},
        {"quick: charger", "Connect EV charger", "toggle_ev_charger"},
        {"capitals", "OPEN THE TRUNK", "toggle_liftgate"},
        {"hatch before overhead", "overhead hatch please", "toggle_liftgate"},
        {"driver before garage", "garage driver", "toggle_car_door"},
        {"car door with one space", "shut the car door", "toggle_car_door"},
        {"ev inside level", "what level are we on", "toggle_ev_charger"},
        {"cord inside recording", "start recording", "toggle_ev_charger"},
        {"charg stem", "CHARGING", "toggle_ev_charger"},
        {"two spaces", "car  door", "unknown"},
        {"run together", "cardoor", "unknown"},
        {"greeting", "hello there", "unknown"},
        {"empty", "", "unknown"},
        {"no trimming needed", "  Trunk\t", "toggle_liftgate"},
        {"kelvin sign lower-cases to k", "TRUN\xE2\x84\xAA", "toggle_liftgate"},
        {"dotted capital I keeps its dot", "DR\xC4\xB0VER", "unknown"},
        {"invalid UTF-8 is kept", "\xFF\xFEhatch\xC3", "toggle_liftgate"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, because the expectations below are the same lines
        // for all rows.
        SCOPED_TRACE(c.name);
        const auto r = vantor(c.phrase);
        EXPECT_EQ(r.actionID, c.actionID);
        // The transcript is the phrase byte for byte, with its capitals, outer blanks and invalid
        // UTF-8; the lower-cased form used for matching must not leak into it.
        EXPECT_EQ(r.transcript, c.phrase);
        EXPECT_EQ(r.domain, VoiceAppDomain::vantor);
        // Elapsed time differs from run to run, so only a range is checked. Zero is allowed
        // because a short parse can fall below the clock's resolution.
        EXPECT_GE(r.parseMs, 0.0);
        EXPECT_LT(r.parseMs, 1000.0);
    }
}

TEST(ZentrelVoiceIntentParserTest, GarageOutcomesAndHintFallback) {
    const auto liftgate = vantor("Open SUV trunk");
    EXPECT_EQ(liftgate.slotValue, "liftgate");
    // EXPECT_EQ compares floats exactly, so the f suffix matters: the double 0.94 is not equal to
    // 0.94f.
    EXPECT_EQ(liftgate.confidence, 0.94f);
    EXPECT_EQ(liftgate.spokenReply, "Opening SUV power liftgate to check overhead clearance.");
    EXPECT_EQ(vantor("Connect EV charger").spokenReply,
              "Routing Level-2 EV charging cable from wall box to charge port.");
    // "x" contains no keyword and so shows the fallback: an empty slot, the low confidence 0.4 and
    // a reply that lists phrases which do work.
    EXPECT_EQ(vantor("x").slotValue, "");
    EXPECT_EQ(vantor("x").confidence, 0.4f);
    EXPECT_EQ(vantor("x").spokenReply,
              "Say open SUV trunk, open driver door, open garage door, or connect EV charger.");
    // Case is ignored for matching only.
    auto upper = vantor("OPEN THE TRUNK");
    auto lower = vantor("open the trunk");
    // These two fields may rightly differ between the calls. Copying them over lets the comparison
    // of whole results cover all the remaining fields at once.
    upper.transcript = lower.transcript;
    upper.parseMs = lower.parseMs;
    EXPECT_EQ(upper, lower);
}

// Pins the number of keywords, not their text; swapping one keyword for another leaves this table
// unchanged.
struct ExpectedRule {
    const char* actionID;
    const char* slotValue;
    std::size_t keywordCount;
};
// What a phrase without a match gives. It is either the hint, with action "unknown", an empty slot
// and 0.4, or a real action with 0.94, as in smokerCoach, closetLedger and surfRescue.
struct ExpectedOutcome {
    const char* actionID;
    const char* slotValue;
    float confidence;
};
struct ExpectedDomain {
    VoiceAppDomain domain;
    std::size_t quickCommandCount;
    std::vector<ExpectedRule> rules;
    ExpectedOutcome fallback;
};

// Per domain: quick-command count, rules as action / slot / keyword count, and the fallback.
const std::vector<ExpectedDomain> kDomains = {
    {VoiceAppDomain::wallPlanner,
     4,
     {{"wall_exposed_studs", "exposedStuds", 2},
      {"wall_open_concept", "openConcept", 4},
      {"wall_intact", "intact", 3}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::rooflineLights,
     4,
     {{"palette_aurora", "aurora", 3},
      {"palette_warm", "warmWhite", 3},
      {"toggle_snow", "heavySnow", 2},
      {"check_breaker", "ampCheck", 4}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::giftShelf,
     3,
     {{"toggle_privacy", "privacyShield", 4},
      {"check_budget", "budgetSummary", 3},
      {"focus_tree", "wrappedGifts", 3}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::airfoilBench,
     4,
     {{"load_f1", "f1-rear-wing", 3},
      {"trigger_stall", "stall", 3},
      {"recover_ld", "optimalLD", 3},
      {"load_delta", "delta-06", 3},
      {"deploy_flaps", "20", 1}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::watchLab,
     4,
     {{"toggle_exploded", "exploded", 3},
      {"select_tourbillon", "tourbillon", 1},
      {"select_chronograph", "chronograph", 2},
      {"toggle_magnetized", "magnetized", 3}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::gravityLab,
     4,
     {{"preset_saturn", "saturn", 2},
      {"preset_binary", "binary", 3},
      {"preset_chaos", "chaos", 2},
      {"preset_slingshot", "slingshot", 3}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::layerQuote,
     3,
     {{"load_gear", "planetaryGear", 2},
      {"toggle_overhangs", "overhangHeatmap", 3},
      {"export_quote", "clientReel", 3}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::dominoTrain,
     3,
     {{"start_daily_blitz", "dailyBlitz", 2},
      {"hint_best_tile", "bestTile", 3},
      {"read_score", "scoreboard", 2}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::golfLab,
     4,
     {{"select_punch_7i", "7I", 3},
      {"read_wind_carry", "caddieRead", 3},
      {"toggle_green_grid", "greenGrid", 2},
      {"analyze_tempo", "swingTempo", 3}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::smokerCoach,
     3,
     {{"check_smoke", "thinBlue", 2}, {"check_brisket", "internalTemp", 3}},
     {"estimate_finish", "eta", 0.94f}},
    {VoiceAppDomain::closetLedger,
     3,
     {{"toggle_xray", "xrayCutaway", 4}, {"read_insured_total", "insuredLedger", 3}},
     {"highlight_bins", "locatorHalos", 0.94f}},
    {VoiceAppDomain::surfRescue,
     3,
     {{"toggle_storm", "stormSupercell", 3}, {"full_throttle", "fullAhead", 3}},
     {"search_pattern", "expandingSquare", 0.94f}},
    {VoiceAppDomain::kitchenPlanner,
     4,
     {{"toggle_fridge", "fridgeDoors", 3},
      {"toggle_oven", "ovenDoor", 2},
      {"cycle_wall", "wallKnockout", 4},
      {"cycle_finish", "warmBrass", 4}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::salvageSub,
     4,
     {{"seal_bulkhead", "bulkhead", 3},
      {"toggle_pumps", "bilgePumps", 3},
      {"reel_winch", "winchUp", 4},
      {"blow_ballast", "emergencyAscend", 4}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::vantor,
     4,
     {{"toggle_liftgate", "liftgate", 3},
      {"toggle_car_door", "carDoor", 2},
      {"toggle_garage_door", "garageDoor", 2},
      {"toggle_ev_charger", "evCharger", 3}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::vanBuild,
     4,
     {{"toggle_murphy_bed", "murphyBed", 2},
      {"check_axle", "axleBalance", 3},
      {"toggle_clouds", "solarClouds", 3},
      {"toggle_water", "waterTank", 2}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::homeCinema,
     4,
     {{"toggle_recliners", "recliners", 3},
      {"toggle_blackout", "blackout", 3},
      {"toggle_atmos", "atmosBeams", 3},
      {"calibrate_throw", "throwRatio", 3}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::cliffClimb,
     4,
     {{"lock_belay", "belayLock", 3},
      {"place_piton", "pitonAnchor", 3},
      {"haul_pack", "haulPack", 3},
      {"trigger_gust", "alpineGust", 3}},
     {"unknown", "", 0.4f}},
    {VoiceAppDomain::stageRig,
     4,
     {{"mood_golden", "goldenSpot", 3},
      {"mood_strobe", "cyanStrobe", 4},
      {"add_sub_stack", "subwoofer", 4},
      {"toggle_bonjour", "bonjourSync", 3}},
     {"unknown", "", 0.4f}},
};

TEST(ZentrelVoiceIntentParserTest, EveryDomainHasItsRulesAndQuickCommands) {
    // Must stop the test on a mismatch: the loop runs to kDomains.size() and uses the same index
    // in allCases(), which a longer table would overrun.
    ASSERT_EQ(kDomains.size(), VoiceAppDomain::caseCount);
    for (std::size_t i = 0; i < kDomains.size(); ++i) {
        const ExpectedDomain& want = kDomains[i];
        SCOPED_TRACE(std::string(VoiceAppDomain(want.domain).rawValue()));
        EXPECT_EQ(VoiceAppDomain::allCases()[i], want.domain);
        const auto& table = parser::ruleTable(want.domain);
        // Stops here on a mismatch because the loop below indexes table.rules by the length of the
        // expected list.
        ASSERT_EQ(table.rules.size(), want.rules.size());
        // Gathers the real actions a phrase of this domain may resolve to. The fallback joins them
        // further down only if it is an action and not the hint.
        std::set<std::string_view> outcomes;
        for (std::size_t r = 0; r < want.rules.size(); ++r) {
            const auto& rule = table.rules[r];
            EXPECT_EQ(rule.outcome.actionID, want.rules[r].actionID);
            EXPECT_EQ(rule.outcome.slotValue, want.rules[r].slotValue);
            EXPECT_EQ(rule.outcome.confidence, 0.94f);
            EXPECT_FALSE(rule.outcome.spokenReply.empty());
            EXPECT_EQ(rule.keywords.size(), want.rules[r].keywordCount);
            for (const auto keyword : rule.keywords) {
                // A keyword that lower-casing would change could not be found in a lower-cased
                // phrase, so its rule would silently lose that word.
                EXPECT_EQ(parser::lowerCasedForMatching(keyword), keyword) << "keywords are lower-case";
                // Keywords are plain ASCII. The cast compares each byte as 0 to 255 whether or not
                // char is signed.
                for (const char c : keyword) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
            }
            outcomes.insert(rule.outcome.actionID);
        }
        EXPECT_EQ(table.fallback.actionID, want.fallback.actionID);
        EXPECT_EQ(table.fallback.slotValue, want.fallback.slotValue);
        EXPECT_EQ(table.fallback.confidence, want.fallback.confidence);
        // Wrapping the literal in a string_view compares the text, not addresses, whichever string
        // type actionID has.
        if (table.fallback.actionID == std::string_view("unknown")) {
            EXPECT_TRUE(table.fallback.spokenReply.starts_with("Say ")) << table.fallback.spokenReply;
        } else {
            outcomes.insert(table.fallback.actionID);
        }

        // Each quick command resolves to an outcome of its own domain, never to the hint.
        const auto quick = VoiceAppDomain(want.domain).quickCommands();
        EXPECT_EQ(quick.size(), want.quickCommandCount);
        // Counts distinct results. wallPlanner has 4 phrases but 3 real actions, so 3 are expected
        // and two phrases share one; airfoilBench has 4 phrases for 5 actions, so 4 are expected;
        // smokerCoach reaches 3 with 3 phrases only because its fallback counts as an action.
        std::set<std::string> resolved;
        for (const auto phrase : quick) {
            const auto r = parser::parse(phrase, want.domain);
            EXPECT_TRUE(outcomes.contains(r.actionID)) << phrase << " -> " << r.actionID;
            resolved.insert(r.actionID);
        }
        // The buttons cover as many different outcomes as they can.
        EXPECT_EQ(resolved.size(), std::min(quick.size(), outcomes.size()));
        // A phrase that matches nothing takes the fallback.
        EXPECT_EQ(parser::parse("", want.domain).actionID, want.fallback.actionID);
    }
}

TEST(VoiceAppDomainTest, RawValuesAreCaseNames) {
    EXPECT_EQ(VoiceAppDomain::fromRawValue("vantor"), VoiceAppDomain::vantor);
    // Fixes the numeric value, which is also the position of this domain in kDomains. Inserting a
    // case before it shifts both.
    EXPECT_EQ(static_cast<int>(VoiceAppDomain::vantor), 14);
    // Names match exactly: a different capital or an empty string gives no domain instead of a
    // default one.
    EXPECT_FALSE(VoiceAppDomain::fromRawValue("Vantor").has_value());
    EXPECT_FALSE(VoiceAppDomain::fromRawValue("").has_value());
    for (const VoiceAppDomain d : VoiceAppDomain::allCases()) {
        EXPECT_EQ(VoiceAppDomain::fromRawValue(d.rawValue()), d);
    }
    // Copied into vectors so that one comparison covers texts, count and order.
    const auto quick = VoiceAppDomain(VoiceAppDomain::vantor).quickCommands();
    EXPECT_EQ(std::vector<std::string_view>(quick.begin(), quick.end()),
              (std::vector<std::string_view>{"Open SUV trunk", "Open driver door", "Open garage door",
                                             "Connect EV charger"}));
}

}  // namespace
