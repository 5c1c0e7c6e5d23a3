// vantor3d catalog [--endpoint URL]   refreshes the live-ops catalog once -> its content as JSON
// Without --endpoint the catalog's default address on the web endpoint is fetched. When the
// refresh changes nothing (it failed, or the server holds the built-in season) the built-in
// content is printed, with a one-line note on standard error.

#include "Vantor3D/VantorApp/Commands/Commands.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Platform/Core/MainQueue.h"
#include "Platform/Json/JsonValue.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelLiveOpsCatalog.h"

namespace vantor {

int runCatalogCommand(CommandArgs args) {
    std::string endpoint = zentrel::ZentrelLiveOpsCatalog::defaultEndpoint();
    if (args.size() == 2 && args[0] == "--endpoint") {
        endpoint = std::string(args[1]);
    } else if (!args.empty()) {
        std::fputs("usage: vantor3d catalog [--endpoint URL]\n", stderr);
        return 2;
    }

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
    if (!changed) {
        std::fprintf(stderr, "vantor3d catalog: nothing new from %s; showing the built-in season.\n",
                     endpoint.c_str());
    }

    auto drops = platform::JsonValue::array();
    for (const auto& d : catalog.drops()) {
        drops.push(platform::JsonValue::object()
                       .set("id", d.id)
                       .set("title", d.title)
                       .set("subtitle", d.subtitle)
                       .set("badge", d.badge)
                       .set("presetKey", d.presetKey)
                       .set("priceLabel", d.priceLabel));
    }
    const auto json = platform::writeJson(platform::JsonValue::object()
                                              .set("refreshed", changed)
                                              .set("seasonTitle", catalog.seasonTitle())
                                              .set("drops", std::move(drops)));
    std::printf("%s\n", json.value_or("{}").c_str());  // every string came through the strict reader
    return 0;
}

}  // namespace vantor
