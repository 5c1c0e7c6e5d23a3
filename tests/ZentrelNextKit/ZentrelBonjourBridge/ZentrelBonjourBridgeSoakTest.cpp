// A bounded soak on loopback: 200 peers, 100 broadcasts, peers leaving and joining at random. Every
// peer gets exactly the broadcasts made while it was connected, and the host's memory and thread
// count stay flat (heap bytes in use, not the resident size, which the allocator blurs).

#include "ZentrelNextKit/ZentrelBonjourBridge/ZentrelBonjourBridge.h"

#include "BridgeFixture.h"
#include "Platform/Net/AsioTcpListener.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <fstream>
#include <random>
#include <string>

namespace {

using bridge_test::blueprint;

// Bytes the heap has handed out and not had back: unlike the resident size, not blurred by memory
// the allocator keeps for reuse.
std::size_t heapInUse() {
    return ::mallinfo2().uordblks;
}

int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Threads:") {
            int n = 0;
            status >> n;
            return n;
        }
    }
    return -1;
}

struct SoakPeer {
    std::unique_ptr<loopback::Peer> socket;
    std::string expected;  // the lines broadcast while it was connected
};

TEST(ZentrelBonjourBridgeSoakTest, TwoHundredPeersHundredBroadcastsRandomDrops) {
    constexpr int kPeers = 200, kBroadcasts = 100;
    bridge_test::Fixture f;
    auto bridge = f.make();
    f.host(*bridge, "Soak Bay");
    const std::size_t openBefore = platform::AsioTcpListener::openConnectionCount();

    std::mt19937 random(17);
    std::vector<SoakPeer> peers;
    const auto join = [&] { peers.push_back({f.connect(*bridge), {}}); };
    const auto round = [&](int broadcasts, double dropChance) {
        while (peers.size() < kPeers) join();
        for (int i = 0; i < broadcasts; ++i) {
            const auto package = bridge->broadcastBlueprint(blueprint("Soak " + std::to_string(i)));
            EXPECT_EQ(bridge->lastStatus(), "Broadcasted " + std::to_string(package.compressedBytes) +
                                                " B to " + std::to_string(peers.size()) + " peer(s)");
            for (auto& p : peers) p.expected += package.shareCode + "\n";
            // Some peers leave (a clean close or in the middle of reading) and others take their places.
            for (std::size_t k = 0; k < peers.size(); ++k) {
                if (std::uniform_real_distribution<>(0, 1)(random) >= dropChance) continue;
                peers[k].socket->close();
                peers.erase(peers.begin() + std::ptrdiff_t(k));
                ASSERT_TRUE(f.until([&] { return bridge->activeConnectionCount() == peers.size(); }));
                join();
            }
            for (auto& p : peers) p.socket->readAvailable(0);
            f.queue.drain();
        }
        for (auto& p : peers) {
            EXPECT_EQ(p.socket->readAtLeast(p.expected.size()), p.expected);
            if (p.socket->received() != p.expected) break;  // one report is enough
        }
        for (auto& p : peers) p.socket->close();
        peers.clear();
        EXPECT_TRUE(f.until([&] { return bridge->activeConnectionCount() == 0; }));
        EXPECT_TRUE(f.until([&] { return platform::AsioTcpListener::openConnectionCount() == openBefore; }));
    };

    // The first round warms allocator pools, socket buffers and the network thread; the same round
    // again must need no more heap and no more threads.
    round(kBroadcasts, 0.01);
    const std::size_t heapBefore = heapInUse();
    const int threadsBefore = threadCount();
    round(kBroadcasts, 0.01);
    EXPECT_EQ(threadCount(), threadsBefore);
    const auto grownKiB = (static_cast<long>(heapInUse()) - static_cast<long>(heapBefore)) / 1024;
    RecordProperty("heapGrowthKiB", std::to_string(grownKiB));
#if !defined(__SANITIZE_ADDRESS__)
    // Room for allocator noise, far below the 5 MB that 200 peers' 100 broadcasts amount to.
    // (AddressSanitizer keeps its own heap, so there the figure says nothing.)
    EXPECT_LT(grownKiB, 256) << heapBefore << " bytes before";
#endif
}

}  // namespace
