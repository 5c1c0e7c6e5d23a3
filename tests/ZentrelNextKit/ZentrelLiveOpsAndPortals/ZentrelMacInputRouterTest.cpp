/*
 * Drives the key router with timed key presses and checks which action comes back. A press is
 * accepted when it is not a repeat and lies at least 0.14 s after the last accepted press of the
 * same key, with upper and lower case counted as one. Time is passed in by the caller, so no test
 * waits. Two stores are checked apart: the keys held down, which key-up and focus loss clear, and
 * the times of accepted presses, which survive a focus loss.
 */
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelMacInputRouter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zentrel {
namespace {

using A = ZentrelShortcutAction;

// expected is nullopt for a repeat, a debounced press and an unmapped key alike, so the table
// can't tell these apart; the recording test below does so through the stored times.
struct Press {
    std::string key;
    bool isRepeat;
    double now;
    std::optional<A> expected;
};

struct RouterCase {
    const char* name;
    std::vector<Press> presses;
};

const RouterCase kCases[] = {
    {"every mapped key",
     {{" ", false, 0, A::togglePrimaryPhysics},
      {"r", false, 0, A::resetCameraOrbit},
      {"v", false, 0, A::exportViralReel},
      {"m", false, 0, A::triggerVoiceDirector},
      {"t", false, 0, A::toggleTurntable360},
      {"1", false, 0, A::switchPreset1},
      {"2", false, 0, A::switchPreset2},
      {"3", false, 0, A::switchPreset3},
      {"4", false, 0, A::switchPreset4}}},
    {"upper case maps like lower case",
     {{"R", false, 0, A::resetCameraOrbit}, {"T", false, 5, A::toggleTurntable360}}},
    {"upper and lower case share one debounce",
     {{"M", false, 0, A::triggerVoiceDirector}, {"m", false, 0.05, std::nullopt}}},
    {"space at 0, 0.10, 0.20",
     {{" ", false, 0, A::togglePrimaryPhysics},
      {" ", false, 0.10, std::nullopt},
      {" ", false, 0.20, A::togglePrimaryPhysics}}},
    {"exactly 0.14 s later is accepted",
     {{"1", false, 0, A::switchPreset1}, {"1", false, 0.14, A::switchPreset1}}},
    {"exactly 0.14 s later off a rounding origin",
     {{"1", false, 1.0, A::switchPreset1}, {"1", false, 1.14, A::switchPreset1}}},
    {"just under 0.14 s is debounced",
     {{"1", false, 0, A::switchPreset1}, {"1", false, 0.1399, std::nullopt}}},
    {"held key acts once; repeats neither act nor refresh",
     {{"1", false, 0, A::switchPreset1},
      {"1", true, 0.05, std::nullopt},
      {"1", true, 0.13, std::nullopt},
      {"1", true, 0.20, std::nullopt},
      {"1", false, 0.145, A::switchPreset1}}},
    {"a repeat is ignored even for a fresh key",
     {{"2", true, 0, std::nullopt}, {"2", false, 0.01, A::switchPreset2}}},
    {"debounce is per key", {{"1", false, 0, A::switchPreset1}, {"2", false, 0.05, A::switchPreset2}}},
    {"unmapped keys are recorded and debounced",
     {{"x", false, 0, std::nullopt}, {"x", false, 0.1, std::nullopt}, {"1", false, 0.1, A::switchPreset1}}},
    {"several characters or none map to nothing",
     {{"12", false, 0, std::nullopt},
      {"", false, 0, std::nullopt},
      {"  ", false, 0, std::nullopt},
      {"1", false, 0, A::switchPreset1}}},
    {"a debounced press does not refresh the time",
     {{"3", false, 0, A::switchPreset3},
      {"3", false, 0.10, std::nullopt},
      {"3", false, 0.15, A::switchPreset3}}},
};

TEST(ZentrelMacInputRouterTest, PressSequences) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new router, or times stored by one case could debounce presses of the
        // next.
        ZentrelMacInputRouter router;
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            const Press& p = c.presses[i];
            SCOPED_TRACE("press " + std::to_string(i) + " \"" + p.key + "\" at " + std::to_string(p.now));
            EXPECT_EQ(router.handleKeyDown(p.key, p.isRepeat, p.now), p.expected);
        }
    }
}

TEST(ZentrelMacInputRouterTest, RecordsAcceptedPressesUnderTheLowerCasedKey) {
    ZentrelMacInputRouter router;
    router.handleKeyDown("X", false, 2.0);
    router.handleKeyDown("x", false, 2.05);  // debounced: keeps 2.0
    router.handleKeyDown("Q", true, 3.0);    // repeat: not recorded
    EXPECT_EQ(router.activeKeys(), (std::set<std::string>{"x"}));
    EXPECT_EQ(router.lastTriggerTime().at("x"), 2.0);
    EXPECT_FALSE(router.lastTriggerTime().contains("q"));

    router.handleKeyUp("X");
    EXPECT_TRUE(router.activeKeys().empty());
    router.handleKeyDown("1", false, 9.0);
    router.flushOnFocusLoss();
    EXPECT_TRUE(router.activeKeys().empty());
    EXPECT_EQ(router.lastTriggerTime().at("1"), 9.0);  // the debounce survives a focus loss
}

TEST(ZentrelMacInputRouterTest, FoldsLatinLettersOnly) {
    EXPECT_EQ(ZentrelMacInputRouter::lowercased("AbZ"), "abz");
    // In UTF-8, Ä becomes ä by adding 0x20 to the second byte, 0x84 to 0xA4. × (0x97) lies among
    // the capitals but has no lower case; the same step would turn it into ÷ (0xB7).
    EXPECT_EQ(ZentrelMacInputRouter::lowercased("\xC3\x84\xC3\x97"), "\xC3\xA4\xC3\x97");  // Ä→ä, × kept
    // @ and [ are the ASCII neighbours of A and Z, so they catch a range that is one too wide.
    EXPECT_EQ(ZentrelMacInputRouter::lowercased("1 @["), "1 @[");
}

TEST(ZentrelShortcutActionTest, RawValuesRoundTripExactly) {
    for (A action : kAllShortcutActions) {
        SCOPED_TRACE(std::string(rawValue(action)));
        EXPECT_EQ(shortcutActionFromRawValue(rawValue(action)), action);
    }
    EXPECT_EQ(rawValue(A::togglePrimaryPhysics), "togglePrimaryPhysics");
    EXPECT_EQ(rawValue(A::switchPreset4), "switchPreset4");
    // Names must match in case and to the last character; a trailing space isn't trimmed.
    EXPECT_EQ(shortcutActionFromRawValue("SwitchPreset1"), std::nullopt);
    EXPECT_EQ(shortcutActionFromRawValue("switchPreset1 "), std::nullopt);
}

}  // namespace
}  // namespace zentrel
