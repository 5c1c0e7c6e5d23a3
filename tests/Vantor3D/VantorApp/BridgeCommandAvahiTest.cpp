// Two vantor3d processes share a blueprint over the test's own avahi-daemon and loopback.

#include "Platform/Net/ChildProcess.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Sends a blueprint from one vantor3d process to another and checks that it arrives unchanged,
// then checks how failed sends and bad arguments are reported. The tests switch to the test bus
// before starting any process, and the host has to announce itself before anything browses or
// sends. Blueprints reach the sending process through files made by the helper below: mkstemp()
// replaces the X characters with a unique name and creates the file, which is then reopened to
// write the text. The caller has to unlink it.
std::string temporaryFile(const std::string& text) {
    char path[] = "/tmp/vantor-blueprint-XXXXXX";
    const int fd = ::mkstemp(path);
    ::close(fd);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(BridgeCommandAvahiTest, ABlueprintSentByOneProcessArrivesIntactAtAnotherHost) {
    ASSERT_TRUE(child::useTestBus());
    // The process id makes the service name unique, so a host from another test run isn't found in
    // its place.
    const std::string name = "Two Process Bay " + std::to_string(::getpid());
    child::Process host({VANTOR3D_PATH, "bridge", "host", "--name", name, "--listen", "127.0.0.1"});
    // Browsing or sending before this message could miss the host, as it may not be published yet.
    ASSERT_TRUE(host.waitFor([](const std::string&, const std::string& err) {
        return err.find("Hosting Live Sync (") != std::string::npos;
    })) << host.err();
    EXPECT_NE(host.err().find("published as \"" + name + "\" on port "), std::string::npos) << host.err();

    const std::string browsed = child::output({VANTOR3D_PATH, "bridge", "browse", "--seconds", "2"});
    EXPECT_NE(browsed.find(name + "\n"), std::string::npos) << browsed;

    // The values cover what a transfer could damage: a non-ASCII character and an ampersand in the
    // title, negative and fractional numbers, and flags of both values.
    zentrel::Zentrel3DBlueprint blueprint;
    blueprint.title = "Vantor · Shop & Lift";
    blueprint.presetID = "Shop & Lift";
    blueprint.parameters = {{"bayWidthFt", 26.5}, {"bayDepthFt", 24}, {"steerDeg", -9.25}};
    blueprint.flags = {{"carDoor", false}, {"liftgate", true}};
    blueprint.nodes = {{"lift_post", 0.1f, 0, -3.7f, 45, 1.25f}, {"tool_cart", -2.2f, 0, 1.1f, 180, 1}};
    const std::string json = *zentrel::writeBlueprintJson(blueprint);
    const std::string input = temporaryFile(json);
    child::Process send({VANTOR3D_PATH, "bridge", "send", name}, input);
    EXPECT_EQ(send.wait(), 0) << send.err();

    // The line break marks the end of the received document. This relies on the JSON itself being
    // a single line, which the comparison below confirms.
    ASSERT_TRUE(host.waitFor([](const std::string& out, const std::string&) {
        return out.find('\n') != std::string::npos;
    })) << host.err();
    // The host has to print the very bytes that were sent. Together with the next check, which
    // reads that text back, this shows that the received document describes the same blueprint.
    EXPECT_EQ(host.out(), json + "\n");
    EXPECT_EQ(zentrel::readBlueprintJson(json), blueprint);
    EXPECT_NE(host.err().find("Synced live: Vantor · Shop & Lift"), std::string::npos) << host.err();
    EXPECT_EQ(host.stop(), 0);
    ::unlink(input.c_str());
}

TEST(BridgeCommandAvahiTest, SendingFailsClearlyWithoutAHostOrABlueprint) {
    ASSERT_TRUE(child::useTestBus());
    // A minimal but valid document, so that the case using it to send to an absent host can fail
    // only on the host.
    const std::string good =
        temporaryFile(R"({"schemaVersion":1,"kind":"roomLayout","title":"T","presetID":"p",)"
                      R"("parameters":{},"flags":{},"nodes":[]})");
    const std::string bad = temporaryFile("not json");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string message;
    };
    // Status 1 stands for a command that was well formed but failed, 2 for wrong arguments. No
    // host called "Anyone" is started either, yet the message has to be about the document, so a
    // bad blueprint is reported ahead of a missing host.
    const std::vector<Case> cases = {
        {"no such host",
         {"bridge", "send", "Nobody Here", "--seconds", "1.5"},
         good,
         1,
         "vantor3d bridge: no host named \"Nobody Here\" found"},
        {"not a blueprint",
         {"bridge", "send", "Anyone"},
         bad,
         1,
         "vantor3d bridge: not a blueprint JSON document: "},
        {"no host name", {"bridge", "send"}, good, 2, "vantor3d bridge: missing HOST_NAME"},
        {"bad seconds",
         {"bridge", "browse", "--seconds", "-1"},
         good,
         2,
         "vantor3d bridge: --seconds wants a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{VANTOR3D_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        child::Process p(argv, c.input);
        EXPECT_EQ(p.wait(), c.status);
        // Looks for the message anywhere in standard error, since some of the expected texts are
        // only the beginning of a longer message.
        EXPECT_NE(p.err().find(c.message), std::string::npos) << p.err();
    }
    ::unlink(good.c_str());
    ::unlink(bad.c_str());
}

}  // namespace
