// Two sessions in two processes on loopback: the helper broadcasts a walking player for a second
// while this process samples the path from its interpolator as the packets come in.

#include "PeerPath.h"
#include "Platform/Net/AsioUdpPeerMatch.h"
#include "ZentrelNextKit/ZeroServerNetSync/ZentrelZeroServerSession.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

test_support::ChildProcess spawnBroadcaster(std::uint16_t peerPort, std::uint32_t baseMs) {
    return test_support::ChildProcess(
        {PEER_BROADCASTER_PATH, std::to_string(peerPort), std::to_string(baseMs)}, {.pipes = true});
}

std::string readLine(FILE* f) {
    char buf[256];
    if (!std::fgets(buf, sizeof buf, f)) return {};
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

TEST(ZeroServerTwoProcessTest, SamplesASmoothPathFromAnotherProcess) {
    auto udp = platform::AsioUdpPeerMatch::open("127.0.0.1", 0, {});
    ASSERT_TRUE(udp);
    platform::AsioUdpPeerMatch* raw = udp.get();
    const std::uint32_t baseMs = peerpath::nowMs();
    auto child = spawnBroadcaster(raw->localPort(), baseMs);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.in() && child.out());
    const int childPort = std::atoi(readLine(child.out()).c_str());
    ASSERT_GT(childPort, 0);
    ASSERT_TRUE(raw->setPlayers({{"127.0.0.1", static_cast<std::uint16_t>(childPort)}}));

    zentrel::ZentrelZeroServerSession session(zentrel::ZeroServerMatchMode::workshopReview2P);
    session.attachMatch(std::shared_ptr<platform::PeerMatch>(std::move(udp)));
    std::fputs("go\n", child.in());
    std::fflush(child.in());

    // Render 100 ms behind the sender's clock, as a renderer would, while the network thread files.
    // Sampling starts once the history reaches back past the render time: before the oldest packet
    // the interpolator answers with the newest one.
    std::vector<platform::Float3> path;
    const std::uint32_t start = peerpath::nowMs();
    while (peerpath::nowMs() - start < 1400) {
        if (session.packetsReceived() < 8) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (auto s = session.interpolator().samplePeer(1, peerpath::nowMs() - 100))
            path.push_back(s->position);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string result = readLine(child.out());
    ASSERT_EQ(child.wait(), 0);

    long long childSessionSent = -1, childDatagrams = -1;
    ASSERT_EQ(std::sscanf(result.c_str(), "sent %lld %lld", &childSessionSent, &childDatagrams), 2) << result;
    EXPECT_GE(childSessionSent, 30);  // about 50 at 20 ms
    EXPECT_EQ(childDatagrams, childSessionSent);
    EXPECT_EQ(session.packetsReceived(), childSessionSent);
    EXPECT_EQ(static_cast<long long>(raw->datagramsDelivered()), childSessionSent);
    EXPECT_EQ(raw->datagramsFromStrangers(), 0u);
    EXPECT_EQ(session.packetsSent(), 0);

    ASSERT_GE(path.size(), 100u);
    float farthest = path.front().x;
    for (std::size_t i = 0; i < path.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& p = path[i];
        EXPECT_NEAR(p.z, peerpath::zForX(p.x), 0.05f);  // on the walked curve
        EXPECT_GE(p.x, farthest - 1e-4f);               // never walks back
        if (i > 0) {
            EXPECT_LT(std::fabs(p.x - path[i - 1].x), 0.5f);  // no jumps
        }
        farthest = std::max(farthest, p.x);
    }
    EXPECT_GT(farthest - path.front().x, 1.0f);  // about 1.5 units in a second
}

}  // namespace
