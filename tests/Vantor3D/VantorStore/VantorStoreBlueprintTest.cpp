/*
 * Checks how a store turns its bay into a shareable blueprint, loads one back, and obeys voice
 * commands. makeBlueprint gathers the current settings, returns them and also saves them, encoded,
 * in the workspace ledger; applyBlueprint goes the other way, bounding values and announcing
 * changed properties to subscribers. handleVoice turns an action ID into a toggle. The foley
 * player is shared by the whole process, so tests compare cue counts before and after rather than
 * absolute values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Vantor3D/VantorStore/VantorStore.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/ZentrelSoundFab3Foley.h"
#include "ZentrelNextKit/ZeroServerNetSync/ZentrelCloudWorkspaceSync.h"

namespace vantor {
namespace {

using zentrel::Zentrel3DBlueprint;

// The workspace saves of makeBlueprint go to a private home, never the user's, and to the
// embedded cloud store.
class PrivateXdgEnvironment : public ::testing::Environment {
  public:
    // gtest runs this once before the first test, so the variables are in place before a store
    // saves anything. The final 1 passed to setenv replaces values already present in the session.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantor-store-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        unsetenv("ZENTREL_CLOUD_KV_URL");
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload does not throw, so a directory that cannot be removed leaves the
        // test results alone.
        std::filesystem::remove_all(root_, ec);
    }

  private:
    std::filesystem::path root_;
};
// Initialising this variable registers the environment before main runs. gtest takes ownership and
// deletes the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const privateXdg =
    ::testing::AddGlobalTestEnvironment(new PrivateXdgEnvironment);

// Records the names of the properties a store announces.
struct Notifications {
    explicit Notifications(VantorStore& store) {
        // The callback captures this, so the object must stay where it is and outlive the store's
        // last announcement. The name is copied into a string because a string_view does not own
        // its text.
        store.subscribe([this](std::string_view p) { names.emplace_back(p); });
    }
    std::vector<std::string> names;
};

// Buffers handed to the shared foley player so far: one per cue played.
std::int64_t cueCount() {
    // A missing player counts as 0, so differences stay right even if it first appears between two
    // readings.
    auto* player = zentrel::ZentrelSoundFab3Foley::shared().player();
    return player ? static_cast<std::int64_t>(player->scheduledCount()) : 0;
}

Zentrel3DBlueprint blueprintWith(std::map<std::string, double> parameters,
                                 std::map<std::string, bool> flags = {}, std::string presetID = "") {
    Zentrel3DBlueprint b;
    // The fixed title is what the status banner is expected to show after a load.
    b.title = "Friend's Bay";
    b.presetID = std::move(presetID);
    b.parameters = std::move(parameters);
    b.flags = std::move(flags);
    return b;
}

TEST(VantorStoreBlueprintTest, FreshStoreDescribesItsBayAndSavesItAsLatest) {
    VantorStore store;
    const Zentrel3DBlueprint blueprint = store.makeBlueprint();
    EXPECT_EQ(blueprint.schemaVersion, 1);
    EXPECT_EQ(blueprint.kind, zentrel::BlueprintSceneKind::roomLayout);
    EXPECT_EQ(blueprint.title, "Vantor · 2-Car EV Bay");
    EXPECT_EQ(blueprint.presetID, "2-Car EV Bay");
    EXPECT_EQ(blueprint.parameters,
              (std::map<std::string, double>{{"bayWidthFt", 22}, {"bayDepthFt", 22}, {"steerDeg", 14}}));
    EXPECT_EQ(blueprint.flags,
              (std::map<std::string, bool>{
                  {"carDoor", true}, {"liftgate", true}, {"garageDoor", true}, {"evCharger", true}}));
    EXPECT_TRUE(blueprint.nodes.empty());

    // Reads through a separate sync object, so the check covers what was really stored, not just
    // the value makeBlueprint returned.
    const auto saved = zentrel::ZentrelCloudWorkspaceSync(zentrel::ZentrelAppID::workshopBay).currentLedger();
    ASSERT_TRUE(saved.savedBlueprintsByID.contains("garage_latest"));
    // Comparing the decoded result with a plain blueprint also fails if decoding yields nothing,
    // so no separate check is needed.
    EXPECT_EQ(zentrel::ZentrelUGCShareCodec::decode(saved.savedBlueprintsByID.at("garage_latest")),
              blueprint);

    // Every call overwrites the slot with the current state.
    store.setLayout(GarageBayLayout::overlandGear);
    store.makeBlueprint();
    const auto later = zentrel::ZentrelCloudWorkspaceSync(zentrel::ZentrelAppID::workshopBay).currentLedger();
    EXPECT_EQ(zentrel::ZentrelUGCShareCodec::decode(later.savedBlueprintsByID.at("garage_latest"))->presetID,
              "Overland Rack");
}

TEST(VantorStoreBlueprintTest, ParametersAreBoundedWhenLoaded) {
    // The limits are 12 to 32 for width, 18 to 30 for depth and −35 to 35 for steering: a width of
    // 40 becomes 32, a depth of 10 becomes 18. NaN compares false with everything, so its result
    // depends on how the bounds are applied; the table fixes it at the upper one.
    const struct {
        const char* name;
        std::map<std::string, double> parameters;
        double width, depth, steer;
    } cases[] = {
        {"above and below", {{"bayWidthFt", 40}, {"bayDepthFt", 10}, {"steerDeg", -90}}, 32, 18, -35},
        {"at the limits", {{"bayWidthFt", 12}, {"bayDepthFt", 30}, {"steerDeg", 35}}, 12, 30, 35},
        {"inside", {{"bayWidthFt", 25.5}, {"bayDepthFt", 20}, {"steerDeg", -3}}, 25.5, 20, -3},
        {"NaN ends at the upper limit",
         {{"bayWidthFt", NAN}, {"bayDepthFt", NAN}, {"steerDeg", NAN}},
         32,
         30,
         35},
        {"infinities", {{"bayWidthFt", INFINITY}, {"bayDepthFt", -INFINITY}}, 32, 18, 14},
        {"absent keys stay, unknown keys ignored", {{"bayWidthFt", 30}, {"heightFt", 99}}, 30, 22, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store per case means an absent key shows the starting value, 22 feet or 14
        // degrees, not a leftover from the previous row.
        VantorStore store;
        store.applyBlueprint(blueprintWith(c.parameters));
        EXPECT_EQ(store.bayWidthFt(), c.width);
        EXPECT_EQ(store.bayDepthFt(), c.depth);
        EXPECT_EQ(store.pullInSteerDeg(), c.steer);
        EXPECT_EQ(store.statusBanner(), "Loaded Garage Blueprint: Friend's Bay");
    }
}

TEST(VantorStoreBlueprintTest, LayoutMatchesRawValuesExactly) {
    // A near match is no match: different letter case or a trailing space gives twoCarEV, just as
    // an unset preset does.
    const struct {
        const char* presetID;
        GarageBayLayout expected;
    } cases[] = {
        {"Shop & Lift", GarageBayLayout::workshopPro},
        {"shop & lift", GarageBayLayout::twoCarEV},
        {"Overland Rack", GarageBayLayout::overlandGear},
        {"Overland Rack ", GarageBayLayout::twoCarEV},
        {"", GarageBayLayout::twoCarEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.presetID);
        VantorStore store;
        store.applyBlueprint(blueprintWith({}, {}, c.presetID));
        EXPECT_EQ(store.layout(), c.expected);
    }
}

TEST(VantorStoreBlueprintTest, LoadingAnnouncesOnlyWhatChangesAndPlaysNothing) {
    VantorStore store;
    // Made before the subscription and the cue reading, so whatever saving it causes is not
    // counted against the loads below.
    const auto ownBlueprint = store.makeBlueprint();
    const float doorTarget = store.carDoorSpring().targetAngleRad;
    const std::int64_t cuesBefore = cueCount();
    Notifications heard(store);

    store.applyBlueprint(blueprintWith({}));
    EXPECT_EQ(heard.names, std::vector<std::string>{"statusBanner"}) << "empty maps change only the banner";

    heard.names.clear();
    // The values equal the current ones, so setting them again must stay silent; the banner text
    // still changes because the title differs.
    store.applyBlueprint(ownBlueprint);
    EXPECT_EQ(heard.names, std::vector<std::string>{"statusBanner"})
        << "its own blueprint changes nothing else";
    EXPECT_EQ(store.statusBanner(), "Loaded Garage Blueprint: Vantor · 2-Car EV Bay");

    heard.names.clear();
    // Known flags are announced in a fixed order with the banner last. The absent liftgate flag
    // stays true, and the unknown hoodOpen is passed over without an announcement.
    store.applyBlueprint(blueprintWith({}, {{"carDoor", false}, {"evCharger", false}, {"hoodOpen", true}}));
    EXPECT_EQ(heard.names, (std::vector<std::string>{"carDoorOpen", "evChargerPlugged", "statusBanner"}));
    EXPECT_FALSE(store.carDoorOpen());
    EXPECT_FALSE(store.evChargerPlugged());
    EXPECT_TRUE(store.liftgateOpen());
    EXPECT_EQ(store.carDoorSpring().targetAngleRad, doorTarget) << "springs are not retargeted";
    EXPECT_EQ(cueCount(), cuesBefore) << "loading plays no cue";
}

TEST(VantorStoreBlueprintTest, VoiceActionsRunTheirCommands) {
    const struct {
        const char* actionID;
        // A pointer to the getter lets one loop check four different flags.
        bool (VantorStore::*flag)() const;
    } cases[] = {
        {"toggle_liftgate", &VantorStore::liftgateOpen},
        {"toggle_car_door", &VantorStore::carDoorOpen},
        {"toggle_garage_door", &VantorStore::garageDoorOpen},
        {"toggle_ev_charger", &VantorStore::evChargerPlugged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actionID);
        VantorStore store;
        zentrel::VoiceCommandResolution resolution;
        resolution.actionID = c.actionID;
        const std::int64_t cuesBefore = cueCount();
        store.handleVoice(resolution);
        // The four flags start out true, so the first command must clear the flag and the second
        // must set it again.
        EXPECT_FALSE((store.*c.flag)());
        EXPECT_EQ(cueCount(), cuesBefore + 1);
        store.handleVoice(resolution);
        EXPECT_TRUE((store.*c.flag)());
    }

    VantorStore store;
    // The phrase resolves to the toggle, not to a separate open command. The door starts open, so
    // this closes it, as the banner confirms.
    store.handleVoice(
        zentrel::ZentrelVoiceIntentParser::parse("Open driver door", zentrel::VoiceAppDomain::vantor));
    EXPECT_FALSE(store.carDoorOpen());
    EXPECT_EQ(store.statusBanner(), "Driver Door Closed");

    // Subscribed after the spoken command, so its announcements do not count against the ignored
    // ones.
    Notifications heard(store);
    const std::int64_t cuesBefore = cueCount();
    // Action IDs are compared exactly: upper case or a trailing space is enough for a command to
    // be dropped, with no announcement and no cue.
    for (const char* ignored : {"TOGGLE_CAR_DOOR", "unknown", "", "toggle_car_door "}) {
        zentrel::VoiceCommandResolution resolution;
        resolution.actionID = ignored;
        store.handleVoice(resolution);
    }
    EXPECT_TRUE(heard.names.empty());
    EXPECT_EQ(cueCount(), cuesBefore);
}

}  // namespace
}  // namespace vantor
