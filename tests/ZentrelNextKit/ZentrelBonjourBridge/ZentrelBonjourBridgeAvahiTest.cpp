/*
 * Runs the bridge on a real Avahi daemon against independent programs. One test lets avahi-browse
 * resolve a host and Python send it a code, one lets the bridge find a service from avahi-publish,
 * and one compares what netcat receives with the broadcast. Each test needs child::useTestBus() to
 * succeed before it creates a fixture or starts a child.
 */
#include "ZentrelNextKit/ZentrelBonjourBridge/ZentrelBonjourBridge.h"

#include "BridgeFixture.h"
#include "Platform/Net/AvahiDnsSdService.h"
#include "Platform/Net/ChildProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <string>

namespace {

using bridge_test::blueprint;
using bridge_test::codeLine;
using zentrel::ZentrelBonjourBridge;

// The process id keeps names apart when several runs share a network. It is the same for the whole
// run, so tests still need different stems.
std::string unique(const std::string& stem) {
    return stem + " " + std::to_string(::getpid());
}

// A bridge on the real daemon, listening on loopback only.
struct AvahiFixture : bridge_test::Fixture {
    std::unique_ptr<ZentrelBonjourBridge> makeOnAvahi() {
        return std::make_unique<ZentrelBonjourBridge>(ZentrelBonjourBridge::Backends{
            std::make_shared<platform::AvahiDnsSdService>(queue), "127.0.0.1", &queue});
    }
};

// Address and port of `name` as avahi-browse resolves it.
std::optional<std::pair<std::string, int>> resolvedByAvahiBrowse(const std::string& name) {
    std::string escaped;
    // avahi-browse prints a space in a name as \032, and the regex needs that backslash doubled,
    // so "Avahi Host" becomes Avahi\\032Host. Other characters go in as they are, so a name with
    // regex metacharacters would not match itself.
    for (char c : name) escaped += c == ' ' ? std::string("\\\\032") : std::string(1, c);
    // Takes resolved entries ("=") on the loopback interface over IPv4. The [^;]* skips the host
    // name, and the two groups are the address and the port.
    const std::regex line("=;lo;IPv4;" + escaped + ";_zentrel-sync\\._tcp;local;[^;]*;([0-9.]+);([0-9]+);");
    // The flags ask for resolved entries (r) in parsable form (p) and make the program end after
    // the current list (t) instead of watching on.
    const std::string listing = child::output({"avahi-browse", "-rpt", "_zentrel-sync._tcp"});
    std::smatch m;
    if (!std::regex_search(listing, m, line)) return std::nullopt;
    return std::make_pair(m[1].str(), std::stoi(m[2].str()));
}

TEST(ZentrelBonjourBridgeAvahiTest, AvahiBrowseSeesTheHostAndPythonCanSendItACode) {
    ASSERT_TRUE(child::useTestBus());
    AvahiFixture f;
    auto bridge = f.makeOnAvahi();
    const std::string label = unique("Avahi Host");
    f.host(*bridge, label);
    ASSERT_TRUE(bridge->isHosting());

    const auto where = resolvedByAvahiBrowse(label);
    ASSERT_TRUE(where);
    EXPECT_EQ(where->first, "127.0.0.1");
    EXPECT_EQ(where->second, *bridge->hostPort());

    // Someone else's client: Python's socket module, sending one code line where avahi says.
    const std::string script =
        "import socket,sys\n"
        "s=socket.create_connection((sys.argv[1],int(sys.argv[2])))\n"
        "s.sendall(sys.stdin.buffer.read())\n"
        "s.close()\n";
    // mkstemp writes the final name over the X's, so this has to be a writable array. The file
    // holds the line that the script reads from its standard input, and it is removed after the
    // child has ended.
    char path[] = "/tmp/vantor-code-XXXXXX";
    const int fd = ::mkstemp(path);
    const std::string line = codeLine("Sent From Python");
    ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(fd);
    child::Process python({"/usr/bin/python3", "-c", script, where->first, std::to_string(where->second)},
                          path);
    EXPECT_EQ(python.wait(), 0) << python.err();
    ::unlink(path);
    ASSERT_TRUE(f.until([&] { return !f.received.empty(); }));
    EXPECT_EQ(f.received[0], blueprint("Sent From Python"));
    EXPECT_EQ(bridge->lastStatus(), "Synced live: Sent From Python");
}

TEST(ZentrelBonjourBridgeAvahiTest, BrowsingFindsAServicePublishedByAvahiPublish) {
    ASSERT_TRUE(child::useTestBus());
    const std::string name = unique("Published Host");
    // The publisher has to outlive the browsing, because the service is withdrawn when
    // avahi-publish exits. Nothing here connects to port 5161; the entry just has to be listed.
    child::Process publisher({"avahi-publish", "-s", name, "_zentrel-sync._tcp", "5161"});
    ASSERT_TRUE(publisher.waitFor([](const std::string&, const std::string& err) {
        return err.find("Established") != std::string::npos;
    })) << publisher.err();

    AvahiFixture f;
    auto bridge = f.makeOnAvahi();
    bridge->startBrowsing(f.collect());
    const auto listed = [&] {
        const auto& peers = bridge->discoveredPeers();
        return std::find(peers.begin(), peers.end(), zentrel::BonjourPeerSummary{name, name}) != peers.end();
    };
    ASSERT_TRUE(f.until(listed));
    EXPECT_TRUE(bridge->isBrowsing());
    // The count comes from the list itself, so further services on the bus do not upset the check.
    EXPECT_EQ(bridge->lastStatus(),
              "Found " + std::to_string(bridge->discoveredPeers().size()) + " Zentrel device(s)");
}

TEST(ZentrelBonjourBridgeAvahiTest, ABroadcastReachesTwoNetcatPeersByteForByte) {
    ASSERT_TRUE(child::useTestBus());
    AvahiFixture f;
    auto bridge = f.makeOnAvahi();
    f.host(*bridge, unique("Netcat Host"));
    const std::string port = std::to_string(*bridge->hostPort());
    // With -d netcat does not read its standard input, so an empty input cannot end the connection
    // early.
    child::Process a({"nc", "-d", "127.0.0.1", port}), b({"nc", "-d", "127.0.0.1", port});
    ASSERT_TRUE(f.until([&] { return bridge->activeConnectionCount() == 2; }));

    const auto package = bridge->broadcastBlueprint(blueprint("To Netcat"));
    ASSERT_TRUE(package.isValid);
    EXPECT_EQ(bridge->lastStatus(),
              "Broadcasted " + std::to_string(package.compressedBytes) + " B to 2 peer(s)");
    const std::string line = package.shareCode + "\n";
    for (child::Process* nc : {&a, &b}) {
        // TCP may deliver the line in pieces, so this waits for enough bytes first; the exact
        // comparison then catches wrong or surplus ones.
        EXPECT_TRUE(nc->waitFor(
            [&](const std::string& out, const std::string&) { return out.size() >= line.size(); }));
        EXPECT_EQ(nc->out(), line);
    }
}

}  // namespace
