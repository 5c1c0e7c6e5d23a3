/*
 * Builds bridges that share one in-memory DNS-SD service and one queue, so that several of them
 * can find each other inside a single test. Results reach a test by draining that queue, and
 * received blueprints gather in one list whichever bridge they came through.
 */
#pragma once
// A bridge on an in-process DNS-SD and real loopback TCP, with its own main queue.

#include <gtest/gtest.h>

#include "Platform/Net/InMemoryDnsSdService.h"
#include "Platform/Net/LoopbackPeer.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"
#include "ZentrelNextKit/ZentrelBonjourBridge/ZentrelBonjourBridge.h"

#include <memory>
#include <string>
#include <vector>

namespace bridge_test {

// Only the title varies, so a test can rebuild the expected blueprint from its title and compare
// whole values.
inline zentrel::Zentrel3DBlueprint blueprint(const std::string& title) {
    zentrel::Zentrel3DBlueprint b;
    b.title = title;
    b.presetID = "2-Car EV Bay";
    b.parameters = {{"bayWidthFt", 22}, {"steerDeg", 14}};
    b.flags = {{"carDoor", true}};
    b.nodes = {{"rack", 1.25f, 0, -2.5f, 90, 1}};
    return b;
}

inline std::string codeLine(const std::string& title) {
    return zentrel::ZentrelUGCShareCodec::encode(blueprint(title)).shareCode + "\n";
}

struct Fixture {
    // Declared before dnsSd, whose initializer uses it.
    platform::MainQueue queue;
    std::shared_ptr<platform::InMemoryDnsSdService> dnsSd =
        std::make_shared<platform::InMemoryDnsSdService>(queue);
    std::vector<zentrel::Zentrel3DBlueprint> received;

    std::unique_ptr<zentrel::ZentrelBonjourBridge> make() {
        return std::make_unique<zentrel::ZentrelBonjourBridge>(
            zentrel::ZentrelBonjourBridge::Backends{dnsSd, "127.0.0.1", &queue});
    }
    zentrel::ZentrelBonjourBridge::ReceiveHandler collect() {
        // The handler keeps a pointer to this fixture, so the fixture has to stay in place for as
        // long as the handler can run.
        return [this](const zentrel::Zentrel3DBlueprint& b) { received.push_back(b); };
    }
    template <class Done>
    bool until(Done done, double seconds = 10) {
        return loopback::drainUntil(queue, done, seconds);
    }
    // Hosts and waits until the host is published.
    void host(zentrel::ZentrelBonjourBridge& bridge, const std::string& label) {
        bridge.startHost(label, collect());
        // Waits for the label asked for, not the advertised name: a second "Garage Bay" is
        // published as "Garage Bay #2", yet its status still says "Garage Bay".
        EXPECT_TRUE(until([&] { return bridge.lastStatus() == "Hosting Live Sync (" + label + ")"; }))
            << bridge.lastStatus();
    }
    // A peer connected to the host and counted by it.
    std::unique_ptr<loopback::Peer> connect(zentrel::ZentrelBonjourBridge& bridge) {
        const std::size_t before = bridge.activeConnectionCount();
        auto peer = std::make_unique<loopback::Peer>(*bridge.hostPort());
        EXPECT_TRUE(peer->connected());
        EXPECT_TRUE(until([&] { return bridge.activeConnectionCount() == before + 1; }));
        return peer;
    }
};

}  // namespace bridge_test
