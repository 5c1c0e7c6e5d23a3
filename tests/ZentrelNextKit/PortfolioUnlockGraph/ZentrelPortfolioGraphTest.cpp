/*
 * Drives the portfolio graph against real SQLite stores and checks what it holds in memory, what
 * it saves and what it shows. A recorded event is merged into the profile, written to local
 * preferences and the cloud store, and evaluated into a snapshot of rewards and discovery cards.
 * Changes made by another connection come back through a queue that the test must drain itself.
 * The fixture tests cover this storage path; the reward tests at the end call the static functions
 * on hand-made profiles and need no stores.
 */
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelPortfolioGraph.h"

#include "Platform/Storage/SqliteCloudKeyValueStore.h"
#include "Platform/Storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <string>

namespace {

using platform::ByteValue;
using zentrel::ZentrelAppID;
using zentrel::ZentrelPortfolioGraph;
using zentrel::ZentrelStudioProfile;

const std::string kKey(ZentrelPortfolioGraph::storageKey);
const std::string kWorkshop(ZentrelAppID(ZentrelAppID::workshopBay).rawValue());

// Only for profiles that encode: the result of encodeJSON is dereferenced unchecked, and a profile
// holding an infinite metric has no JSON form.
ByteValue bytesOf(const ZentrelStudioProfile& p) {
    const auto text = p.encodeJSON();
    return ByteValue(text->begin(), text->end());
}

// A key that was never written gives nullopt, which is why callers assert the result before
// reading fields from it.
std::optional<ZentrelStudioProfile> decoded(const std::optional<ByteValue>& bytes) {
    if (!bytes) return std::nullopt;
    return ZentrelStudioProfile::decodeJSON(std::string(bytes->begin(), bytes->end()));
}

// One simulated device: real SQLite local preferences and cloud store in a temporary home.
class PortfolioGraphTest : public ::testing::Test {
  protected:
    // Declared first, so it is created before the files inside it are opened and removed only
    // after the stores are destroyed. The queue likewise precedes the cloud store that uses it.
    storage_test::TemporaryXdgHome home;
    platform::MainQueue queue;
    std::filesystem::path cloudFile = home.root() / "cloud.sqlite";
    std::shared_ptr<platform::LocalPreferences> local =
        std::make_shared<platform::LocalPreferences>(home.root() / "local.sqlite");
    std::shared_ptr<platform::CloudKeyValueStore> cloud =
        std::make_shared<platform::SqliteCloudKeyValueStore>(cloudFile, queue);

    // Without a profile the graph starts from what the stores hold; with one it starts from that
    // profile.
    std::shared_ptr<ZentrelPortfolioGraph> makeGraph(std::optional<ZentrelStudioProfile> initial = {}) {
        return ZentrelPortfolioGraph::create(local, cloud, std::move(initial));
    }
};

TEST_F(PortfolioGraphTest, FirstStartStoresExactlyTheVisit) {
    const double before = zentrel::currentEpochSec();
    auto graph = makeGraph();
    const auto fresh = graph->currentProfile();
    // The graph picks its own timestamp, so the expected profile is built from it. That leaves
    // every other field to be compared, while the time itself is only bounded by the line below.
    EXPECT_EQ(fresh, ZentrelStudioProfile::fresh(fresh.updatedEpochSec));
    EXPECT_GE(fresh.updatedEpochSec, before);

    const auto snapshot = graph->recordVisit(ZentrelAppID::workshopBay);
    EXPECT_EQ(snapshot.unlockedCount, 0);
    // Both stores must hold the same complete document, since either may be the one a later start
    // reads.
    for (const auto& stored : {decoded(local->read(kKey)), decoded(cloud->read(kKey))}) {
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->visitedApps, (std::set<std::string>{kWorkshop}));
        EXPECT_EQ(stored->sharedBlueprintCount, 0);
        EXPECT_EQ(stored->voiceCommandsExecuted, 0);
        EXPECT_TRUE(stored->unlockedRewardIDs.empty());
        EXPECT_EQ(*stored, graph->currentProfile());
    }
    // A second graph over the same stores starts from what was saved.
    EXPECT_EQ(makeGraph()->currentProfile(), graph->currentProfile());
}

TEST_F(PortfolioGraphTest, AVisitSavedInTheBackgroundShowsAtOnceAndIsStoredByTheGraphsEnd) {
    auto graph = makeGraph();
    graph->recordBlueprintShared(ZentrelAppID::workshopBay);
    // The earlier share was saved directly and these two visits go to the background, so the test
    // mixes both ways of saving on one profile.
    const auto snapshot = graph->recordVisitSavingInBackground(ZentrelAppID::golfLab);
    const auto again = graph->recordVisitSavingInBackground(ZentrelAppID::workshopBay);
    // What the screen shows comes from the merge, before any write.
    EXPECT_EQ(snapshot.rewards,
              ZentrelPortfolioGraph::evaluate(graph->currentProfile(), ZentrelAppID::golfLab).rewards);
    // The second visit adds workshopBay, which unlocks no reward by being visited, so the count
    // stays as it was.
    EXPECT_EQ(again.unlockedCount, snapshot.unlockedCount);
    EXPECT_TRUE(graph->currentProfile().visitedApps.contains(
        std::string(ZentrelAppID(ZentrelAppID::golfLab).rawValue())));
    // Taken before the reset, because afterwards there is no graph left to ask.
    const auto expected = graph->currentProfile();
    graph.reset();  // waits for the write in flight
    for (const auto& stored : {decoded(local->read(kKey)), decoded(cloud->read(kKey))}) {
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, expected) << "both visits and the earlier share, none lost to the order of saves";
    }
}

TEST_F(PortfolioGraphTest, VoiceCommandsCountUpFromTheCachedValue) {
    auto start = ZentrelStudioProfile::fresh(1);
    start.voiceCommandsExecuted = 4;
    auto graph = makeGraph(start);
    graph->recordVoiceCommand(ZentrelAppID::workshopBay);
    // Starts at 4 and records two commands, so 6 is expected; a count restarted from the empty
    // stores would give 2.
    const auto snapshot = graph->recordVoiceCommand(ZentrelAppID::workshopBay);
    EXPECT_EQ(snapshot.profile.voiceCommandsExecuted, 6);
    EXPECT_EQ(snapshot.profile.milestones, (std::set<std::string>{"used_handsfree_voice"}));
    EXPECT_EQ(decoded(cloud->read(kKey))->voiceCommandsExecuted, 6);
}

TEST_F(PortfolioGraphTest, ExternalCloudChangeIsLoadedAndMerged) {
    auto start = ZentrelStudioProfile::fresh(1);
    start.voiceCommandsExecuted = 6;
    auto graph = makeGraph(start);
    // Puts the starting profile into the stores, so that the other device replaces an existing
    // document and does not create the first one.
    graph->mergeAndSave(start);

    // Another device's copy arrives through a second connection to the cloud database.
    platform::MainQueue otherQueue;
    // Has its own queue, so that whatever this connection reports does not land on the queue of
    // the graph under test.
    platform::SqliteCloudKeyValueStore otherDevice(cloudFile, otherQueue);
    auto remote = ZentrelStudioProfile::fresh(2);
    remote.voiceCommandsExecuted = 10;
    remote.visitedApps = {"com.zentrel.golflab"};
    ASSERT_TRUE(otherDevice.write(kKey, bytesOf(remote)));

    // The change is noticed by polling and handled only when the queue is drained, so the test
    // waits for the result. Merging 6 with 10 gives 10, not 16: counts from two copies are not
    // added, or each exchange would inflate them.
    ASSERT_TRUE(
        storage_test::drainUntil(queue, [&] { return graph->currentProfile().voiceCommandsExecuted == 10; }));
    EXPECT_TRUE(graph->currentProfile().visitedApps.contains("com.zentrel.golflab"));
    EXPECT_EQ(decoded(local->read(kKey))->voiceCommandsExecuted, 10);  // merged into both stores
    EXPECT_EQ(graph->recordVoiceCommand(ZentrelAppID::workshopBay).profile.voiceCommandsExecuted, 11);
}

TEST_F(PortfolioGraphTest, TwoRunningAppsSettleInsteadOfEchoingEachOther) {
    auto graph = makeGraph();
    // Each app has local preferences of its own; the cloud file is all they share, so a visit can
    // cross over only through it.
    auto otherLocal = std::make_shared<platform::LocalPreferences>(home.root() / "other-local.sqlite");
    platform::MainQueue otherQueue;
    auto otherCloud = std::make_shared<platform::SqliteCloudKeyValueStore>(cloudFile, otherQueue);
    auto other = ZentrelPortfolioGraph::create(otherLocal, otherCloud);

    graph->recordVisit(ZentrelAppID::workshopBay);
    other->recordVisit(ZentrelAppID::golfLab);
    // drainUntil is given one queue, so the condition drains both itself; otherwise the second
    // graph would never handle its reports.
    auto bothKnowBoth = [&] {
        queue.drain();
        otherQueue.drain();
        return graph->currentProfile().visitedApps.size() == 2 &&
               other->currentProfile().visitedApps.size() == 2;
    };
    ASSERT_TRUE(storage_test::drainUntil(queue, bothKnowBoth));
    // Both poll every 100 ms: after settling, half a second passes without a single report.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Throws away reports left over from settling, so the count below starts from a quiet state.
    queue.drain();
    otherQueue.drain();
    std::size_t reports = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) {
        // drain() returns how many reports it handled. If a graph wrote again after merging a copy
        // that told it nothing new, each write would wake the other app and this sum would keep
        // growing.
        reports += queue.drain() + otherQueue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(reports, 0u);
    // Quiet alone is not enough: the two must also have ended on the same content.
    EXPECT_EQ(graph->currentProfile().canonicalSHA256(), other->currentProfile().canonicalSHA256());
}

TEST_F(PortfolioGraphTest, SharingUnlocksTheStudioRowAndStoresIt) {
    auto graph = makeGraph();
    EXPECT_EQ(graph->recordVisit(ZentrelAppID::workshopBay).unlockedCount, 0);
    const auto snapshot = graph->recordBlueprintShared(ZentrelAppID::workshopBay);
    EXPECT_EQ(snapshot.unlockedCount, 1);
    // Row 11 is the only one unlocked by the share, which took the shared count from 0 to 1.
    EXPECT_TRUE(snapshot.rewards[11].isUnlocked);
    EXPECT_EQ(snapshot.rewards[11].id, "rw_universal_blueprint_pioneer");
    EXPECT_EQ(snapshot.profile.sharedBlueprintCount, 1);
    const auto stored = decoded(local->read(kKey));
    ASSERT_TRUE(stored);
    // The unlocked identifier is saved as well as shown, so the reward can be recognised later
    // from the stored profile alone.
    EXPECT_EQ(stored->unlockedRewardIDs, (std::set<std::string>{"rw_universal_blueprint_pioneer"}));
    EXPECT_EQ(decoded(cloud->read(kKey)), stored);
}

TEST_F(PortfolioGraphTest, BadLocalDocumentGivesWayToTheCloudAndIsOverwritten) {
    // Well-formed JSON that is still not accepted as a profile, so the graph has to turn to the
    // cloud copy.
    const std::string junk = R"({"schemaVersion":2,"visitedApps":[]})";
    ASSERT_TRUE(local->write(kKey, ByteValue(junk.begin(), junk.end())));
    auto remote = ZentrelStudioProfile::fresh(5);
    remote.sharedBlueprintCount = 3;
    ASSERT_TRUE(cloud->write(kKey, bytesOf(remote)));

    auto graph = makeGraph();
    // The cloud profile is taken whole, including its timestamp of 5, with nothing carried over
    // from the rejected document.
    EXPECT_EQ(graph->currentProfile(), remote);
    // Starting up is not what this test relies on for the repair; the visit saves the merged
    // profile over the bad local bytes.
    graph->recordVisit(ZentrelAppID::workshopBay);
    const auto repaired = decoded(local->read(kKey));
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->sharedBlueprintCount, 3);
    EXPECT_EQ(*repaired, graph->currentProfile());
}

TEST_F(PortfolioGraphTest, UnencodableProfileStaysInMemoryOnly) {
    auto graph = makeGraph();
    graph->recordVisit(ZentrelAppID::workshopBay);
    const auto before = local->read(kKey);
    // JSON has no number for infinity, so this profile cannot be written. Memory keeps the new
    // value while both stores keep the bytes of the last good save, without a partial or empty
    // document.
    graph->recordVisit(ZentrelAppID::workshopBay, std::nullopt, "lap", INFINITY);
    EXPECT_TRUE(std::isinf(graph->currentProfile().bestMetrics.at("lap")));
    EXPECT_EQ(local->read(kKey), before);
    EXPECT_EQ(cloud->read(kKey), before);
    // NaN never beats anything, so it never enters the table.
    graph->recordVisit(ZentrelAppID::workshopBay, std::nullopt, "nan", std::nan(""));
    EXPECT_FALSE(graph->currentProfile().bestMetrics.contains("nan"));
}

TEST(PortfolioGraphRewardsTest, RowsFollowTheirFormsAndUnlockThreeWays) {
    const auto rows = ZentrelPortfolioGraph::buildRewards(ZentrelStudioProfile::fresh(0));
    // Must stop the test on a mismatch, since the rows are indexed up to 11 below.
    ASSERT_EQ(rows.size(), 12u);
    std::set<std::string> ids, keys;
    // An id is "rw_" and two or three words. A key needs a word ending in "ed" after its first
    // word, as "wall_opened_up" has; "shared_first_blueprint" has it only at the start and would
    // not match.
    const std::regex idForm("rw_[a-z]+_[a-z]+(_[a-z]+)?"), keyForm("[a-z]+(_[a-z]+)+ed(_[a-z]+)*");
    // Stops before row 11, whose key has the other form and whose requirement names no app; it is
    // compared in full further down.
    for (std::size_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_TRUE(std::regex_match(rows[i].id, idForm));
        EXPECT_TRUE(std::regex_match(rows[i].milestoneKey, keyForm));
        EXPECT_TRUE(rows[i].requirementText.ends_with(std::string(rows[i].sourceApp.displayName())));
        EXPECT_FALSE(rows[i].isUnlocked);
        ids.insert(rows[i].id);
        keys.insert(rows[i].milestoneKey);
    }
    EXPECT_EQ(ids.size(), 11u);
    EXPECT_EQ(keys.size(), 11u);
    EXPECT_EQ(rows[8].sourceApp, ZentrelAppID::dominoTrain);
    EXPECT_EQ(rows[8].targetApp, ZentrelAppID::workshopBay);
    EXPECT_EQ(rows[8].rewardTitle, "Heirloom Walnut & Brass Bench Finish");
    EXPECT_EQ(rows[11], (zentrel::CrossAppReward{"rw_universal_blueprint_pioneer", ZentrelAppID::wallPlanner,
                                                 ZentrelAppID::layerQuote, "shared_first_blueprint",
                                                 "Studio Blueprint Pioneer Badge",
                                                 "Share or import any 3D Blueprint code", false}));

    struct Case {
        const char* name;
        ZentrelStudioProfile profile;
        std::vector<std::size_t> unlocked;
    };
    // Each case starts from a fresh profile and edits one field, so an unlocked row can have only
    // that cause.
    auto with = [](auto edit) {
        auto p = ZentrelStudioProfile::fresh(0);
        edit(p);
        return p;
    };
    // The three ways to unlock are a visit, a milestone key and a stored identifier, each
    // sufficient alone. The last row shows that being a reward's target does not count:
    // workshopBay is the target of row 8, yet visiting it unlocks nothing.
    const Case cases[] = {
        {"visiting wallPlanner", with([](auto& p) { p.visitedApps = {"com.zentrel.wallplanner"}; }), {0, 11}},
        {"the milestone alone", with([&](auto& p) { p.milestones = {rows[4].milestoneKey}; }), {4}},
        {"an identifier already unlocked", with([&](auto& p) { p.unlockedRewardIDs = {rows[9].id}; }), {9}},
        {"only this app visited", with([&](auto& p) { p.visitedApps = {kWorkshop}; }), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto snapshot = ZentrelPortfolioGraph::evaluate(c.profile, ZentrelAppID::workshopBay);
        // Collects row numbers, so a failure shows which rewards differ and not merely how many.
        std::vector<std::size_t> unlocked;
        for (std::size_t i = 0; i < snapshot.rewards.size(); ++i)
            if (snapshot.rewards[i].isUnlocked) unlocked.push_back(i);
        EXPECT_EQ(unlocked, c.unlocked);
        EXPECT_EQ(snapshot.unlockedCount, static_cast<std::int64_t>(c.unlocked.size()));
    }

    // JSON form with apps as raw values.
    const auto json = rows[8].toJson();
    EXPECT_EQ(*json.find("targetApp")->asString(), kWorkshop);
    EXPECT_EQ(zentrel::CrossAppReward::fromJson(json), rows[8]);
}

TEST(PortfolioGraphRewardsTest, EightDiscoveryCardsWithPerks) {
    using A = ZentrelAppID;
    const auto profile = ZentrelStudioProfile::fresh(0);
    const auto snapshot = ZentrelPortfolioGraph::evaluate(profile, A::workshopBay);
    const std::vector<ZentrelAppID> expected{A::wallPlanner,  A::rooflineLights, A::giftShelf,
                                             A::airfoilBench, A::watchLab,       A::gravityLab,
                                             A::layerQuote,   A::dominoTrain};
    // Guards the indexing below, which reads cards 0 to 7.
    ASSERT_EQ(snapshot.discoveryCards.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const auto& card = snapshot.discoveryCards[i];
        SCOPED_TRACE(card.id);
        EXPECT_EQ(card.app, expected[i]);
        EXPECT_EQ(card.id, "card_" + std::string(expected[i].rawValue()));
        EXPECT_EQ(card.appStoreURL, expected[i].appStoreURL());
        EXPECT_FALSE(card.usesIDFA);
        EXPECT_TRUE(
            card.perkSubtitle.starts_with(std::string(expected[i].shortTagline()) + " \u00B7 Unlocks: "));
    }
    const auto& rewards = snapshot.rewards;
    EXPECT_TRUE(
        snapshot.discoveryCards[1].perkSubtitle.ends_with(rewards[0].rewardTitle));  // rooflineLights: row 0
    // The perk is the title of a reward. For workshopBay, the dominoTrain card shows row 8, the
    // reward that leads from dominoTrain to workshopBay.
    EXPECT_TRUE(snapshot.discoveryCards[7].perkSubtitle.ends_with("Heirloom Walnut & Brass Bench Finish"));
    EXPECT_FALSE(snapshot.usesIDFA);
    EXPECT_EQ(snapshot.profile, profile);

    // An app outside the candidates still gets the first eight; one inside is left out.
    const auto forVanSolar = ZentrelPortfolioGraph::evaluate(profile, A::vanSolar);
    EXPECT_EQ(forVanSolar.discoveryCards[7].app, A::dominoTrain);
    // The current app is skipped and the next candidate fills the gap: without giftShelf,
    // airfoilBench moves from index 3 to 2 and golfLab enters as the eighth card. For vanSolar
    // nothing is skipped, so dominoTrain stays last.
    const auto forGiftShelf = ZentrelPortfolioGraph::evaluate(profile, A::giftShelf);
    EXPECT_EQ(forGiftShelf.discoveryCards[2].app, A::airfoilBench);
    EXPECT_EQ(forGiftShelf.discoveryCards[7].app, A::golfLab);
    const auto forWall = ZentrelPortfolioGraph::evaluate(profile, A::wallPlanner);
    EXPECT_EQ(forWall.discoveryCards.back().app, A::golfLab);
}

}  // namespace
