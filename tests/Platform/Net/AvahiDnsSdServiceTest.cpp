/*
 * Points the system bus address at a path that doesn't exist and checks that advertising, browsing
 * and resolving all report failure through their handlers. The three are started together without
 * blocking, then one drain of the queue waits for all three answers.
 */
#include "Platform/Net/AvahiDnsSdService.h"

#include "Platform/Net/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

namespace {

// With no bus to reach, every operation fails through its handler, soon, with a reason.
TEST(AvahiDnsSdServiceTest, WithoutABusEveryOperationFailsWithAReason) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vantor-no-bus", 1);
    platform::MainQueue queue;
    platform::AvahiDnsSdService dnsSd(queue);
    // Taken after the service is constructed, so the time limit covers just the three calls that
    // start the operations.
    const auto started = std::chrono::steady_clock::now();
    std::optional<platform::Error> advertiseFailed, browseFailed;
    std::optional<platform::Expected<platform::DnsSdResolvedService>> resolved;
    // Shared by the advertise and browse success handlers; a resolve success would show in
    // `resolved` instead.
    bool anySuccess = false;
    auto ad = dnsSd.advertise("Bay", "_zentrel-sync._tcp", 4000,
                              {.registered = [&](const std::string&) { anySuccess = true; },
                               .failed = [&](const platform::Error& e) { advertiseFailed = e; }});
    auto browsing =
        dnsSd.browse("_zentrel-sync._tcp", {.results = [&](const auto&) { anySuccess = true; },
                                            .failed = [&](const platform::Error& e) { browseFailed = e; }});
    auto resolving =
        dnsSd.resolve({"Bay", "_zentrel-sync._tcp", "local"}, [&](auto r) { resolved = std::move(r); });
    // Starting them did not wait for the daemon.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_TRUE(loopback::drainUntil(
        queue, [&] { return advertiseFailed && browseFailed && resolved; }, 10));
    EXPECT_FALSE(anySuccess);
    for (const std::string& message :
         {advertiseFailed->message, browseFailed->message, resolved->error().message}) {
        // Only the fixed start is compared, up to the opening parenthesis, because the reason
        // inside it may vary.
        EXPECT_TRUE(message.starts_with("cannot reach the Avahi daemon (")) << message;
    }
}

}  // namespace
