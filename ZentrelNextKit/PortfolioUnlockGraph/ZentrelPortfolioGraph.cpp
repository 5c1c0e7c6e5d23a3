/*
 * Keeps the studio profile in memory and in two stores, and derives rewards and suggestions from
 * it. Each record call builds a small profile holding just the new facts; mergeIntoCache folds it
 * into cached_, save writes the result to the local and cloud stores, and evaluate turns it into a
 * snapshot. Changes made elsewhere come back through the observer that create registers. lock_
 * guards the cache for short moments, while saveLock_ covers the slower store writes and is taken
 * first where both are needed.
 */
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelPortfolioGraph.h"

#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelCloudStore.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace zentrel {

namespace {

using App = ZentrelAppID;

// One edge of the reward graph as constant data. The id is stored in profiles once the reward is
// unlocked and the milestone key is matched against stored milestones, so changing either text
// breaks the link with profiles already saved.
struct RewardRow {
    App source;
    App target;
    const char* id;
    const char* milestoneKey;
    const char* rewardTitle;
    // Null marks a row whose requirement isn't tied to one app; requirementText then uses a fixed
    // sentence.
    const char* action;  // the requirement sentence before " in " + the source's display name
};

// Row 11 is the studio-wide one, earned by sharing in any app; row 8's target is this application.
constexpr std::array<RewardRow, 12> kRewardRows{{
    {App::wallPlanner, App::rooflineLights, "rw_wallplanner_warm_glow", "wallplanner_layout_saved",
     "Warm Glow Eave Light Finish", "Save a furnished room layout"},
    {App::rooflineLights, App::giftShelf, "rw_roofline_festive_gold", "roofline_preset_previewed",
     "Festive Gold Ribbon Finish", "Preview a holiday light show preset"},
    {App::giftShelf, App::wallPlanner, "rw_giftshelf_natural_oak", "giftshelf_shelf_styled",
     "Natural Oak Shelving Finish", "Style a gift shelf display"},
    {App::layerQuote, App::airfoilBench, "rw_layerquote_carbon_weave", "layerquote_quote_exported",
     "Carbon Fibre Weave Finish", "Export a print quote"},
    {App::airfoilBench, App::watchLab, "rw_airfoil_brushed_titanium", "airfoil_test_run_completed",
     "Brushed Titanium Case Finish", "Complete a wind tunnel test run"},
    {App::watchLab, App::gravityLab, "rw_watchlab_midnight_stars", "watchlab_movement_assembled",
     "Midnight Starfield Theme", "Assemble a watch movement"},
    {App::gravityLab, App::towerDefense, "rw_gravitylab_nebula_shield", "gravitylab_orbit_simulated",
     "Nebula Shield Skin", "Simulate a stable orbit"},
    {App::golfLab, App::surfRescue, "rw_golflab_fairway_green", "golflab_round_finished",
     "Fairway Green Hull Finish", "Finish a practice round"},
    {App::dominoTrain, App::workshopBay, "rw_domino_heirloom_walnut", "domino_chain_toppled",
     "Heirloom Walnut & Brass Bench Finish", "Topple a full domino chain"},
    {App::surfRescue, App::reefPlanner, "rw_surfrescue_living_coral", "surfrescue_swimmer_rescued",
     "Living Coral Reef Theme", "Rescue a swimmer from the surf"},
    {App::closetLedger, App::jobsitePlanner, "rw_closet_cedar_crate", "closet_inventory_logged",
     "Cedar Crate Storage Finish", "Log a storage inventory"},
    {App::wallPlanner, App::layerQuote, "rw_universal_blueprint_pioneer", "shared_first_blueprint",
     "Studio Blueprint Pioneer Badge", nullptr},
}};

// The order is the priority: evaluate takes the first eight that aren't the current app. golfLab,
// in ninth place, gets a card only when the current app is one of the eight before it.
constexpr std::array<App, 14> kDiscoveryCandidates{
    App::wallPlanner, App::rooflineLights, App::giftShelf,   App::airfoilBench,  App::watchLab,
    App::gravityLab,  App::layerQuote,     App::dominoTrain, App::golfLab,       App::closetLedger,
    App::surfRescue,  App::towerDefense,   App::workshopBay, App::roomAcoustics,
};
constexpr std::size_t kDiscoveryCardCount = 8;

// Row 0 gives "Save a furnished room layout in WallPlanner 3D".
std::string requirementText(const RewardRow& row) {
    if (!row.action) return "Share or import any 3D Blueprint code";
    return std::string(row.action) + " in " + std::string(ZentrelAppID(row.source).displayName());
}

// Absent bytes and bytes that don't decode both come back as none, so callers handle a damaged
// entry like a missing one.
std::optional<ZentrelStudioProfile> readProfile(const std::optional<platform::ByteValue>& bytes) {
    if (!bytes) return std::nullopt;
    return ZentrelStudioProfile::decodeJSON(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// The stored profile merged with ours (a union and maxima, so the order does not matter): a
// concurrent writer's facts stay. Unreadable stored bytes count as absent and are replaced.
platform::ByteValue mergeStoredProfile(const std::optional<platform::ByteValue>& stored,
                                       const platform::ByteValue& incoming) {
    const auto theirs = readProfile(stored);
    const auto ours = readProfile(incoming);
    // Without two readable profiles there is nothing to merge, so the incoming bytes are stored as
    // they came.
    if (!theirs || !ours) return incoming;
    const auto text = ZentrelStudioProfile::mergeCRDT(*theirs, *ours).encodeJSON();
    return text ? platform::ByteValue(text->begin(), text->end()) : incoming;
}

// Selects the local preferences that the shared graph opens. Atomic because it may be set and read
// on different threads.
std::atomic<ZentrelAppID::Case> sharedHostApp{ZentrelAppID::workshopBay};

}  // namespace

// The host app is read once, when the first call creates the graph; later calls return that same
// instance.
ZentrelPortfolioGraph& ZentrelPortfolioGraph::shared() {
    // Never torn down: change reports may still be queued when the process ends.
    static const auto* const instance = new std::shared_ptr<ZentrelPortfolioGraph>(
        create(platform::LocalPreferences::shared(ZentrelAppID(sharedHostApp.load()).rawValue()),
               sharedCloudStore()));
    return **instance;
}

// Call before the first use of shared(): the graph that call creates keeps the preferences it
// opened, and a later change here doesn't reach it.
void ZentrelPortfolioGraph::setSharedHostApp(ZentrelAppID app) {
    sharedHostApp.store(app);
}

ZentrelPortfolioGraph::ZentrelPortfolioGraph(std::shared_ptr<platform::LocalPreferences> local,
                                             std::shared_ptr<platform::CloudKeyValueStore> cloud)
    : local_(std::move(local)), cloud_(std::move(cloud)) {}

std::shared_ptr<ZentrelPortfolioGraph> ZentrelPortfolioGraph::create(
    std::shared_ptr<platform::LocalPreferences> local, std::shared_ptr<platform::CloudKeyValueStore> cloud,
    std::optional<ZentrelStudioProfile> initialProfile) {
    std::shared_ptr<ZentrelPortfolioGraph> graph(
        new ZentrelPortfolioGraph(std::move(local), std::move(cloud)));
    // A given profile is used as it stands, and the stores aren't read at this point.
    graph->cached_ = initialProfile ? std::move(*initialProfile) : load(*graph->local_, *graph->cloud_);
    // The observer holds only a weak reference. A strong one would let the store's callback keep
    // the graph alive; with this one, a report that arrives after the graph is gone does nothing.
    std::weak_ptr<ZentrelPortfolioGraph> weak = graph;
    graph->cloud_->addChangeObserver([weak](const std::vector<std::string>& keys) {
        // The report lists every changed key, and other keys in the store don't concern the
        // profile.
        if (std::find(keys.begin(), keys.end(), storageKey) == keys.end()) return;
        const auto self = weak.lock();
        if (!self) return;
        // When the cloud already holds exactly our profile there is nothing to merge or write;
        // writing anyway would make two running applications echo each other's saves forever.
        const auto inCloud = readProfile(self->cloud_->read(storageKey));
        if (inCloud && *inCloud == self->currentProfile()) return;
        self->mergeAndSave(load(*self->local_, *self->cloud_));
    });
    return graph;
}

// Only reads, never writes back. With both copies readable the result is their merge, with one it
// is that copy, and with none a fresh profile, so a first run needs no special case.
ZentrelStudioProfile ZentrelPortfolioGraph::load(platform::LocalPreferences& local,
                                                 platform::CloudKeyValueStore& cloud) {
    const auto fromLocal = readProfile(local.read(storageKey));
    const auto fromCloud = readProfile(cloud.read(storageKey));
    if (fromLocal && fromCloud) return ZentrelStudioProfile::mergeCRDT(*fromLocal, *fromCloud);
    if (fromLocal) return *fromLocal;
    if (fromCloud) return *fromCloud;
    return ZentrelStudioProfile::fresh();
}

// Returns a copy made under the lock, so the caller can read it while other threads go on merging.
ZentrelStudioProfile ZentrelPortfolioGraph::currentProfile() const {
    std::lock_guard guard(lock_);
    return cached_;
}

// Merges and then records the id of each reward the merged profile unlocks, so the unlock itself
// is saved and travels with the profile. A visit to dominoTrain, for example, adds
// "rw_domino_heirloom_walnut". No store is touched here, which keeps the time under lock_ short.
ZentrelStudioProfile ZentrelPortfolioGraph::mergeIntoCache(const ZentrelStudioProfile& incoming) {
    std::lock_guard guard(lock_);
    ZentrelStudioProfile merged = ZentrelStudioProfile::mergeCRDT(cached_, incoming);
    for (const CrossAppReward& reward : buildRewards(merged)) {
        if (reward.isUnlocked) merged.unlockedRewardIDs.insert(reward.id);
    }
    cached_ = merged;
    return merged;
}

// Both callers hold saveLock_, so one graph's writes don't interleave. Each store merges the bytes
// with what it already holds instead of overwriting it.
void ZentrelPortfolioGraph::save(const ZentrelStudioProfile& merged) {
    const auto text = merged.encodeJSON();
    if (!text) return;  // e.g. a NaN metric: kept in memory, never stored
    const platform::ByteValue bytes(text->begin(), text->end());
    (void)local_->writeMerged(storageKey, bytes, mergeStoredProfile);
    (void)cloud_->writeMerged(storageKey, bytes, mergeStoredProfile);
    cloud_->synchronize();
}

// saveLock_ stays held from the merge to the end of the write. It comes before lock_, which
// mergeIntoCache takes and releases inside; code that needs both must keep this order to avoid a
// deadlock.
ZentrelStudioProfile ZentrelPortfolioGraph::mergeAndSave(const ZentrelStudioProfile& incoming) {
    std::lock_guard saving(saveLock_);
    ZentrelStudioProfile merged = mergeIntoCache(incoming);
    save(merged);
    return merged;
}

ZentrelStudioProfile ZentrelPortfolioGraph::syncFromCloud() {
    return mergeAndSave(load(*local_, *cloud_));
}

// Holds just the visit. Merging adds to what is cached, so a caller supplies only the new facts
// and needn't copy the current profile.
ZentrelStudioProfile ZentrelPortfolioGraph::delta(ZentrelAppID app) const {
    ZentrelStudioProfile d = ZentrelStudioProfile::fresh();
    d.visitedApps.insert(std::string(app.rawValue()));
    return d;
}

PortfolioGraphSnapshot ZentrelPortfolioGraph::recordVisit(ZentrelAppID app,
                                                          std::optional<std::string> milestone,
                                                          std::optional<std::string> metricKey,
                                                          std::optional<double> metricValue) {
    ZentrelStudioProfile d = delta(app);
    if (milestone) d.milestones.insert(std::move(*milestone));
    // A metric needs both its key and its value; with only one of them, the visit is still
    // recorded without it.
    if (metricKey && metricValue) d.bestMetrics[std::move(*metricKey)] = *metricValue;
    return evaluate(mergeAndSave(d), app);
}

// The cache is updated before returning, so the snapshot already includes the visit, and only the
// store writes move to another thread. The caller still waits here if the previous background save
// hasn't finished.
PortfolioGraphSnapshot ZentrelPortfolioGraph::recordVisitSavingInBackground(ZentrelAppID app) {
    const ZentrelStudioProfile merged = mergeIntoCache(delta(app));
    // A save made in between may reach the stores first: they merge what they hold with what
    // comes (a union and maxima), so the older profile arriving later takes nothing away.
    if (backgroundSave_.valid()) backgroundSave_.wait();
    // The task captures a plain pointer to the graph, so the graph must outlive it. The merged
    // profile is copied in, because the cache may move on before the task runs.
    backgroundSave_ = std::async(std::launch::async, [this, merged] {
        std::lock_guard saving(saveLock_);
        save(merged);
    });
    return evaluate(merged, app);
}

PortfolioGraphSnapshot ZentrelPortfolioGraph::recordBlueprintShared(ZentrelAppID app) {
    ZentrelStudioProfile d = delta(app);
    d.milestones.insert(std::string(sharedBlueprintMilestone));
    // Merging takes the larger count, not the sum, so the delta must carry the new total. With 4
    // shares cached it holds 5, and max(4, 5) is 5; a delta of 1 would leave the count at 4.
    d.sharedBlueprintCount = currentProfile().sharedBlueprintCount + 1;
    return evaluate(mergeAndSave(d), app);
}

PortfolioGraphSnapshot ZentrelPortfolioGraph::recordVoiceCommand(ZentrelAppID app) {
    ZentrelStudioProfile d = delta(app);
    d.milestones.insert(std::string(voiceMilestone));
    // The new total, not an increment, for the same reason as the blueprint count.
    d.voiceCommandsExecuted = currentProfile().voiceCommandsExecuted + 1;
    return evaluate(mergeAndSave(d), app);
}

// Gives one reward per table row, locked ones included. Any one of three facts unlocks a row: its
// milestone was reached, its source app was visited, or its id is already in the profile. The last
// keeps a reward unlocked even if the row's milestone key or source is edited later.
std::vector<CrossAppReward> ZentrelPortfolioGraph::buildRewards(const ZentrelStudioProfile& profile) {
    std::vector<CrossAppReward> rewards;
    rewards.reserve(kRewardRows.size());
    for (const RewardRow& row : kRewardRows) {
        const bool unlocked =
            profile.milestones.contains(row.milestoneKey) ||
            profile.visitedApps.contains(std::string(ZentrelAppID(row.source).rawValue())) ||
            profile.unlockedRewardIDs.contains(row.id);
        rewards.push_back({row.id, row.source, row.target, row.milestoneKey, row.rewardTitle,
                           requirementText(row), unlocked});
    }
    return rewards;
}

// Works only from its arguments and the constant tables, with no lock or store access, so callers
// pass the merged profile they were handed and the snapshot matches it even if the cache has
// changed since.
PortfolioGraphSnapshot ZentrelPortfolioGraph::evaluate(const ZentrelStudioProfile& profile,
                                                       ZentrelAppID currentApp) {
    PortfolioGraphSnapshot snapshot;
    snapshot.profile = profile;
    snapshot.rewards = buildRewards(profile);
    snapshot.unlockedCount = std::count_if(snapshot.rewards.begin(), snapshot.rewards.end(),
                                           [](const CrossAppReward& r) { return r.isUnlocked; });
    for (const ZentrelAppID app : kDiscoveryCandidates) {
        if (app == currentApp) continue;
        if (snapshot.discoveryCards.size() == kDiscoveryCardCount) break;
        std::string perk(app.shortTagline());
        // The first row naming the app as source or target supplies the perk, locked or not.
        // giftShelf therefore shows "Festive Gold Ribbon Finish" from row 1, where it is the
        // target, and not the finish of row 2, where it is the source.
        for (const CrossAppReward& r : snapshot.rewards) {
            if (r.sourceApp == app || r.targetApp == app) {
                perk = r.rewardTitle;
                break;
            }
        }
        snapshot.discoveryCards.push_back({"card_" + std::string(app.rawValue()), app,
                                           std::string(app.shortTagline()) + " \u00B7 Unlocks: " + perk,
                                           app.appStoreURL(), false});
    }
    return snapshot;
}

// The key names must stay the same as those fromJson reads.
platform::JsonValue CrossAppReward::toJson() const {
    return platform::JsonValue::object()
        .set("id", id)
        .set("sourceApp", sourceApp.toJson())
        .set("targetApp", targetApp.toJson())
        .set("milestoneKey", milestoneKey)
        .set("rewardTitle", rewardTitle)
        .set("requirementText", requirementText)
        .set("isUnlocked", isUnlocked);
}

std::optional<CrossAppReward> CrossAppReward::fromJson(const platform::JsonValue& value) {
    platform::JsonObjectReader r(value);
    CrossAppReward reward;
    reward.id = r.string("id");
    const auto* source = value.find("sourceApp");
    const auto* target = value.find("targetApp");
    reward.milestoneKey = r.string("milestoneKey");
    reward.rewardTitle = r.string("rewardTitle");
    reward.requirementText = r.string("requirementText");
    reward.isUnlocked = r.boolean("isUnlocked");
    // One check after all the reads covers every field: a reader failure or a missing app entry
    // rejects the whole reward, so no half-filled value gets out.
    if (!r || !source || !target) return std::nullopt;
    const auto s = ZentrelAppID::fromJson(*source);
    const auto t = ZentrelAppID::fromJson(*target);
    // An app identifier outside the registry also rejects the reward; otherwise the wallPlanner
    // default of the struct would pass for real data.
    if (!s || !t) return std::nullopt;
    reward.sourceApp = *s;
    reward.targetApp = *t;
    return reward;
}

}  // namespace zentrel
