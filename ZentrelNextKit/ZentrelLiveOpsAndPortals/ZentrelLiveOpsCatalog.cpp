/*
 * Holds the season title and drops, starting from the built-in ones and replacing them when a
 * fetched catalog document proves usable. A refresh parks its HTTP task in a list, and the
 * completion applies the response, drops the task and then tells the caller, in that order.
 * Observers hear of a change through the notifying assignments in apply().
 */
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelLiveOpsCatalog.h"

#include <cstdlib>
#include <utility>

#include "Platform/Net/Http/CurlHttpClient.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelWebEndpoint.h"

namespace zentrel {

ZentrelLiveOpsCatalog& ZentrelLiveOpsCatalog::shared() {
    // Never destroyed, nor its client: a transfer or a refresh's delivery may still be running or
    // queued when the process exits.
    static ZentrelLiveOpsCatalog* const catalog = [] {
        platform::CurlHttpClient::Options options;
        // The kit's setting: a CA file trusted in place of the system's, read once, at creation.
        if (const char* ca = std::getenv("ZENTREL_HTTPS_CA_FILE"); ca != nullptr && *ca != '\0')
            options.caFile = ca;
        // The client is given the main queue for its deliveries, so the completion and the members
        // it changes need no lock.
        auto* client = new platform::CurlHttpClient(platform::MainQueue::main(), std::move(options));
        return new ZentrelLiveOpsCatalog(*client);
    }();
    return *catalog;
}

std::string ZentrelLiveOpsCatalog::defaultEndpoint() {
    // The scheme is fixed here: an http setting on port 8080 still gives an https catalog address
    // on port 8080.
    return "https://" + zentrelWebEndpointHost() + "/api/liveops-catalog.json";
}

const std::string& ZentrelLiveOpsCatalog::builtInSeasonTitle() {
    static const std::string title = "Winter Studio Collection";
    return title;
}

const std::vector<LiveOpsFeaturedDrop>& ZentrelLiveOpsCatalog::builtInDrops() {
    static const std::vector<LiveOpsFeaturedDrop> drops{
        {"drop_nordic_oak", "Nordic Fluted Oak & Warm Brass",
         "Studio finish pack for WallPlanner, KitchenPlanner & VanBuild", "SEASON DROP", "nordic_oak",
         "Included in Studio Pass"},
        {"drop_dolby_midnight", "Midnight Atmos Acoustics", "Acoustic walnut slat & laser calibration suite",
         "NEW", "midnight_atmos", "Included in Studio Pass"},
        {"drop_festival_cyan", "Electric Horizon Lighting Cue",
         "Synchronized concert beam & volumetric haze rig", "TRENDING", "electric_horizon",
         "Free Seasonal Drop"},
    };
    return drops;
}

ZentrelLiveOpsCatalog::ZentrelLiveOpsCatalog(platform::HttpClient& http)
    : http_(http), seasonTitle_(builtInSeasonTitle()), drops_(builtInDrops()) {}

void ZentrelLiveOpsCatalog::refreshFromCloudflare(const std::string& endpoint,
                                                  std::function<void()> finished) {
    // The task lives in the list until its completion erases it; the catalog outlives them all.
    inFlight_.emplace_back();
    // The empty slot is made first so that the completion can capture its position. List iterators
    // survive other refreshes being added or erased, so overlapping ones each remove their own
    // entry. The completion must not run before get() has returned, because the returned task is
    // still to be stored in this slot.
    const auto slot = std::prev(inFlight_.end());
    *slot =
        http_.get({.url = endpoint, .timeoutSec = kRefreshTimeoutSec, .maxBodyBytes = kMaxDocumentBytes},
                  [this, slot, finished = std::move(finished)](platform::Expected<platform::HttpResponse> r) {
                      apply(r);
                      inFlight_.erase(slot);
                      // Called last, so the caller already sees the new title and drops and this
                      // refresh is no longer listed.
                      if (finished) finished();
                  });
}

void ZentrelLiveOpsCatalog::apply(const platform::Expected<platform::HttpResponse>& result) {
    // The transport result is tested first, since there is no response to read a status from when
    // it failed.
    if (!result || result->statusCode != 200) return;
    auto payload = LiveOpsCatalogPayload::decodeJSON(result->body);
    if (!payload || payload->drops.empty()) return;
    // The title goes first: an observer of "drops" finds the matching title in place, while one of
    // "seasonTitle" still reads the old drops.
    assignNotifying(seasonTitle_, std::move(payload->seasonTitle), "seasonTitle");
    assignNotifying(drops_, std::move(payload->drops), "drops");
}

}  // namespace zentrel
