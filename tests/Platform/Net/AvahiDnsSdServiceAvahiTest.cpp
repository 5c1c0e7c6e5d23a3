/*
 * Checks the service against a running Avahi daemon, using the avahi command-line tools as the
 * independent other side. One test advertises and looks with avahi-browse; the others publish with
 * avahi-publish and then browse, resolve or collide with that name. The test bus must be selected
 * first, because the service and the child tools both find the daemon through the environment.
 * Results come back through handlers while the test drains its queue.
 */
#include "Platform/Net/AvahiDnsSdService.h"

#include "Platform/Net/ChildProcess.h"
#include "Platform/Net/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using loopback::drainUntil;

const std::string kType = "_zentrel-sync._tcp";

// A name of this run only, so parallel runs and leftovers never collide by accident.
std::string unique(const std::string& stem) {
    // The process id tells runs apart, and the spaces also exercise names that need escaping.
    return stem + " " + std::to_string(::getpid());
}

// avahi-browse -p escapes a space as "\032".
std::string browseEscaped(std::string name) {
    std::string out;
    // "Taken Bay" becomes "Taken\032Bay". Other characters pass through unchanged, so test names
    // must not contain any that avahi-browse would also escape.
    for (char c : name) out += c == ' ' ? std::string("\\032") : std::string(1, c);
    return out;
}

bool contains(const std::vector<platform::DnsSdServiceInstance>& services, const std::string& name) {
    return std::any_of(services.begin(), services.end(), [&](const auto& s) { return s.name == name; });
}

TEST(AvahiDnsSdServiceAvahiTest, AvahiBrowseSeesWhatWeAdvertise) {
    ASSERT_TRUE(child::useTestBus());
    platform::MainQueue queue;
    platform::AvahiDnsSdService dnsSd(queue);
    const std::string name = unique("Vantor Advertised");
    std::optional<std::string> registered;
    std::optional<platform::Error> failed;
    auto ad = dnsSd.advertise(name, kType, 42424,
                              {.registered = [&](const std::string& n) { registered = n; },
                               .failed = [&](const platform::Error& e) { failed = e; }});
    // Waiting for either outcome lets a failure end the wait at once and show its message below.
    ASSERT_TRUE(drainUntil(queue, [&] { return registered || failed; }));
    ASSERT_FALSE(failed) << failed->message;
    EXPECT_EQ(registered, name);

    // With -r the tool resolves entries, which the address and port check needs; -p gives the
    // semicolon-separated form, and -t makes it exit by itself so that output() returns before its
    // time limit.
    const std::string listing = child::output({"avahi-browse", "-rpt", kType});
    // A leading "=" marks a resolved entry, followed by interface, protocol, name, type and
    // domain.
    EXPECT_NE(listing.find("=;lo;IPv4;" + browseEscaped(name) + ";" + kType + ";local;"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find(";127.0.0.1;42424;"), std::string::npos) << listing;

    // Withdrawn with its handle.
    ad.reset();
    const auto gone = [&] {
        return child::output({"avahi-browse", "-pt", kType}).find(browseEscaped(name)) == std::string::npos;
    };
    bool withdrawn = false;
    // Withdrawal takes a moment to show. Each try runs avahi-browse to its end, which paces the
    // loop without a sleep.
    for (int i = 0; i < 50 && !withdrawn; ++i) withdrawn = gone();
    EXPECT_TRUE(withdrawn);
}

TEST(AvahiDnsSdServiceAvahiTest, FindsAndResolvesAServicePublishedByAvahiPublish) {
    ASSERT_TRUE(child::useTestBus());
    const std::string name = unique("Published Bay");
    child::Process publisher({"avahi-publish", "-s", name, kType, "5151"});
    // avahi-publish reports on standard error. Waiting for this word means the service is already
    // published when browsing starts.
    ASSERT_TRUE(publisher.waitFor([](const std::string&, const std::string& err) {
        return err.find("Established") != std::string::npos;
    })) << publisher.err();

    platform::MainQueue queue;
    platform::AvahiDnsSdService dnsSd(queue);
    std::vector<platform::DnsSdServiceInstance> latest;
    std::optional<platform::Error> failed;
    // A result carries the whole current set, so it replaces `latest` instead of adding to it.
    // That is how a departed service disappears from it.
    auto browsing = dnsSd.browse(kType, {.results = [&](const auto& services) { latest = services; },
                                         .failed = [&](const platform::Error& e) { failed = e; }});
    ASSERT_TRUE(drainUntil(queue, [&] { return contains(latest, name) || failed; }));
    ASSERT_FALSE(failed) << failed->message;
    // The wait ended without a failure, so the name is in the set and the iterator is valid. The
    // entry is copied because later results replace the vector.
    const auto found =
        *std::find_if(latest.begin(), latest.end(), [&](const auto& s) { return s.name == name; });
    EXPECT_EQ(found, (platform::DnsSdServiceInstance{name, kType, "local"}));
    // The service must be listed once, without duplicates.
    EXPECT_EQ(std::count_if(latest.begin(), latest.end(), [&](const auto& s) { return s.name == name; }), 1);

    // The outer optional tells whether an answer came, the inner Expected whether it was a
    // success.
    std::optional<platform::Expected<platform::DnsSdResolvedService>> resolved;
    auto resolving = dnsSd.resolve(found, [&](auto r) { resolved = std::move(r); });
    ASSERT_TRUE(drainUntil(queue, [&] { return resolved.has_value(); }));
    ASSERT_TRUE(*resolved) << resolved->error().message;
    EXPECT_EQ((*resolved)->name, name);
    EXPECT_EQ((*resolved)->address, "127.0.0.1");
    EXPECT_EQ((*resolved)->port, 5151);
    EXPECT_TRUE((*resolved)->hostName.ends_with(".local")) << (*resolved)->hostName;

    // The set follows the network: the service leaves when its publisher does.
    publisher.stop();
    // `browsing` is still held, so the handler keeps updating `latest` while the queue drains.
    EXPECT_TRUE(drainUntil(queue, [&] { return !contains(latest, name); }));
}

TEST(AvahiDnsSdServiceAvahiTest, ACollisionTakesTheDaemonsAlternativeName) {
    ASSERT_TRUE(child::useTestBus());
    const std::string name = unique("Taken Bay");
    // Holds the same name and type under another port, so the advertisement below collides on the
    // name alone.
    child::Process publisher({"avahi-publish", "-s", name, kType, "5152"});
    ASSERT_TRUE(publisher.waitFor([](const std::string&, const std::string& err) {
        return err.find("Established") != std::string::npos;
    })) << publisher.err();

    platform::MainQueue queue;
    platform::AvahiDnsSdService dnsSd(queue);
    std::optional<std::string> registered;
    std::optional<platform::Error> failed;
    auto ad = dnsSd.advertise(name, kType, 5153,
                              {.registered = [&](const std::string& n) { registered = n; },
                               .failed = [&](const platform::Error& e) { failed = e; }});
    ASSERT_TRUE(drainUntil(queue, [&] { return registered || failed; }));
    ASSERT_FALSE(failed) << failed->message;
    // The handler reports the name actually in use, not the one asked for: "Taken Bay 123" would
    // come back as "Taken Bay 123 #2".
    EXPECT_EQ(registered, name + " #2");
}

}  // namespace
