/*
 * Exchanges real UDP datagrams between matches on loopback and checks who receives them, who is
 * ignored and which requests are refused. Each match gets a kernel-chosen port, and the matches
 * learn of one another through setPlayers before anything is sent. Delivery happens on a network
 * thread, so tests poll the matches' counters with waitFor and then look at what a Recorder
 * stored.
 */
#include "Platform/Net/AsioUdpPeerMatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::AsioUdpPeerMatch;
using platform::PeerMatch;
using platform::PeerPlayer;

// Keeps a copy of the bytes, since the span is only a view of them, together with the sender.
// `thread` holds the thread of the latest delivery. The mutex keeps concurrent deliveries from
// corrupting the vector.
struct Recorder : platform::PeerMatchDelegate {
    std::mutex mutex;
    std::vector<std::pair<std::vector<std::uint8_t>, PeerPlayer>> got;
    std::thread::id thread;
    void matchDidReceive(PeerMatch&, std::span<const std::uint8_t> data, const PeerPlayer& from) override {
        std::lock_guard lock(mutex);
        got.emplace_back(std::vector<std::uint8_t>(data.begin(), data.end()), from);
        thread = std::this_thread::get_id();
    }
};

// Sleeping between checks is enough here, as there is no queue to drain. The condition is tested
// before the deadline, so one that already holds succeeds without a sleep.
bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The entry other matches must list to reach `m`, and also the sender they see for its datagrams.
PeerPlayer at(const AsioUdpPeerMatch& m) {
    return {"127.0.0.1", m.localPort()};
}

TEST(AsioUdpPeerMatchTest, BroadcastReachesEveryPlayerAndStrangersAreDropped) {
    auto hub = AsioUdpPeerMatch::open("127.0.0.1", 0, {});
    auto left = AsioUdpPeerMatch::open("127.0.0.1", 0, {});
    auto right = AsioUdpPeerMatch::open("127.0.0.1", 0, {});
    auto stranger = AsioUdpPeerMatch::open("127.0.0.1", 0, {});
    ASSERT_TRUE(hub && left && right && stranger);
    ASSERT_TRUE(hub->setPlayers({at(*left), at(*right)}));
    ASSERT_TRUE(left->setPlayers({at(*hub)}));
    ASSERT_TRUE(right->setPlayers({at(*hub)}));
    // The stranger lists the hub, but the hub doesn't list it back: that lets it send and makes
    // the hub treat it as unknown.
    ASSERT_TRUE(stranger->setPlayers({at(*hub)}));
    EXPECT_EQ(hub->players(), (std::vector<PeerPlayer>{at(*left), at(*right)}));
    EXPECT_EQ(hub->playerCount(), 2u);

    Recorder hubSeen, leftSeen, rightSeen;
    hub->setDelegate(&hubSeen);
    left->setDelegate(&leftSeen);
    right->setDelegate(&rightSeen);

    const std::vector<std::uint8_t> hello{1, 2, 3};
    EXPECT_TRUE(hub->sendDataToAllPlayers(hello));
    // Counts datagrams, not calls: one broadcast to two players makes 2.
    EXPECT_EQ(hub->datagramsSent(), 2u);
    const std::vector<std::uint8_t> reply{9};
    EXPECT_TRUE(left->sendDataToAllPlayers(reply));
    EXPECT_TRUE(stranger->sendDataToAllPlayers(reply));

    ASSERT_TRUE(waitFor([&] { return left->datagramsDelivered() == 1 && right->datagramsDelivered() == 1; }));
    // Waiting for the stranger's counter too shows that its datagram arrived and was turned away,
    // not that it was still on its way.
    ASSERT_TRUE(
        waitFor([&] { return hub->datagramsDelivered() == 1 && hub->datagramsFromStrangers() == 1; }));
    EXPECT_EQ(leftSeen.got.at(0).first, hello);
    EXPECT_EQ(leftSeen.got.at(0).second, at(*hub));
    EXPECT_EQ(rightSeen.got.at(0).first, hello);
    ASSERT_EQ(hubSeen.got.size(), 1u);  // only the player's reply, not the stranger's
    EXPECT_EQ(hubSeen.got[0].first, reply);
    EXPECT_EQ(hubSeen.got[0].second, at(*left));
    EXPECT_NE(hubSeen.thread, std::this_thread::get_id());  // delivered on the network thread
}

TEST(AsioUdpPeerMatchTest, ClearedDelegateSeesNothingMore) {
    auto a = AsioUdpPeerMatch::open("127.0.0.1", 0, {});
    auto b = AsioUdpPeerMatch::open("127.0.0.1", 0, {});
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->setPlayers({at(*b)}));
    ASSERT_TRUE(b->setPlayers({at(*a)}));
    Recorder seen;
    b->setDelegate(&seen);
    b->setDelegate(nullptr);
    const std::vector<std::uint8_t> msg{7};
    ASSERT_TRUE(a->sendDataToAllPlayers(msg));
    // The counter rises even with no delegate set, so it proves the message arrived before the
    // recorder is checked for being empty.
    ASSERT_TRUE(waitFor([&] { return b->datagramsDelivered() == 1; }));
    EXPECT_TRUE(seen.got.empty());
}

TEST(AsioUdpPeerMatchTest, RefusesWhatItCannotDo) {
    EXPECT_FALSE(AsioUdpPeerMatch::open("not an address", 0, {}));
    // The `.invalid` top-level domain is reserved and never resolves, so this fails on any
    // network.
    EXPECT_FALSE(AsioUdpPeerMatch::open("127.0.0.1", 0, {{"no-such-host.invalid", 9}}));
    auto a = AsioUdpPeerMatch::open("127.0.0.1", 0, {});
    ASSERT_TRUE(a);
    EXPECT_FALSE(AsioUdpPeerMatch::open("127.0.0.1", a->localPort(), {}));  // port taken
    EXPECT_FALSE(a->setPlayers({{"no-such-host.invalid", 9}}));
    // The refused list left the earlier, empty one in place.
    EXPECT_TRUE(a->players().empty());
    // With a usable player set, the refusal below can only be about the size, which is one byte
    // over the limit.
    ASSERT_TRUE(a->setPlayers({{"127.0.0.1", 9}}));
    const std::vector<std::uint8_t> tooBig(AsioUdpPeerMatch::maxMessageBytes + 1, 0);
    EXPECT_FALSE(a->sendDataToAllPlayers(tooBig));
    EXPECT_EQ(a->datagramsSent(), 0u);
}

}  // namespace
