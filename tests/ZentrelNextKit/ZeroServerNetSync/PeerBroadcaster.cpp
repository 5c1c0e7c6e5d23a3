// Helper process of the two-process session test: sends a moving player to one peer for a second.
// Usage: peer_broadcaster PEER_PORT BASE_MS. Prints its own port, waits for "go", then prints
// "sent <packetsSent> <datagramsSent>".

#include "PeerPath.h"
#include "Platform/Net/AsioUdpPeerMatch.h"
#include "ZentrelNextKit/ZeroServerNetSync/ZentrelZeroServerSession.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const auto peerPort = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const auto baseMs = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    auto udp = platform::AsioUdpPeerMatch::open("127.0.0.1", 0, {{"127.0.0.1", peerPort}});
    if (!udp) return 3;
    platform::AsioUdpPeerMatch* raw = udp.get();
    std::cout << raw->localPort() << std::endl;
    std::string line;
    if (!std::getline(std::cin, line) || line != "go") return 4;

    zentrel::ZentrelZeroServerSession session(zentrel::ZeroServerMatchMode::workshopReview2P);
    session.attachMatch(std::shared_ptr<platform::PeerMatch>(std::move(udp)));
    const auto start = peerpath::nowMs();
    for (std::uint32_t now = start; now - start < 1000; now = peerpath::nowMs()) {
        const float t = static_cast<float>(now - baseMs) / 1000.0f;
        session.broadcastState(1, peerpath::positionAt(t), 0, 0, peerpath::velocityAt(t), 0, 5, now);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::cout << "sent " << session.packetsSent() << ' ' << raw->datagramsSent() << std::endl;
    return 0;
}
