/*
 * Holds the constant data that gives a domain its name, its quick-command phrases and its keyword
 * rules. Each domain is built bottom up: keyword arrays feed a rule array, the rules and a
 * fallback result form a table, and one row of kDomains ties that table to the name and phrases.
 * Callers reach a row through entry(), which returns it by reference, so VoiceAppDomain reads
 * names and phrases from the same row that points at the rules. The data is constexpr with static
 * storage, so the views and pointers between the pieces stay valid for the whole run.
 */
#include "ZentrelNextKit/OfflineVoiceDirector/VoiceDomainTables.h"

// Rules are tested in order and the first keyword found wins, so a rule's keywords must not be
// caught by an earlier rule of the same domain for the phrases it is meant for (the quick commands
// are checked against their intended rule in the tests).

namespace zentrel::voice_tables {
namespace {

// Shared by the keyword rules of every domain, so a match scores 0.94 whichever keyword produced
// it. The fallbacks of smokerCoach, closetLedger and surfRescue use it too, because there the
// fallback is a real command.
constexpr float kRuleConfidence = 0.94f;
// Marks the fallbacks that only tell the user what to say. They also carry the name "unknown" and
// an empty second string, so a missed phrase can be told from a command by name as well as by
// score.
constexpr float kHintConfidence = 0.4f;

// wallPlanner
constexpr std::string_view k_wallPlanner_quick[] = {"Show exposed studs", "Knock out the wall",
                                                    "Go open concept", "Restore the wall"};
// The singular is contained in "studs" as well, so one entry serves both "Show exposed studs" and
// the hint's "show the studs".
constexpr std::string_view k_wallPlanner_kw0[] = {"stud", "framing"};
// Two quick commands end here: "Knock out the wall" through "knock" and "Go open concept" through
// "open concept". A bare "wall" must not be added, because "Restore the wall" contains it and
// would be caught here before the restore rule is reached.
constexpr std::string_view k_wallPlanner_kw1[] = {"open concept", "knock", "remove wall", "demo"};
constexpr std::string_view k_wallPlanner_kw2[] = {"restore", "intact", "close up"};
constexpr VoiceRule k_wallPlanner_rules[] = {
    {k_wallPlanner_kw0,
     {"wall_exposed_studs", "exposedStuds", "Peeling back the drywall to show the exposed studs.",
      kRuleConfidence}},
    {k_wallPlanner_kw1,
     {"wall_open_concept", "openConcept", "Knocking the wall out for an open-concept plan.",
      kRuleConfidence}},
    {k_wallPlanner_kw2,
     {"wall_intact", "intact", "Restoring the wall to its finished, intact state.", kRuleConfidence}},
};
// The result when no rule finds a keyword. The hint's own examples use words the rules know, so
// repeating one gives a match: "studs", "knock" and "restore" lead to the first, second and third
// rule.
constexpr VoiceRuleTable k_wallPlanner_table{
    k_wallPlanner_rules,
    {"unknown", "", "Say show the studs, knock out the wall, or restore the wall.", kHintConfidence}};

// rooflineLights
constexpr std::string_view k_rooflineLights_quick[] = {"Switch to aurora palette", "Go warm white",
                                                       "Let it snow", "Check the breaker"};
constexpr std::string_view k_rooflineLights_kw0[] = {"aurora", "northern", "rainbow"};
// Tested before the snow rule, so "warm white snow" changes the palette and does not toggle the
// snow.
constexpr std::string_view k_rooflineLights_kw1[] = {"warm", "classic", "white"};
constexpr std::string_view k_rooflineLights_kw2[] = {"snow", "blizzard"};
constexpr std::string_view k_rooflineLights_kw3[] = {"breaker", "amp", "circuit", "load"};
constexpr VoiceRule k_rooflineLights_rules[] = {
    {k_rooflineLights_kw0,
     {"palette_aurora", "aurora", "Fading the roofline into the aurora palette.", kRuleConfidence}},
    {k_rooflineLights_kw1,
     {"palette_warm", "warmWhite", "Switching every strand to classic warm white.", kRuleConfidence}},
    {k_rooflineLights_kw2,
     {"toggle_snow", "heavySnow", "Letting heavy snow fall over the show.", kRuleConfidence}},
    {k_rooflineLights_kw3,
     {"check_breaker", "ampCheck", "Adding up the amps on each outdoor circuit.", kRuleConfidence}},
};
constexpr VoiceRuleTable k_rooflineLights_table{
    k_rooflineLights_rules,
    {"unknown", "", "Say aurora palette, warm white, let it snow, or check the breaker.", kHintConfidence}};

// giftShelf
constexpr std::string_view k_giftShelf_quick[] = {"Hide the gifts", "Check the budget", "Focus on the tree"};
constexpr std::string_view k_giftShelf_kw0[] = {"privacy", "hide", "peek", "surprise"};
constexpr std::string_view k_giftShelf_kw1[] = {"budget", "spent", "cost"};
// "gifts" also occurs in "Hide the gifts", which reaches toggle_privacy only because the privacy
// rule comes first and finds "hide". Moving this rule to the front would turn that quick command
// into focus_tree.
constexpr std::string_view k_giftShelf_kw2[] = {"tree", "wrapped", "gifts"};
constexpr VoiceRule k_giftShelf_rules[] = {
    {k_giftShelf_kw0,
     {"toggle_privacy", "privacyShield", "Raising the privacy shield so nobody peeks.", kRuleConfidence}},
    {k_giftShelf_kw1,
     {"check_budget", "budgetSummary", "Here is what you have spent against the budget.", kRuleConfidence}},
    {k_giftShelf_kw2,
     {"focus_tree", "wrappedGifts", "Turning to the tree and the wrapped gifts under it.", kRuleConfidence}},
};
constexpr VoiceRuleTable k_giftShelf_table{
    k_giftShelf_rules,
    {"unknown", "", "Say hide the gifts, check the budget, or focus on the tree.", kHintConfidence}};

// airfoilBench
constexpr std::string_view k_airfoilBench_quick[] = {"Load the F1 rear wing", "Trigger a stall",
                                                     "Recover optimal lift", "Deploy flaps"};
// Keywords are written in lower case throughout, so "f1" stands for the "F1" of the quick command.
// Keep new entries in the same form.
constexpr std::string_view k_airfoilBench_kw0[] = {"f1", "formula", "rear wing"};
constexpr std::string_view k_airfoilBench_kw1[] = {"stall", "pitch up", "too steep"};
constexpr std::string_view k_airfoilBench_kw2[] = {"recover", "optimal", "best lift"};
// Neither a quick command nor the hint mentions this wing. It is reached by free phrases such as
// "load the glider", which contains no keyword of the three rules before it.
constexpr std::string_view k_airfoilBench_kw3[] = {"delta", "glider", "triangle"};
constexpr std::string_view k_airfoilBench_kw4[] = {"flap"};
// The second string differs in kind from rule to rule: a wing identifier such as "delta-06", a
// state such as "stall" or, for the flaps, the number 20 as text. That number and the "twenty
// degrees" in the sentence must be changed together.
constexpr VoiceRule k_airfoilBench_rules[] = {
    {k_airfoilBench_kw0,
     {"load_f1", "f1-rear-wing", "Mounting the F1 rear wing in the test section.", kRuleConfidence}},
    {k_airfoilBench_kw1,
     {"trigger_stall", "stall", "Pitching up past the critical angle into a stall.", kRuleConfidence}},
    {k_airfoilBench_kw2,
     {"recover_ld", "optimalLD", "Easing back to the angle of best lift to drag.", kRuleConfidence}},
    {k_airfoilBench_kw3,
     {"load_delta", "delta-06", "Loading the delta wing for a vortex-lift run.", kRuleConfidence}},
    {k_airfoilBench_kw4, {"deploy_flaps", "20", "Deploying flaps to twenty degrees.", kRuleConfidence}},
};
constexpr VoiceRuleTable k_airfoilBench_table{
    k_airfoilBench_rules,
    {"unknown", "", "Say load the F1 wing, trigger a stall, or deploy flaps.", kHintConfidence}};

// watchLab
constexpr std::string_view k_watchLab_quick[] = {"Explode the movement", "Show the tourbillon",
                                                 "Select chronograph", "Magnetize the hairspring"};
constexpr std::string_view k_watchLab_kw0[] = {"explode", "apart", "disassemble"};
constexpr std::string_view k_watchLab_kw1[] = {"tourbillon"};
// The short form is contained in "chronograph", so the quick command matches without a second
// entry.
constexpr std::string_view k_watchLab_kw2[] = {"chrono", "stopwatch"};
// The stem covers "magnetize", "magnetized" and "magnetic" alike.
constexpr std::string_view k_watchLab_kw3[] = {"magnet", "gauss", "compass"};
constexpr VoiceRule k_watchLab_rules[] = {
    {k_watchLab_kw0,
     {"toggle_exploded", "exploded", "Exploding the movement into its parts.", kRuleConfidence}},
    {k_watchLab_kw1,
     {"select_tourbillon", "tourbillon", "Zooming into the rotating tourbillon cage.", kRuleConfidence}},
    {k_watchLab_kw2,
     {"select_chronograph", "chronograph", "Selecting the chronograph calibre.", kRuleConfidence}},
    {k_watchLab_kw3,
     {"toggle_magnetized", "magnetized", "Magnetizing the hairspring to show the rate error.",
      kRuleConfidence}},
};
// The hint names three of the four commands. The chronograph is left to its quick command, "Select
// chronograph".
constexpr VoiceRuleTable k_watchLab_table{
    k_watchLab_rules,
    {"unknown", "", "Say explode the movement, show the tourbillon, or magnetize it.", kHintConfidence}};

// gravityLab
constexpr std::string_view k_gravityLab_quick[] = {"Load Saturn's rings", "Make a binary star",
                                                   "Start three body chaos", "Slingshot the probe"};
constexpr std::string_view k_gravityLab_kw0[] = {"saturn", "rings"};
// The star entries are two words long for a reason: "Start three body chaos" contains "star"
// inside "Start", so a bare "star" here would catch that quick command before the chaos rule is
// tested.
constexpr std::string_view k_gravityLab_kw1[] = {"binary", "twin star", "double star"};
// Either entry is enough, so the hint's shorter "start chaos" works as well as the full quick
// command.
constexpr std::string_view k_gravityLab_kw2[] = {"chaos", "three body"};
constexpr std::string_view k_gravityLab_kw3[] = {"slingshot", "gravity assist", "flyby"};
constexpr VoiceRule k_gravityLab_rules[] = {
    {k_gravityLab_kw0,
     {"preset_saturn", "saturn", "Loading Saturn with its rings and moons.", kRuleConfidence}},
    {k_gravityLab_kw1,
     {"preset_binary", "binary", "Setting two stars into a binary orbit.", kRuleConfidence}},
    {k_gravityLab_kw2,
     {"preset_chaos", "chaos", "Releasing three bodies into chaotic orbits.", kRuleConfidence}},
    {k_gravityLab_kw3,
     {"preset_slingshot", "slingshot", "Lining the probe up for a gravity-assist slingshot.",
      kRuleConfidence}},
};
constexpr VoiceRuleTable k_gravityLab_table{
    k_gravityLab_rules,
    {"unknown", "", "Say load Saturn, make a binary star, start chaos, or slingshot.", kHintConfidence}};

// layerQuote
constexpr std::string_view k_layerQuote_quick[] = {"Load the planetary gear", "Show overhang heatmap",
                                                   "Export the client quote"};
constexpr std::string_view k_layerQuote_kw0[] = {"gear", "planetary"};
constexpr std::string_view k_layerQuote_kw1[] = {"overhang", "heatmap", "support"};
// "Export the client quote" contains all three entries, though one would do. Since the gear rule
// is tested first, "export the gear quote" gives load_gear and not export_quote.
constexpr std::string_view k_layerQuote_kw2[] = {"export", "quote", "client"};
constexpr VoiceRule k_layerQuote_rules[] = {
    {k_layerQuote_kw0,
     {"load_gear", "planetaryGear", "Loading the planetary gear set onto the plate.", kRuleConfidence}},
    {k_layerQuote_kw1,
     {"toggle_overhangs", "overhangHeatmap", "Painting the overhang heatmap over the model.",
      kRuleConfidence}},
    {k_layerQuote_kw2,
     {"export_quote", "clientReel", "Exporting the quote and turntable reel for the client.",
      kRuleConfidence}},
};
constexpr VoiceRuleTable k_layerQuote_table{
    k_layerQuote_rules,
    {"unknown", "", "Say load the gear, show overhangs, or export the quote.", kHintConfidence}};

// dominoTrain
constexpr std::string_view k_dominoTrain_quick[] = {"Start the daily blitz", "Give me a hint",
                                                    "Read my score"};
constexpr std::string_view k_dominoTrain_kw0[] = {"blitz", "daily"};
// The tile entries are two words long, so a phrase that merely mentions a tile, such as "play a
// tile", matches nothing and gets the fallback hint.
constexpr std::string_view k_dominoTrain_kw1[] = {"hint", "best tile", "which tile"};
constexpr std::string_view k_dominoTrain_kw2[] = {"score", "points"};
constexpr VoiceRule k_dominoTrain_rules[] = {
    {k_dominoTrain_kw0,
     {"start_daily_blitz", "dailyBlitz", "Starting today's domino blitz.", kRuleConfidence}},
    {k_dominoTrain_kw1,
     {"hint_best_tile", "bestTile", "Highlighting the best tile to play next.", kRuleConfidence}},
    {k_dominoTrain_kw2, {"read_score", "scoreboard", "Reading out the scoreboard.", kRuleConfidence}},
};
constexpr VoiceRuleTable k_dominoTrain_table{
    k_dominoTrain_rules,
    {"unknown", "", "Say start the daily blitz, give me a hint, or read my score.", kHintConfidence}};

// golfLab
constexpr std::string_view k_golfLab_quick[] = {"Punch a seven iron", "Read the wind", "Show the green grid",
                                                "Analyze my swing tempo"};
// A transcript may write the club's number as a digit or as a word, so both forms are listed.
// Either one selects the punch shot even when "punch" itself is not said.
constexpr std::string_view k_golfLab_kw0[] = {"punch", "7 iron", "seven iron"};
// "swing" does not contain "wind", so "Analyze my swing tempo" passes this rule and reaches the
// tempo rule. "Punch it under the wind" never gets this far, because the rule before it finds
// "punch".
constexpr std::string_view k_golfLab_kw1[] = {"wind", "carry", "caddie"};
constexpr std::string_view k_golfLab_kw2[] = {"green", "grid"};
constexpr std::string_view k_golfLab_kw3[] = {"tempo", "swing", "rhythm"};
constexpr VoiceRule k_golfLab_rules[] = {
    {k_golfLab_kw0,
     {"select_punch_7i", "7I", "Taking a punch seven iron to keep it under the wind.", kRuleConfidence}},
    {k_golfLab_kw1,
     {"read_wind_carry", "caddieRead", "Caddie read: wind and carry to the flag.", kRuleConfidence}},
    {k_golfLab_kw2,
     {"toggle_green_grid", "greenGrid", "Laying the slope grid over the green.", kRuleConfidence}},
    {k_golfLab_kw3,
     {"analyze_tempo", "swingTempo", "Analyzing the tempo of your last swing.", kRuleConfidence}},
};
constexpr VoiceRuleTable k_golfLab_table{
    k_golfLab_rules,
    {"unknown", "", "Say punch a seven iron, read the wind, or analyze my swing.", kHintConfidence}};

// smokerCoach
constexpr std::string_view k_smokerCoach_quick[] = {"Check the smoke", "Check brisket temp",
                                                    "When will it finish"};
constexpr std::string_view k_smokerCoach_kw0[] = {"smoke", "blue"};
// "temp" also covers "temperature". A phrase with words from both rules goes to the earlier one:
// "smoke the brisket" gives check_smoke.
constexpr std::string_view k_smokerCoach_kw1[] = {"brisket", "temp", "probe"};
// Two rules serve three quick commands. "When will it finish" contains none of these keywords and
// depends on the table's fallback, so a new keyword must not occur in that phrase.
constexpr VoiceRule k_smokerCoach_rules[] = {
    {k_smokerCoach_kw0,
     {"check_smoke", "thinBlue", "Checking the stack for thin blue smoke.", kRuleConfidence}},
    {k_smokerCoach_kw1,
     {"check_brisket", "internalTemp", "Reading the brisket's internal temperature.", kRuleConfidence}},
};
// Here the fallback is a command and not a hint: whatever the two rules miss becomes
// estimate_finish at 0.94. Unrelated speech gets the same result, so neither the name nor the
// score reveals a missed phrase in this domain.
constexpr VoiceRuleTable k_smokerCoach_table{
    k_smokerCoach_rules,
    {"estimate_finish", "eta", "Estimating when the cook will finish at this pit temperature.",
     kRuleConfidence}};

// closetLedger
constexpr std::string_view k_closetLedger_quick[] = {"X-ray the closet", "Read the insured total",
                                                     "Where are my bins"};
// The hyphenated and the joined spelling are different strings, so each needs its own entry.
constexpr std::string_view k_closetLedger_kw0[] = {"x-ray", "xray", "see through", "cutaway"};
// The stem covers "insured", "insurance" and "insure".
constexpr std::string_view k_closetLedger_kw1[] = {"insur", "total", "worth"};
constexpr VoiceRule k_closetLedger_rules[] = {
    {k_closetLedger_kw0,
     {"toggle_xray", "xrayCutaway", "Cutting the closet away to see inside every bin.", kRuleConfidence}},
    {k_closetLedger_kw1,
     {"read_insured_total", "insuredLedger", "Reading the insured total from the ledger.", kRuleConfidence}},
};
// "Where are my bins" holds no keyword of either rule and is answered by this fallback. Mentioning
// bins does not force it, though: "x-ray the bins" is taken by the first rule and gives
// toggle_xray.
constexpr VoiceRuleTable k_closetLedger_table{
    k_closetLedger_rules,
    {"highlight_bins", "locatorHalos", "Highlighting every storage bin with a locator halo.",
     kRuleConfidence}};

// surfRescue
constexpr std::string_view k_surfRescue_quick[] = {"Bring in the storm", "Full throttle",
                                                   "Start a search pattern"};
constexpr std::string_view k_surfRescue_kw0[] = {"storm", "supercell", "squall"};
// "Full throttle" matches through "throttle". "full" alone is not an entry, so "full search" still
// falls through to the search pattern.
constexpr std::string_view k_surfRescue_kw1[] = {"throttle", "full ahead", "faster"};
constexpr VoiceRule k_surfRescue_rules[] = {
    {k_surfRescue_kw0,
     {"toggle_storm", "stormSupercell", "Bringing a supercell storm in over the break.", kRuleConfidence}},
    {k_surfRescue_kw1, {"full_throttle", "fullAhead", "Full ahead on both engines.", kRuleConfidence}},
};
// Another fallback that is a command: "Start a search pattern" arrives here because neither rule
// knows "search" or "pattern". A keyword added above must therefore not occur in that phrase.
constexpr VoiceRuleTable k_surfRescue_table{
    k_surfRescue_rules,
    {"search_pattern", "expandingSquare", "Flying an expanding-square search from the last known position.",
     kRuleConfidence}};

// kitchenPlanner
constexpr std::string_view k_kitchenPlanner_quick[] = {"Open the fridge", "Open the oven",
                                                       "Knock out the wall", "Cycle the finish"};
// "refrigerator" does not contain "fridge", which has a "d" in it, so the long word needs its own
// entry.
constexpr std::string_view k_kitchenPlanner_kw0[] = {"fridge", "refrigerator", "freezer"};
constexpr std::string_view k_kitchenPlanner_kw1[] = {"oven", "range"};
// "Knock out the wall" is a quick command of wallPlanner too, where it gives wall_open_concept.
// Here it gives cycle_wall. Each domain has its own table, so keywords have to be kept apart only
// within one domain.
constexpr std::string_view k_kitchenPlanner_kw2[] = {"wall", "knock", "island", "open plan"};
constexpr std::string_view k_kitchenPlanner_kw3[] = {"finish", "brass", "hardware", "handles"};
// "Open the fridge" and "Open the oven" share their verb, so the nouns decide. The wall rule
// therefore lists "open plan" and not "open", which would also claim other phrases that begin with
// that verb.
constexpr VoiceRule k_kitchenPlanner_rules[] = {
    {k_kitchenPlanner_kw0,
     {"toggle_fridge", "fridgeDoors", "Swinging the fridge doors to check the aisle.", kRuleConfidence}},
    {k_kitchenPlanner_kw1,
     {"toggle_oven", "ovenDoor", "Dropping the oven door to check the clearance.", kRuleConfidence}},
    {k_kitchenPlanner_kw2,
     {"cycle_wall", "wallKnockout", "Cycling the wall knockout for the open plan.", kRuleConfidence}},
    {k_kitchenPlanner_kw3,
     {"cycle_finish", "warmBrass", "Trying the warm brass finish on the hardware.", kRuleConfidence}},
};
constexpr VoiceRuleTable k_kitchenPlanner_table{
    k_kitchenPlanner_rules,
    {"unknown", "", "Say open the fridge, open the oven, knock out the wall, or change the finish.",
     kHintConfidence}};

// salvageSub
constexpr std::string_view k_salvageSub_quick[] = {"Seal the bulkhead", "Start the bilge pumps",
                                                   "Reel in the winch", "Blow the ballast"};
constexpr std::string_view k_salvageSub_kw0[] = {"bulkhead", "seal", "hatch"};
constexpr std::string_view k_salvageSub_kw1[] = {"pump", "bilge", "drain"};
constexpr std::string_view k_salvageSub_kw2[] = {"winch", "reel", "haul", "cable"};
// "emergency" belongs to the last rule, so it counts only when nothing before it matches.
// "Emergency, start the pumps" gives toggle_pumps, because "pump" is found first.
constexpr std::string_view k_salvageSub_kw3[] = {"ballast", "surface", "ascend", "emergency"};
constexpr VoiceRule k_salvageSub_rules[] = {
    {k_salvageSub_kw0, {"seal_bulkhead", "bulkhead", "Sealing the forward bulkhead.", kRuleConfidence}},
    {k_salvageSub_kw1, {"toggle_pumps", "bilgePumps", "Switching the bilge pumps on.", kRuleConfidence}},
    {k_salvageSub_kw2, {"reel_winch", "winchUp", "Reeling the salvage winch up.", kRuleConfidence}},
    {k_salvageSub_kw3,
     {"blow_ballast", "emergencyAscend", "Blowing all ballast for an emergency ascent.", kRuleConfidence}},
};
constexpr VoiceRuleTable k_salvageSub_table{
    k_salvageSub_rules,
    {"unknown", "", "Say seal the bulkhead, start the pumps, reel the winch, or blow ballast.",
     kHintConfidence}};

// vantor
constexpr std::string_view k_vantor_quick[] = {"Open SUV trunk", "Open driver door", "Open garage door",
                                               "Connect EV charger"};
// "hatch" means the liftgate here, while in salvageSub the same word seals the bulkhead.
constexpr std::string_view k_vantor_kw0[] = {"trunk", "liftgate", "hatch"};
// "car door" is kept as two words because "Open garage door" also contains "door". A bare "door"
// would catch that phrase here, before the garage rule is tested.
constexpr std::string_view k_vantor_kw1[] = {"driver", "car door"};
constexpr std::string_view k_vantor_kw2[] = {"garage", "overhead"};
// "charg" is cut short so that it is contained in "charge", "charger" and "charging".
constexpr std::string_view k_vantor_kw3[] = {"ev", "charg", "cord"};
constexpr VoiceRule k_vantor_rules[] = {
    {k_vantor_kw0,
     {"toggle_liftgate", "liftgate", "Opening SUV power liftgate to check overhead clearance.",
      kRuleConfidence}},
    {k_vantor_kw1,
     {"toggle_car_door", "carDoor", "Swinging driver door open to verify side-wall clearance.",
      kRuleConfidence}},
    {k_vantor_kw2,
     {"toggle_garage_door", "garageDoor", "Cycling overhead sectional garage door.", kRuleConfidence}},
    {k_vantor_kw3,
     {"toggle_ev_charger", "evCharger", "Routing Level-2 EV charging cable from wall box to charge port.",
      kRuleConfidence}},
};
// The hint repeats the four quick commands word for word, so each of its examples finds a rule.
// Keep the two lists in step when a command is reworded.
constexpr VoiceRuleTable k_vantor_table{
    k_vantor_rules,
    {"unknown", "", "Say open SUV trunk, open driver door, open garage door, or connect EV charger.",
     kHintConfidence}};

// vanBuild
constexpr std::string_view k_vanBuild_quick[] = {"Fold down the Murphy bed", "Check axle balance",
                                                 "Roll in some clouds", "Fill the water tank"};
// Either word is enough. The hint says only "fold the bed", which matches through "bed".
constexpr std::string_view k_vanBuild_kw0[] = {"murphy", "bed"};
constexpr std::string_view k_vanBuild_kw1[] = {"axle", "weight", "balance"};
// The singular "cloud" is contained in the "clouds" of the quick command. "solar" leads here too,
// so a phrase about the solar array toggles the clouds.
constexpr std::string_view k_vanBuild_kw2[] = {"cloud", "solar", "shade"};
// The axle rule is tested earlier and knows "weight", so "check the water weight" gives check_axle
// and leaves the tank alone.
constexpr std::string_view k_vanBuild_kw3[] = {"water", "tank"};
constexpr VoiceRule k_vanBuild_rules[] = {
    {k_vanBuild_kw0, {"toggle_murphy_bed", "murphyBed", "Folding the Murphy bed down.", kRuleConfidence}},
    {k_vanBuild_kw1, {"check_axle", "axleBalance", "Checking the load on each axle.", kRuleConfidence}},
    {k_vanBuild_kw2,
     {"toggle_clouds", "solarClouds", "Rolling clouds over the solar array.", kRuleConfidence}},
    {k_vanBuild_kw3, {"toggle_water", "waterTank", "Filling the fresh-water tank.", kRuleConfidence}},
};
constexpr VoiceRuleTable k_vanBuild_table{
    k_vanBuild_rules,
    {"unknown", "", "Say fold the bed, check the axle, add clouds, or fill the water tank.",
     kHintConfidence}};

// homeCinema
constexpr std::string_view k_homeCinema_quick[] = {"Recline the seats", "Go dark", "Show Atmos beams",
                                                   "Calibrate the projector"};
// "Recline the seats" matches through "seat", not through "recliner", whose final "r" the phrase
// lacks. Removing "seat" would send that quick command to the fallback.
constexpr std::string_view k_homeCinema_kw0[] = {"recliner", "seat", "chair"};
constexpr std::string_view k_homeCinema_kw1[] = {"blackout", "blinds", "dark"};
constexpr std::string_view k_homeCinema_kw2[] = {"atmos", "surround", "height speaker"};
// "calibrate" decides only if no earlier rule matches: "calibrate the surround" gives
// toggle_atmos, because "surround" is found first.
constexpr std::string_view k_homeCinema_kw3[] = {"throw", "projector", "calibrate"};
constexpr VoiceRule k_homeCinema_rules[] = {
    {k_homeCinema_kw0, {"toggle_recliners", "recliners", "Reclining the front row.", kRuleConfidence}},
    {k_homeCinema_kw1, {"toggle_blackout", "blackout", "Lowering the blackout blinds.", kRuleConfidence}},
    {k_homeCinema_kw2, {"toggle_atmos", "atmosBeams", "Showing the Atmos speaker beams.", kRuleConfidence}},
    {k_homeCinema_kw3,
     {"calibrate_throw", "throwRatio", "Calibrating the projector's throw ratio.", kRuleConfidence}},
};
constexpr VoiceRuleTable k_homeCinema_table{
    k_homeCinema_rules,
    {"unknown", "", "Say recline the seats, go dark, show Atmos, or calibrate the projector.",
     kHintConfidence}};

// cliffClimb
constexpr std::string_view k_cliffClimb_quick[] = {"Lock the belay", "Place a piton", "Haul the pack",
                                                   "Send a gust of wind"};
// "Lock the belay" is caught by "belay". The two-word "lock off" does not occur in it, so "belay"
// cannot be dropped.
constexpr std::string_view k_cliffClimb_kw0[] = {"belay", "lock off", "take"};
constexpr std::string_view k_cliffClimb_kw1[] = {"piton", "anchor", "protection"};
constexpr std::string_view k_cliffClimb_kw2[] = {"haul", "pack", "bag"};
// "storm" triggers a gust in this domain, whereas surfRescue uses the same word for toggle_storm.
constexpr std::string_view k_cliffClimb_kw3[] = {"gust", "wind", "storm"};
constexpr VoiceRule k_cliffClimb_rules[] = {
    {k_cliffClimb_kw0, {"lock_belay", "belayLock", "Belay locked. You are safe to rest.", kRuleConfidence}},
    {k_cliffClimb_kw1, {"place_piton", "pitonAnchor", "Driving a piton in as an anchor.", kRuleConfidence}},
    {k_cliffClimb_kw2, {"haul_pack", "haulPack", "Hauling the pack up to the ledge.", kRuleConfidence}},
    {k_cliffClimb_kw3,
     {"trigger_gust", "alpineGust", "An alpine gust sweeps across the face.", kRuleConfidence}},
};
constexpr VoiceRuleTable k_cliffClimb_table{
    k_cliffClimb_rules,
    {"unknown", "", "Say lock the belay, place a piton, haul the pack, or send a gust.", kHintConfidence}};

// stageRig
constexpr std::string_view k_stageRig_quick[] = {"Golden spotlight", "Cyan strobe", "Add a sub stack",
                                                 "Sync with Bonjour"};
constexpr std::string_view k_stageRig_kw0[] = {"golden", "warm", "spotlight"};
// The golden rule comes first and owns "warm", so "warm strobe" gives mood_golden. "Cyan strobe"
// has no golden keyword and arrives here.
constexpr std::string_view k_stageRig_kw1[] = {"strobe", "cyan", "flash", "rave"};
// "sub" is contained in "subwoofer", so the short and the long word both match.
constexpr std::string_view k_stageRig_kw2[] = {"sub", "bass", "woofer", "low end"};
// "sync" alone is enough, which the hint relies on when it offers just "sync".
constexpr std::string_view k_stageRig_kw3[] = {"bonjour", "sync", "link"};
constexpr VoiceRule k_stageRig_rules[] = {
    {k_stageRig_kw0, {"mood_golden", "goldenSpot", "Bathing the stage in a golden spot.", kRuleConfidence}},
    {k_stageRig_kw1, {"mood_strobe", "cyanStrobe", "Cutting to a cyan strobe.", kRuleConfidence}},
    {k_stageRig_kw2,
     {"add_sub_stack", "subwoofer", "Stacking another subwoofer by the stage.", kRuleConfidence}},
    {k_stageRig_kw3,
     {"toggle_bonjour", "bonjourSync", "Syncing the rig with nearby devices over Bonjour.", kRuleConfidence}},
};
constexpr VoiceRuleTable k_stageRig_table{
    k_stageRig_rules,
    {"unknown", "", "Say golden spotlight, cyan strobe, add a sub stack, or sync.", kHintConfidence}};

// Row order must equal the declaration order of VoiceAppDomain::Case, since entry() uses the case
// value as index: giftShelf is case 2 and takes the third row, stageRig is case 18 and takes the
// last. The compiler does not check the order, and two swapped rows would give each domain the
// other's name, phrases and rules. Too many rows fail to compile, but a missing one leaves an
// empty name, no phrases and a null table at the end. A new domain needs a case, a higher
// caseCount and a row in the matching position.
constexpr DomainEntry kDomains[VoiceAppDomain::caseCount] = {
    {"wallPlanner", k_wallPlanner_quick, &k_wallPlanner_table},
    {"rooflineLights", k_rooflineLights_quick, &k_rooflineLights_table},
    {"giftShelf", k_giftShelf_quick, &k_giftShelf_table},
    {"airfoilBench", k_airfoilBench_quick, &k_airfoilBench_table},
    {"watchLab", k_watchLab_quick, &k_watchLab_table},
    {"gravityLab", k_gravityLab_quick, &k_gravityLab_table},
    {"layerQuote", k_layerQuote_quick, &k_layerQuote_table},
    {"dominoTrain", k_dominoTrain_quick, &k_dominoTrain_table},
    {"golfLab", k_golfLab_quick, &k_golfLab_table},
    {"smokerCoach", k_smokerCoach_quick, &k_smokerCoach_table},
    {"closetLedger", k_closetLedger_quick, &k_closetLedger_table},
    {"surfRescue", k_surfRescue_quick, &k_surfRescue_table},
    {"kitchenPlanner", k_kitchenPlanner_quick, &k_kitchenPlanner_table},
    {"salvageSub", k_salvageSub_quick, &k_salvageSub_table},
    {"vantor", k_vantor_quick, &k_vantor_table},
    {"vanBuild", k_vanBuild_quick, &k_vanBuild_table},
    {"homeCinema", k_homeCinema_quick, &k_homeCinema_table},
    {"cliffClimb", k_cliffClimb_quick, &k_cliffClimb_table},
    {"stageRig", k_stageRig_quick, &k_stageRig_table},
};

}  // namespace

// The reference points into static data, so a caller may keep it, and the views inside it, without
// copying.
const DomainEntry& entry(VoiceAppDomain domain) {
    // There is no range check, so the domain must hold one of the declared cases, 0 to 18.
    return kDomains[static_cast<VoiceAppDomain::Case>(domain)];
}

}  // namespace zentrel::voice_tables
