#pragma once
// The studio's current seasonal drops, shown as cards by the ecosystem hub. Starts with a
// built-in season so the hub has content offline, and can replace it from the catalog document on
// the web endpoint. A refresh that fails in any way (transport, status, document, empty list)
// changes nothing and says nothing; nothing is kept on disk, so every launch starts built-in.
//
// Main thread only. Observable: "seasonTitle" then "drops" notify when a refresh changes them.
// Overlapping refreshes each apply their own result when they finish: the later finisher wins.

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "Platform/Core/Observable.h"
#include "Platform/Net/Http/HttpClient.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/LiveOpsCatalogPayload.h"

namespace zentrel {

class ZentrelLiveOpsCatalog : public platform::Observable {
  public:
    static constexpr double kRefreshTimeoutSec = 4;
    // A catalog is a few KB; far more than this is not one.
    static constexpr std::size_t kMaxDocumentBytes = 1024 * 1024;

    // Created on first use, over an HTTP client of its own that trusts the system's certificates,
    // or those of the file $ZENTREL_HTTPS_CA_FILE names in their place; lives until the process ends.
    static ZentrelLiveOpsCatalog& shared();

    // "https://" + the web endpoint's host + "/api/liveops-catalog.json".
    static std::string defaultEndpoint();

    static const std::string& builtInSeasonTitle();
    static const std::vector<LiveOpsFeaturedDrop>& builtInDrops();

    const std::string& seasonTitle() const { return seasonTitle_; }
    const std::vector<LiveOpsFeaturedDrop>& drops() const { return drops_; }

    // Fetches `endpoint` (time-out 4 s) and, for a 200 whose body is a catalog with at least one
    // drop, replaces the season title and then the drops. `finished`, when given, runs on the main
    // thread once this refresh has ended, applied or not: how a caller waits for it.
    void refreshFromCloudflare(const std::string& endpoint, std::function<void()> finished = {});

    ZentrelLiveOpsCatalog(const ZentrelLiveOpsCatalog&) = delete;
    ZentrelLiveOpsCatalog& operator=(const ZentrelLiveOpsCatalog&) = delete;

  private:
    explicit ZentrelLiveOpsCatalog(platform::HttpClient& http);
    void apply(const platform::Expected<platform::HttpResponse>& result);

    platform::HttpClient& http_;
    std::string seasonTitle_;
    std::vector<LiveOpsFeaturedDrop> drops_;
    std::list<platform::HttpTask> inFlight_;  // one per refresh, dropped when it finishes
};

}  // namespace zentrel
