// vantor3d catalog [--endpoint URL]   refreshes the live-ops catalog once -> its content as JSON
// Without --endpoint the catalog's default address on the web endpoint is fetched. When the
// refresh changes nothing (it failed, or the server holds the built-in season) the built-in
// content is printed, with a one-line note on standard error.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Platform/Core/MainQueue.h"
#include "Platform/Json/JsonValue.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelLiveOpsCatalog.h"

namespace vantor {

namespace {

int runCatalog(const cli::Invocation& call) {
    const std::string endpoint =
        std::string(call.value("--endpoint").value_or(zentrel::ZentrelLiveOpsCatalog::defaultEndpoint()));

    auto& catalog = zentrel::ZentrelLiveOpsCatalog::shared();
    bool changed = false, finished = false;
    const auto token = catalog.subscribe([&](std::string_view) { changed = true; });
    catalog.refreshFromCloudflare(endpoint, [&] { finished = true; });
    auto& queue = platform::MainQueue::main();
    while (!finished) {  // the refresh always ends: its request has a time-out
        queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    catalog.unsubscribe(token);
    if (!changed)
        std::fprintf(stderr, "vantor3d catalog: nothing new from %s; showing the built-in season\n",
                     endpoint.c_str());

    auto drops = platform::JsonValue::array();
    for (const auto& d : catalog.drops()) {
        drops.push(d.toJsonValue());
    }
    const auto json = platform::writeJson(platform::JsonValue::object()
                                              .set("refreshed", changed)
                                              .set("seasonTitle", catalog.seasonTitle())
                                              .set("drops", std::move(drops)));
    // Every string came through the strict reader, so writing cannot fail.
    if (!standard_output::line(json.value_or("{}"))) return call.failure(standard_output::lastError());
    return 0;
}

constexpr cli::Option kCatalogOptions[] = {
    {"--endpoint", "URL", "the https address of the catalog document (default: on the web endpoint)"},
};

std::string catalogDetails() {
    return "default endpoint: " + zentrel::ZentrelLiveOpsCatalog::defaultEndpoint() +
           "\nZENTREL_WEB_ENDPOINT sets its host; ZENTREL_HTTPS_CA_FILE trusts a CA file in place of the "
           "system's.\n";
}

}  // namespace

constinit const cli::Command kCatalogCommand{
    .name = "catalog",
    .summary = "refresh the live-ops catalog once and print its season and drops as JSON",
    .options = kCatalogOptions,
    .example = "vantor3d catalog --endpoint https://web.zentrel.studio/api/liveops-catalog.json",
    .details = catalogDetails,
    .run = runCatalog,
};

}  // namespace vantor
