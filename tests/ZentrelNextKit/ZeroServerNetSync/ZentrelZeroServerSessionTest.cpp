/*
 * Drives sessions through both directions of packet flow: state they broadcast, and state that
 * comes in from a simulated bot or a UDP match. Outgoing packets raise packetsSent and are not
 * filed, while bot and received packets raise packetsReceived and go to the interpolator under
 * their player slot. The first tests need no network; the last joins two sessions over loopback
 * and waits on the delivery counter before it reads results.
 */
#include "ZentrelNextKit/ZeroServerNetSync/ZentrelZeroServerSession.h"

#include "Platform/Net/AsioUdpPeerMatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace {

using zentrel::ZentrelZeroServerSession;
using zentrel::ZeroServerMatchMode;
using zentrel::ZeroServerStatePacket;

TEST(ZentrelZeroServerSessionTest, BroadcastCountsTicksWithoutAMatch) {
    ZentrelZeroServerSession session(ZeroServerMatchMode::workshopReview2P);
    // With no match attached, a broadcast still builds a packet and counts it. Ticks come from a
    // counter, 1 then 2, and not from the timestamps 1234 and 1250.
    const auto first = session.broadcastState(1, {1, 2, 3}, 0.5f, 0.25f, {4, 5}, 0x3, 9, 1234);
    const auto second = session.broadcastState(1, {1, 2, 3}, 0.5f, 0.25f, {4, 5}, 0x3, 9, 1250);
    EXPECT_EQ(first.tick, 1u);
    EXPECT_EQ(second.tick, 2u);
    EXPECT_EQ(first.modeRaw, 5);
    EXPECT_EQ(first.magic, 0x5A54);
    EXPECT_EQ(first.position(), (platform::Float3{1, 2, 3}));
    EXPECT_EQ(first.velocityXZ(), (platform::Float2{4, 5}));
    EXPECT_EQ(session.packetsSent(), 2);
    EXPECT_EQ(session.packetsReceived(), 0);
    EXPECT_TRUE(session.interpolator().activePeerSlots().empty());  // own broadcasts are not filed
}

TEST(ZentrelZeroServerSessionTest, BotBackfillCirclesTheAnchorAndIsFiledAsReceived) {
    ZentrelZeroServerSession session(ZeroServerMatchMode::dominoesMatch4P);
    const auto p = session.stepBotBackfill(2, {1.5f, 0, 0}, 1.0f, 1);
    // The bot stands at angle 3.65 on a circle of radius 3.5 around the anchor: x = 1.5 + 3.5 *
    // cos(3.65), about -1.56, and z about -1.70. Its velocity, about (1.07, -1.92), is at right
    // angles to the radius, so it moves along the circle.
    const float a = 2 * 1.5f + 0.65f;
    EXPECT_FLOAT_EQ(p.yawRad, 3.65f);
    EXPECT_EQ(p.tick, 20u);
    EXPECT_EQ(p.timestampMs, 1000u);
    EXPECT_EQ(p.pitchRad, 0.0f);
    EXPECT_EQ(p.actionFlags, 0u);
    EXPECT_EQ(p.scoreValue, 1);
    EXPECT_EQ(p.playerSlot, 2);
    EXPECT_EQ(p.modeRaw, 1);
    EXPECT_FLOAT_EQ(p.posX, 1.5f + 3.5f * std::cos(a));
    EXPECT_EQ(p.posY, 0.0f);
    EXPECT_FLOAT_EQ(p.posZ, 3.5f * std::sin(a));
    EXPECT_FLOAT_EQ(p.velX, -2.2f * std::sin(a));
    EXPECT_FLOAT_EQ(p.velZ, 2.2f * std::cos(a));
    EXPECT_EQ(session.packetsReceived(), 1);
    EXPECT_EQ(session.packetsSent(), 0);
    EXPECT_EQ(session.interpolator().activePeerSlots(), (std::vector<std::uint8_t>{2}));

    struct Case {
        const char* name;
        float timeSec;
        std::uint32_t tick, timestampMs;
    };
    // Ticks have a floor of 1, so 0.01 s gives 0.2 and becomes 1. The last row stops at 2^32 -
    // 256, the largest float below 2^32; the matching tick, 4294967.04 * 20 = 85899340.8, rounds
    // to 85899344 because floats are 8 apart there.
    const Case cases[] = {
        {"a 20-per-second clock starts at 1", 0.01f, 1, 10},
        {"zero", 0.0f, 1, 0},
        {"negative clamps to 0", -5.0f, 1, 0},
        {"NaN counts as 0", std::nanf(""), 1, 0},
        {"past the 32-bit clock", 1e9f, 85899344, 4294967040u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto q = session.stepBotBackfill(0, {}, c.timeSec, 0);
        EXPECT_EQ(q.tick, c.tick);
        EXPECT_EQ(q.timestampMs, c.timestampMs);
        // A NaN time let through would turn the sine and cosine, and with them the position, into
        // NaN.
        EXPECT_TRUE(std::isfinite(q.posX) && std::isfinite(q.yawRad));
    }
}

// Two matches in one process on loopback: what one session broadcasts the other files.
TEST(ZentrelZeroServerSessionTest, ReceivesFromAnAttachedUdpMatchAndIgnoresGarbage) {
    // Port 0 lets the system choose a free port, so the players are set once both matches are open
    // and their ports known.
    auto a = platform::AsioUdpPeerMatch::open("127.0.0.1", 0, {});
    auto b = platform::AsioUdpPeerMatch::open("127.0.0.1", 0, {});
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->setPlayers({{"127.0.0.1", b->localPort()}}));
    ASSERT_TRUE(b->setPlayers({{"127.0.0.1", a->localPort()}}));
    // Taken before a is moved into the sender, because the garbage is sent through the match
    // directly.
    platform::AsioUdpPeerMatch* rawA = a.get();
    std::shared_ptr<platform::PeerMatch> matchB = std::move(b);
    auto* rawB = static_cast<platform::AsioUdpPeerMatch*>(matchB.get());

    ZentrelZeroServerSession receiver(ZeroServerMatchMode::golfMatchPlay1v1);
    receiver.attachMatch(matchB);
    EXPECT_EQ(receiver.activeMatch(), matchB);

    // Wrong in length, 4 bytes instead of 48, and in the magic, whose bytes travel as 0x54 then
    // 0x5A. It is sent after the receiver is attached, so the receiver gets to judge it.
    const std::uint8_t garbage[] = {0x5A, 0x54, 1, 2};
    ASSERT_TRUE(rawA->sendDataToAllPlayers(garbage));
    ZentrelZeroServerSession sender(ZeroServerMatchMode::golfMatchPlay1v1);
    sender.attachMatch(std::shared_ptr<platform::PeerMatch>(std::move(a)));
    const auto sent = sender.broadcastState(3, {1, 0, 2}, 0, 0, {}, 0, 7, 500);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Datagrams arrive on another thread, so wait for both, garbage included, for at most 5
    // seconds.
    while (rawB->datagramsDelivered() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(rawB->datagramsDelivered(), 2u);
    EXPECT_EQ(receiver.packetsReceived(), 1);  // the 4 garbage bytes changed nothing
    EXPECT_EQ(receiver.interpolator().activePeerSlots(), (std::vector<std::uint8_t>{3}));
    // 500 is the timestamp of the one packet filed, so the sample carries its score of 7.
    EXPECT_EQ(receiver.interpolator().samplePeer(3, 500)->score, sent.scoreValue);
    EXPECT_EQ(sender.packetsSent(), 1);
}

}  // namespace
