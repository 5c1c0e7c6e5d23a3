/*
 * Drives the bridge through hosting, stopping, broadcasting, receiving, decoding, browsing and
 * teardown, with in-process discovery and loopback sockets. Some state changes as soon as a call
 * returns and is checked right away; the rest arrives through the fixture's queue and is checked
 * after draining it. Where a drain stands between two checks is therefore part of what a test
 * says. The status text is compared throughout, so changing its wording means changing these
 * tests.
 */
#include "ZentrelNextKit/ZentrelBonjourBridge/ZentrelBonjourBridge.h"

#include "BridgeFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using bridge_test::blueprint;
using bridge_test::codeLine;
using bridge_test::Fixture;
using zentrel::ZentrelBonjourBridge;

TEST(ZentrelBonjourBridgeTest, HostGoesFromStartingToHostingAndCollisionsGetTheDaemonsName) {
    Fixture f;
    auto bridge = f.make();
    EXPECT_FALSE(bridge->isHosting());
    EXPECT_FALSE(bridge->isBrowsing());
    EXPECT_TRUE(bridge->discoveredPeers().empty());
    EXPECT_FALSE(bridge->lastSyncedBlueprintTitle());
    EXPECT_EQ(bridge->lastStatus(), "Local Sync Idle");
    EXPECT_EQ(ZentrelBonjourBridge::serviceType, "_zentrel-sync._tcp");

    // Hosting, the Starting status and the port are there as soon as startHost returns; the
    // advertised name and the Hosting status come with the drain below. A drain before the first
    // checks could let the Starting status pass unseen.
    bridge->startHost("Garage Bay", f.collect());
    EXPECT_TRUE(bridge->isHosting());
    EXPECT_EQ(bridge->lastStatus(), "Starting Bonjour Host (Garage Bay)...");
    ASSERT_TRUE(bridge->hostPort());
    f.until([&] { return bridge->advertisedName().has_value(); });
    EXPECT_EQ(bridge->lastStatus(), "Hosting Live Sync (Garage Bay)");
    EXPECT_EQ(bridge->advertisedName(), "Garage Bay");

    // The first bridge is still hosting, so its name is taken and the service gives this one
    // "Garage Bay #2".
    auto second = f.make();
    f.host(*second, "Garage Bay");
    EXPECT_EQ(second->advertisedName(), "Garage Bay #2");
    EXPECT_EQ(f.dnsSd->advertisedNames(), (std::vector<std::string>{"Garage Bay", "Garage Bay #2"}));
}

TEST(ZentrelBonjourBridgeTest, HostFailuresLeaveItNotHostingWithTheReason) {
    struct Case {
        const char* name;
        std::string listenAddress;
        std::optional<std::string> dnsSdDown;
        std::string status;
    };
    // The two failures have different prefixes: a service that cannot be reached ends in "Host
    // stopped:", a listener that cannot open in "Bonjour unavailable:". In the second row nullopt
    // leaves the service available, so the address alone is at fault.
    const std::vector<Case> cases = {
        {"no daemon", "127.0.0.1", "cannot reach the Avahi daemon (Daemon not running)",
         "Host stopped: cannot reach the Avahi daemon (Daemon not running)"},
        {"no listener", "not-an-address", std::nullopt,
         "Bonjour unavailable: cannot listen on \"not-an-address\": not a numeric address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.dnsSd->setUnavailable(c.dnsSdDown);
        ZentrelBonjourBridge bridge({f.dnsSd, c.listenAddress, &f.queue});
        bridge.startHost("Bay", f.collect());
        // The result of the wait is ignored on purpose of the next line, which prints the actual
        // status if the expected one did not come.
        f.until([&] { return bridge.lastStatus() == c.status; }, 5);
        EXPECT_EQ(bridge.lastStatus(), c.status);
        EXPECT_FALSE(bridge.isHosting());
        EXPECT_FALSE(bridge.hostPort());  // a failed host does not listen on
        EXPECT_TRUE(f.dnsSd->advertisedNames().empty());
    }
}

// Each row's reach brings a new bridge into one state, and the same checks then follow a single
// stop().
TEST(ZentrelBonjourBridgeTest, StopReturnsToIdleFromEveryState) {
    struct Case {
        const char* name;
        std::function<void(Fixture&, ZentrelBonjourBridge&, std::vector<std::unique_ptr<loopback::Peer>>&)>
            reach;
    };
    const std::vector<Case> cases = {
        {"idle", [](auto&, auto&, auto&) {}},
        {"starting", [](Fixture& f, ZentrelBonjourBridge& b, auto&) { b.startHost("Bay", f.collect()); }},
        {"hosting with peers",
         [](Fixture& f, ZentrelBonjourBridge& b, auto& peers) {
             f.host(b, "Bay");
             peers.push_back(f.connect(b));
             peers.push_back(f.connect(b));
         }},
        {"browsing", [](Fixture& f, ZentrelBonjourBridge& b, auto&) { b.startBrowsing(f.collect()); }},
        {"hosting and browsing",
         [](Fixture& f, ZentrelBonjourBridge& b, auto&) {
             f.host(b, "Bay");
             b.startBrowsing(f.collect());
             // The bridge is the one host on this service, so what it discovers is itself. That
             // gives the later check that stop() keeps the peer list a list that is not empty.
             f.until([&] { return !b.discoveredPeers().empty(); });
         }},
        {"host failed",
         [](Fixture& f, ZentrelBonjourBridge& b, auto&) {
             f.dnsSd->setUnavailable("gone");
             b.startHost("Bay", f.collect());
             // Hosting is reported before the service has answered, so the failed state is reached
             // only once the queue has delivered the refusal.
             f.until([&] { return !b.isHosting(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto bridge = f.make();
        // Owned by the loop body, not by reach, so the sockets stay open until closedByPeer() has
        // shown that the host's side closed them.
        std::vector<std::unique_ptr<loopback::Peer>> peers;
        c.reach(f, *bridge, peers);
        const auto peersFound = bridge->discoveredPeers();
        bridge->stop();
        EXPECT_EQ(bridge->lastStatus(), "Local Sync Idle");
        EXPECT_FALSE(bridge->isHosting());
        EXPECT_FALSE(bridge->isBrowsing());
        EXPECT_EQ(bridge->activeConnectionCount(), 0u);
        EXPECT_EQ(bridge->discoveredPeers(), peersFound);  // left as they were
        EXPECT_TRUE(f.dnsSd->advertisedNames().empty());
        for (auto& p : peers) EXPECT_TRUE(p->closedByPeer());
        // In the "starting" row stop() comes before any drain, so reports still waiting from
        // startHost would run here.
        f.queue.drain();  // nothing late brings a state back
        EXPECT_EQ(bridge->lastStatus(), "Local Sync Idle");
    }
}

TEST(ZentrelBonjourBridgeTest, BroadcastSendsOneCodeLineToEveryPeerAndSaysSo) {
    Fixture f;
    auto bridge = f.make();

    // No peers: nothing to send, but the status still tells.
    const auto alone = bridge->broadcastBlueprint(blueprint("Bay A"));
    ASSERT_TRUE(alone.isValid);
    EXPECT_EQ(bridge->lastStatus(),
              "Broadcasted " + std::to_string(alone.compressedBytes) + " B to 0 peer(s)");
    EXPECT_EQ(bridge->lastSyncedBlueprintTitle(), "Bay A");

    f.host(*bridge, "Bay");
    auto a = f.connect(*bridge);
    auto b = f.connect(*bridge);

    // An empty title is not shareable: nothing goes out and nothing changes.
    const std::string before = bridge->lastStatus();
    const auto untitled = bridge->broadcastBlueprint(blueprint(""));
    EXPECT_FALSE(untitled.isValid);
    EXPECT_EQ(bridge->lastStatus(), before);
    EXPECT_EQ(bridge->lastSyncedBlueprintTitle(), "Bay A");

    const auto package = bridge->broadcastBlueprint(blueprint("Bay B"));
    // Encoding the same blueprint twice gives equal packages, which is also why codeLine can stand
    // for what a bridge would send.
    EXPECT_EQ(package, zentrel::ZentrelUGCShareCodec::encode(blueprint("Bay B")));
    EXPECT_EQ(bridge->lastStatus(),
              "Broadcasted " + std::to_string(package.compressedBytes) + " B to 2 peer(s)");
    EXPECT_EQ(bridge->lastSyncedBlueprintTitle(), "Bay B");
    const std::string line = package.shareCode + "\n";
    // The refused broadcast came first, so a stray line from it would stand at the front and break
    // this comparison.
    EXPECT_EQ(a->readAtLeast(line.size()), line);
    EXPECT_EQ(b->readAtLeast(line.size()), line);
    // Gives surplus bytes 0.1 s to arrive; the check fails only if something was read and the
    // total is then longer than the one line.
    EXPECT_FALSE(a->readAvailable(0.1) &&
                 a->received().size() > line.size());  // nothing from the empty title
}

TEST(ZentrelBonjourBridgeTest, ReceivingSplitsTheStreamAtLineFeeds) {
    const std::string one = codeLine("One"), two = codeLine("Two");
    const std::string tooLong(9000, 'A');
    struct Case {
        const char* name;
        std::vector<std::string> writes;  // each write waits for the host to take the previous one
        bool closeAfter;
        std::vector<std::string> titles;
    };
    // Rows with a bad line end with a good code, so the titles show that reading resumes after the
    // bad line's line feed. substr(0, one.size() - 1) takes off the line feed that codeLine adds:
    // one row then closes the connection, so that the end of the stream completes the code, and
    // the other puts "\r\n" in its place.
    const std::vector<Case> cases = {
        {"one code", {one}, false, {"One"}},
        {"two codes in one chunk", {one + two}, false, {"One", "Two"}},
        {"a code split over two chunks", {one.substr(0, 40), one.substr(40)}, false, {"One"}},
        {"an over-long line, then a good one", {tooLong + "\n" + two}, false, {"Two"}},
        {"an over-long line over chunks, then a good one",
         {tooLong.substr(0, 8000), tooLong.substr(8000) + "\n", two},
         false,
         {"Two"}},
        {"a line that does not decode, then a good one", {"ZT3D-00000000-AAAA\n" + one}, false, {"One"}},
        {"a line that is not UTF-8, then a good one", {"\xff\xfe\x80\n" + two}, false, {"Two"}},
        {"a last code without its line feed", {one.substr(0, one.size() - 1)}, true, {"One"}},
        {"a code with a carriage return", {one.substr(0, one.size() - 1) + "\r\n"}, false, {"One"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto bridge = f.make();
        f.host(*bridge, "Bay");
        auto peer = f.connect(*bridge);
        for (const std::string& w : c.writes) {
            ASSERT_TRUE(peer->write(w));
            // TCP may join writes that follow closely. The pause lets the bytes arrive and the
            // drain hands them on, so that a code cut at byte 40 really tends to reach the bridge
            // in two parts.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            f.queue.drain();
        }
        if (c.closeAfter) peer->close();
        f.until(
            [&] {
                // With closeAfter the wait also lasts until the host has dropped the peer, since
                // the unfinished last line counts only when the connection ends.
                return f.received.size() >= c.titles.size() &&
                       (!c.closeAfter || bridge->activeConnectionCount() == 0);
            },
            5);
        // A condition that stays false keeps the queue draining for the full 0.1 s, so a surplus
        // blueprint would still land in received.
        f.until([] { return false; }, 0.1);  // and nothing more arrives
        std::vector<std::string> titles;
        for (const auto& b : f.received) titles.push_back(b.title);
        EXPECT_EQ(titles, c.titles);
        // Calling back() here needs each row to expect at least one title.
        EXPECT_EQ(bridge->lastStatus(), "Synced live: " + c.titles.back());
        EXPECT_EQ(bridge->lastSyncedBlueprintTitle(), c.titles.back());
        // EXPECT_EQ does not end the test, so received can still be empty here after a failure,
        // and back() on an empty vector is undefined.
        if (!f.received.empty()) {
            EXPECT_EQ(f.received.back(), blueprint(c.titles.back()));
        }
    }
}

TEST(ZentrelBonjourBridgeTest, DecodeFramedPacketTakesOnlyUtf8Codes) {
    const std::string line = codeLine("Framed");
    // The span points into the string passed in. A temporary lives until the end of the full
    // expression, which is long enough for the calls below but not for keeping the span in a
    // variable.
    const auto bytes = [](const std::string& s) {
        return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    // One line feed at the end is accepted, but two codes in one packet are not, nor is half a
    // code.
    EXPECT_EQ(ZentrelBonjourBridge::decodeFramedPacket(bytes(line)), blueprint("Framed"));
    EXPECT_FALSE(ZentrelBonjourBridge::decodeFramedPacket(bytes("")));
    EXPECT_FALSE(ZentrelBonjourBridge::decodeFramedPacket(bytes(line + line)));
    EXPECT_FALSE(ZentrelBonjourBridge::decodeFramedPacket(bytes(line.substr(0, line.size() / 2))));
    // C0 80 is an overlong form of the zero character, which UTF-8 forbids; ED A0 80 below would
    // be U+D800.
    EXPECT_FALSE(
        ZentrelBonjourBridge::decodeFramedPacket(bytes(line.substr(0, 10) + "\xc0\x80" + line.substr(10))));
    EXPECT_FALSE(ZentrelBonjourBridge::decodeFramedPacket(bytes("\xed\xa0\x80" + line)));  // a surrogate
}

TEST(ZentrelBonjourBridgeTest, BrowsingListsHostsAndKeepsAHostRunning) {
    Fixture f;
    auto browser = f.make();
    browser->startBrowsing(f.collect());
    EXPECT_TRUE(browser->isBrowsing());
    EXPECT_EQ(browser->lastStatus(), "Scanning local Wi-Fi...");
    // The first status is set by the call itself and the second comes through the queue, so
    // waiting for any change is enough.
    f.until([&] { return browser->lastStatus() != "Scanning local Wi-Fi..."; });
    EXPECT_EQ(browser->lastStatus(), "Scanning Wi-Fi for Zentrel Mac/iPad...");
    EXPECT_TRUE(browser->discoveredPeers().empty());

    auto first = f.make(), second = f.make();
    f.host(*first, "North Bay");
    f.host(*second, "South Bay");
    f.until([&] { return browser->discoveredPeers().size() == 2; });
    // The hosts are published in the same order as their names sort, so this does not tell which
    // of the two orders the list follows.
    EXPECT_EQ(browser->discoveredPeers(), (std::vector<zentrel::BonjourPeerSummary>{
                                              {"North Bay", "North Bay"}, {"South Bay", "South Bay"}}));
    EXPECT_EQ(browser->lastStatus(), "Found 2 Zentrel device(s)");
    first->stop();
    f.until([&] { return browser->discoveredPeers().size() == 1; });
    EXPECT_EQ(browser->lastStatus(), "Found 1 Zentrel device(s)");

    // Browsing leaves a host alone; hosting ends browsing.
    second->startBrowsing(f.collect());
    EXPECT_TRUE(second->isHosting());
    EXPECT_TRUE(second->isBrowsing());
    second->startHost("South Bay", f.collect());
    EXPECT_FALSE(second->isBrowsing());

    // The running browser is started again so that it meets the refusal. The same reason that
    // gives a host "Host stopped:" gives a browser "Bonjour unavailable:".
    f.dnsSd->setUnavailable("cannot reach the Avahi daemon (Daemon not running)");
    browser->startBrowsing(f.collect());
    f.until([&] { return !browser->isBrowsing(); });
    EXPECT_EQ(browser->lastStatus(),
              "Bonjour unavailable: cannot reach the Avahi daemon (Daemon not running)");
}

// Handlers hold the bridge weakly: work queued for a bridge that is gone does nothing, and the
// application may stop or drop the bridge from inside its own receive handler.
TEST(ZentrelBonjourBridgeTest, HandlersDoNothingOnceTheBridgeIsGone) {
    Fixture f;
    {
        auto bridge = f.make();
        bridge->startHost("Bay", f.collect());
        // Connects directly, because f.connect would drain the queue and deliver the work that has
        // to be waiting when the bridge goes.
        loopback::Peer peer(*bridge->hostPort());
        ASSERT_TRUE(peer.write(codeLine("Late")));
        // Gives the network side time to accept the peer and read the code while the queue stands
        // still.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bridge.reset();  // with the published state and the accepted peer still queued
        f.until([] { return false; }, 0.2);
        EXPECT_TRUE(peer.closedByPeer());
    }
    EXPECT_TRUE(f.received.empty());

    auto bridge = f.make();
    f.host(*bridge, "Bay");
    int calls = 0;
    // Starts hosting again to replace the collecting handler that f.host installed. The count goes
    // up before the reset, and nothing captured is used after it, as the bridge may own the
    // handler that is running.
    bridge->startHost("Bay", [&](const zentrel::Zentrel3DBlueprint&) {
        ++calls;
        bridge.reset();
    });
    f.until([&] { return bridge->lastStatus() == "Hosting Live Sync (Bay)"; });
    // The port is read after the restart, so it belongs to the listener now open.
    loopback::Peer peer(*bridge->hostPort());
    // Both codes go out in one write, so "Two" may already be at hand when the handler for "One"
    // drops the bridge. It must not be delivered: calls stays at 1.
    ASSERT_TRUE(peer.write(codeLine("One") + codeLine("Two")));
    // From here on the bridge may be null, so the condition compares the pointer and does not call
    // through it.
    f.until([&] { return bridge == nullptr; }, 5);
    f.until([] { return false; }, 0.2);
    EXPECT_EQ(calls, 1);
}

TEST(ZentrelBonjourBridgeTest, PeersThatLeaveAreDropped) {
    Fixture f;
    auto bridge = f.make();
    f.host(*bridge, "Bay");
    auto a = f.connect(*bridge);
    auto b = f.connect(*bridge);
    a->close();
    // The host learns of the close through the queue. Without this wait the broadcast could still
    // count two peers.
    EXPECT_TRUE(f.until([&] { return bridge->activeConnectionCount() == 1; }));
    const auto package = bridge->broadcastBlueprint(blueprint("After"));
    EXPECT_EQ(bridge->lastStatus(),
              "Broadcasted " + std::to_string(package.compressedBytes) + " B to 1 peer(s)");
    // The extra byte is the line feed after the code. The peer that stayed still gets the whole
    // line.
    EXPECT_EQ(b->readAtLeast(package.shareCode.size() + 1), package.shareCode + "\n");
}

}  // namespace
