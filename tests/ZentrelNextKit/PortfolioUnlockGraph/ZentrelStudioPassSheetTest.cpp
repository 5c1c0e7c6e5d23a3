// The studio pass sheet over a real graph on real SQLite stores in a private home.

#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelStudioPassSheet.h"

#include <gtest/gtest.h>

#include "Platform/Storage/SqliteCloudKeyValueStore.h"
#include "Platform/Storage/StorageTestSupport.h"
#include "tests/ZentrelNextKit/ZentrelNextToolbar/SheetTreeSupport.h"

namespace zentrel {
namespace {

using namespace platform::ui;

// Each test gets its own fixture, so its stores start empty. Member order matters: home comes
// first and is destroyed last, so the SQLite files keep their directory while any store is open.
// The queue likewise outlives the cloud store built on it, and the graph goes before both stores.
class StudioPassSheetTest : public ::testing::Test {
  protected:
    storage_test::TemporaryXdgHome home;
    platform::MainQueue queue;
    std::shared_ptr<platform::LocalPreferences> local =
        std::make_shared<platform::LocalPreferences>(home.root() / "local.sqlite");
    std::shared_ptr<platform::CloudKeyValueStore> cloud =
        std::make_shared<platform::SqliteCloudKeyValueStore>(home.root() / "cloud.sqlite", queue);
    std::shared_ptr<ZentrelPortfolioGraph> graph = ZentrelPortfolioGraph::create(local, cloud);
    // A std::string rather than a literal, so that "0 of 12" + summaryTail concatenates.
    const std::string summaryTail =
        " cross-app studio finishes unlocked via private iCloud Sync. Zero ads, zero tracking.";
};

TEST_F(StudioPassSheetTest, AFreshInstallShowsNothingUnlockedAndRecordsTheVisit) {
    ZentrelStudioPassSheet sheet(ZentrelAppID::workshopBay, *graph);
    bool dismissed = false;
    // The closure holds dismissed by reference, so the tree's action may run only while this local
    // is alive.
    View tree = sheet_test::laidOut(sheet.body([&] { dismissed = true; }));
    EXPECT_TRUE(sheet_test::hasText(tree, "Studio Pass"));
    EXPECT_EQ(tree.find("studioPass.summary")->text, "0 of 12" + summaryTail);
    // The longer prefix keeps the "reward.badge" tags inside the rows out of the count.
    const auto rewards = sheet_test::tagged(tree, "reward.rw_");
    ASSERT_EQ(rewards.size(), 12u);
    for (const View* row : rewards) {
        EXPECT_EQ(sheet_test::firstSymbol(*row)->text, "lock.circle");
        EXPECT_EQ(sheet_test::firstSymbol(*row)->foreground, Color::secondary());
    }
    const auto cards = sheet_test::tagged(tree, "card.");
    // Must be fatal: the loop below indexes the snapshot's cards with the same i.
    ASSERT_EQ(cards.size(), sheet.snapshot().discoveryCards.size());
    EXPECT_EQ(cards.size(), 8u);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i]->kind(), ViewKind::button) << "a store link";
        EXPECT_EQ(cards[i]->tagValue, "card." + sheet.snapshot().discoveryCards[i].id);
    }
    EXPECT_TRUE(graph->currentProfile().visitedApps.contains(
        std::string(ZentrelAppID(ZentrelAppID::workshopBay).rawValue())));
    tree.find("toolbar.Done")->action();
    EXPECT_TRUE(dismissed);
}

TEST_F(StudioPassSheetTest, ASharedBlueprintUnlocksItsRowWithTheTargetAppOnTheBadge) {
    // Recorded before the sheet exists, so the sheet reads a graph that already holds the share.
    graph->recordBlueprintShared(ZentrelAppID::workshopBay);
    ZentrelStudioPassSheet sheet(ZentrelAppID::workshopBay, *graph);
    View tree = sheet_test::laidOut(sheet.body({}));
    EXPECT_EQ(tree.find("studioPass.summary")->text, "1 of 12" + summaryTail);
    const auto& rewards = sheet.snapshot().rewards;
    // Each expected symbol comes from the reward's own flag, so this loop proves only that rows
    // agree with the snapshot. The summary and the check on the last reward pin down which one is
    // unlocked.
    for (const auto& r : rewards) {
        const View* row = tree.find("reward." + r.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(sheet_test::firstSymbol(*row)->text, r.isUnlocked ? "checkmark.seal.fill" : "lock.circle");
        EXPECT_EQ(row->find("reward.badge")->text, r.targetApp.displayName());
    }
    ASSERT_EQ(rewards.size(), 12u);
    EXPECT_TRUE(rewards.back().isUnlocked) << "the shared-blueprint reward, counted from row 0";
    EXPECT_EQ(sheet_test::firstSymbol(*tree.find("reward.rw_universal_blueprint_pioneer"))->foreground,
              Color::mint());
}

TEST_F(StudioPassSheetTest, ARewardAlreadyInTheProfileShowsUnlocked) {
    // The reward ID is put into the profile directly and no share is recorded, so the unlocked row
    // must come from the stored ID and not from the blueprint counter.
    ZentrelStudioProfile held = graph->currentProfile();
    held.unlockedRewardIDs.insert("rw_universal_blueprint_pioneer");
    graph->mergeAndSave(held);
    ZentrelStudioPassSheet sheet(ZentrelAppID::workshopBay, *graph);
    View tree = sheet_test::laidOut(sheet.body({}));
    EXPECT_EQ(sheet_test::firstSymbol(*tree.find("reward.rw_universal_blueprint_pioneer"))->text,
              "checkmark.seal.fill");
    EXPECT_EQ(tree.find("studioPass.summary")->text, "1 of 12" + summaryTail);
}

}  // namespace
}  // namespace zentrel
