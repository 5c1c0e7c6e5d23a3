/*
 * Checks the sounds that store commands trigger by looking at what lands in the queue of one foley
 * player shared by the whole process. Each case builds a fresh store, but the player, its variant
 * cursors and its mute switch carry over, so expectations are relative to a queue size or cursor
 * read just before the command. A subscriber samples the queue length whenever a property is
 * announced, which turns the order of flag, sound and banner into numbers that can be compared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Audio/NullAudioOutput.h"
#include "Vantor3D/VantorStore/VantorStore.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/ZentrelSoundFab3Foley.h"

namespace vantor {
namespace {

using zentrel::SoundFab3FoleyCue;
using zentrel::ZentrelSoundFab3Foley;

// Every store test in this executable plays into a null output: nothing consumes the shared
// player's queue, so the queue records each play.
class NullAudioEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        platform::AudioEngine::setDefaultOutputFactory(
            [] { return std::make_unique<platform::NullAudioOutput>(); });
    }
};
// Initialising this variable registers the environment before the tests run. GoogleTest takes
// ownership of the pointer, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const nullAudio =
    ::testing::AddGlobalTestEnvironment(new NullAudioEnvironment);

// Without a player the list is empty, so the size comparisons in the tests still work.
std::vector<const platform::PcmBuffer*> queued() {
    auto* player = ZentrelSoundFab3Foley::shared().player();
    return player ? player->queuedBuffers() : std::vector<const platform::PcmBuffer*>{};
}

// A cue that has no entry yet counts as 0, so its first play is expected to use variant 0.
std::int64_t cursor(SoundFab3FoleyCue cue) {
    const auto& cursors = ZentrelSoundFab3Foley::shared().roundRobinCursor();
    const auto it = cursors.find(cue);
    return it == cursors.end() ? 0 : it->second;
}

struct Command {
    const char* name;
    std::function<void(VantorStore&)> run;
    std::string_view flag;
    std::optional<SoundFab3FoleyCue> cue;  // none: the command is silent
};

const Command kCommands[] = {
    {"driver door", &VantorStore::toggleCarDoor, "carDoorOpen", SoundFab3FoleyCue::softCloseLatch},
    {"liftgate", &VantorStore::toggleLiftgate, "liftgateOpen", SoundFab3FoleyCue::hydraulicDoor},
    {"garage door", &VantorStore::toggleGarageDoor, "garageDoorOpen", SoundFab3FoleyCue::hydraulicDoor},
    {"charger", &VantorStore::toggleEVCharger, "evChargerPlugged", SoundFab3FoleyCue::uiGlassConfirm},
    {"co-op", &VantorStore::toggleCoop, "coopActive", std::nullopt},
};

// Each command, opening and closing, schedules its cue's next variant after the flag changed and
// before the banner is set; the co-op toggle schedules nothing.
TEST(VantorStoreSoundTest, CommandsPlayTheirCueBetweenFlagAndBanner) {
    auto& foley = ZentrelSoundFab3Foley::shared();
    for (const Command& command : kCommands) {
        for (int press = 0; press < 2; ++press) {
            SCOPED_TRACE(std::string(command.name) + (press == 0 ? " first press" : " second press"));
            VantorStore store;
            // Each notification overwrites these sizes, so on the second press they end up
            // describing the measured command and not the preparatory one.
            std::size_t atFlag = 0, atBanner = 0;
            store.subscribe([&](std::string_view property) {
                if (property == command.flag) atFlag = queued().size();
                if (property == "statusBanner") atBanner = queued().size();
            });
            if (press == 1) command.run(store);  // the second press starts from the other state
            const std::size_t start = queued().size();
            const std::int64_t cursorBefore = command.cue ? cursor(*command.cue) : 0;
            command.run(store);

            const auto after = queued();
            if (!command.cue) {
                EXPECT_EQ(after.size(), start);
                continue;
            }
            ASSERT_EQ(after.size(), start + 1);
            EXPECT_EQ(atFlag, start) << "the flag changes before the play";
            EXPECT_EQ(atBanner, start + 1) << "the banner is set after the play";
            const auto& pool = foley.pools().at(*command.cue);
            // The stored cursor is reduced modulo 4 before use: a stored 4 picks variant 0 and
            // leaves 1, a stored 1 picks variant 1 and leaves 2.
            EXPECT_EQ(after.back(), pool[static_cast<std::size_t>(cursorBefore % 4)].get());
            EXPECT_EQ(cursor(*command.cue), cursorBefore % 4 + 1)
                << "successive plays use successive variants";
        }
    }
}

TEST(VantorStoreSoundTest, MutedCommandsStillChangeStateAndBanner) {
    auto& foley = ZentrelSoundFab3Foley::shared();
    foley.setMuted(true);
    const std::size_t before = queued().size();
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.name);
        VantorStore store;
        const std::string banner = store.statusBanner();
        bool flagChanged = false;
        // The |= latches the result, so the banner notification that follows cannot reset it to
        // false.
        store.subscribe([&](std::string_view property) { flagChanged |= property == command.flag; });
        command.run(store);
        EXPECT_TRUE(flagChanged);
        EXPECT_NE(store.statusBanner(), banner);
    }
    EXPECT_EQ(queued().size(), before);
    // The mute switch belongs to the shared instance; left on, it would silence the plays that
    // other tests in this process count.
    foley.setMuted(false);
}

}  // namespace
}  // namespace vantor
