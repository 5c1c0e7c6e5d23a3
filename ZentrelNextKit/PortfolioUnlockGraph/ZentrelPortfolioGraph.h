#pragma once
// The user's shared studio profile, kept in local preferences and the cloud key-value store
// under one key. Every reported fact is a small delta merged with the profile's conflict-free
// merge and written back whole to both stores; the cloud store's external changes are loaded and
// merged in as they are reported. Evaluating a profile gives the studio pass's snapshot.
//
// Threads: report operations come from the UI thread; change reports arrive on the cloud store's
// queue. The lock guards `cached`; store writes are ordered by a second lock so both stores
// receive merges in the order they were made, except a visit saved in the background, which may
// land after a later merge (the stores merge it in, so nothing is lost).

#include "Platform/Storage/CloudKeyValueStore.h"
#include "Platform/Storage/LocalPreferences.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/CrossAppReward.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelAppID.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelStudioProfile.h"

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrel {

class ZentrelPortfolioGraph : public std::enable_shared_from_this<ZentrelPortfolioGraph> {
  public:
    static constexpr std::string_view storageKey = "com.zentrel.studio_portfolio_graph_crdt_v2";
    static constexpr std::string_view voiceMilestone = "used_handsfree_voice";
    static constexpr std::string_view sharedBlueprintMilestone = "shared_first_blueprint";

    // The process's graph, created on first use over this application's local preferences and
    // the shared cloud store, whose change reports it then owns.
    static ZentrelPortfolioGraph& shared();
    // The application whose local preferences the shared graph uses; set before its first use.
    static void setSharedHostApp(ZentrelAppID app);

    // Loads from the stores unless an initial profile is given, and subscribes to the cloud
    // store's change reports (replacing the store's earlier handler).
    static std::shared_ptr<ZentrelPortfolioGraph> create(
        std::shared_ptr<platform::LocalPreferences> local,
        std::shared_ptr<platform::CloudKeyValueStore> cloud,
        std::optional<ZentrelStudioProfile> initialProfile = {});

    ZentrelPortfolioGraph(const ZentrelPortfolioGraph&) = delete;
    ZentrelPortfolioGraph& operator=(const ZentrelPortfolioGraph&) = delete;

    ZentrelStudioProfile currentProfile() const;
    // Merges `incoming` (plus every reward it unlocks) into the cached profile and writes the
    // result to both stores; a profile that cannot be encoded stays in memory only.
    ZentrelStudioProfile mergeAndSave(const ZentrelStudioProfile& incoming);
    ZentrelStudioProfile syncFromCloud();

    PortfolioGraphSnapshot recordVisit(ZentrelAppID app, std::optional<std::string> milestone = {},
                                       std::optional<std::string> metricKey = {},
                                       std::optional<double> metricValue = {});
    // As recordVisit, but only the merge into the cached profile happens on the calling thread:
    // the stores are written on a thread of the graph's own, so a screen that records a visit as
    // it comes on screen does not wait for the disk in that frame. The graph's destruction waits
    // for the write. UI thread.
    PortfolioGraphSnapshot recordVisitSavingInBackground(ZentrelAppID app);
    PortfolioGraphSnapshot recordBlueprintShared(ZentrelAppID app);
    PortfolioGraphSnapshot recordVoiceCommand(ZentrelAppID app);

    static PortfolioGraphSnapshot evaluate(const ZentrelStudioProfile& profile, ZentrelAppID currentApp);
    // All twelve rows in order; a row is unlocked by its milestone, a visit of its source app, or
    // its identifier already being unlocked.
    static std::vector<CrossAppReward> buildRewards(const ZentrelStudioProfile& profile);

    // The merge of what both stores hold; a missing or unreadable document counts as absent, and
    // with neither a fresh profile.
    static ZentrelStudioProfile load(platform::LocalPreferences& local, platform::CloudKeyValueStore& cloud);

  private:
    ZentrelPortfolioGraph(std::shared_ptr<platform::LocalPreferences> local,
                          std::shared_ptr<platform::CloudKeyValueStore> cloud);
    ZentrelStudioProfile delta(ZentrelAppID app) const;
    // The two halves of mergeAndSave: the merge into `cached_`, and writing a merged profile.
    ZentrelStudioProfile mergeIntoCache(const ZentrelStudioProfile& incoming);
    void save(const ZentrelStudioProfile& merged);

    const std::shared_ptr<platform::LocalPreferences> local_;
    const std::shared_ptr<platform::CloudKeyValueStore> cloud_;
    std::mutex saveLock_;  // held for a whole mergeAndSave, outside lock_
    mutable std::mutex lock_;
    ZentrelStudioProfile cached_;  // guarded by lock_
    // The background save in flight, UI thread only; last, so it is waited for before the rest goes.
    std::future<void> backgroundSave_;
};

}  // namespace zentrel
