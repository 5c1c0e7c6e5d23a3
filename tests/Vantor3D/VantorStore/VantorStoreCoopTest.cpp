#include "Vantor3D/VantorStore/VantorStore.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The bot's packet is filed into the session, so what the store passed shows in the interpolator:
// its yaw is 2 × 1.5 + 0.65 × time and its stamp 1000 × time.
TEST(VantorStoreCoopTest, SwitchOnBackfillsTheBotAtTheSimulationTime) {
    vantor::VantorStore store;
    auto& session = store.coopSession();
    EXPECT_EQ(session.mode(), zentrel::ZeroServerMatchMode::dominoesMatch4P);
    EXPECT_FALSE(session.activeMatch());

    store.toggleCoop();  // on, at simTime 0: time 1.0
    EXPECT_EQ(session.packetsReceived(), 1);
    EXPECT_EQ(session.interpolator().activePeerSlots(), (std::vector<std::uint8_t>{2}));
    const auto first = session.interpolator().samplePeer(2, 1000);
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(first->yaw, 3.65f);
    EXPECT_FLOAT_EQ(first->position.x, 1.5f + 3.5f * std::cos(3.65f));
    EXPECT_EQ(first->score, 1);
    EXPECT_EQ(store.statusBanner(), "2P Co-Design Live · Zero-Server Peer Synced");

    store.toggleCoop();  // off: nothing
    EXPECT_EQ(session.packetsReceived(), 1);

    while (store.simTime() < 5.0f) store.step(1.0f / 30);
    const float t = store.simTime();
    store.toggleCoop();  // on again, now at the simulation's time
    EXPECT_EQ(session.packetsReceived(), 2);
    const auto second = session.interpolator().samplePeer(2, static_cast<std::uint32_t>(1000.0f * t));
    ASSERT_TRUE(second);
    EXPECT_FLOAT_EQ(second->yaw, 3.0f + 0.65f * t);
    EXPECT_EQ(session.packetsSent(), 0);
}

// The bridge comes with the store and stays idle whatever the user does: no command starts it, and
// nothing it could do shows up on the main queue.
TEST(VantorStoreCoopTest, TheBridgeStaysIdleThroughEveryCommand) {
    vantor::VantorStore store;
    const auto& bridge = store.bonjourBridge();
    const auto idle = [&] {
        EXPECT_FALSE(bridge.isHosting());
        EXPECT_FALSE(bridge.isBrowsing());
        EXPECT_EQ(bridge.lastStatus(), "Local Sync Idle");
        EXPECT_FALSE(bridge.hostPort());
    };
    idle();
    store.toggleCoop();
    store.toggleCarDoor();
    store.toggleLiftgate();
    store.toggleGarageDoor();
    store.toggleEVCharger();
    store.applyBlueprint(store.makeBlueprint());
    for (int i = 0; i < 30; ++i) store.step(1.0f / 30);
    store.toggleCoop();
    idle();
    EXPECT_EQ(&store.bonjourBridge(), &bridge);
}

}  // namespace
