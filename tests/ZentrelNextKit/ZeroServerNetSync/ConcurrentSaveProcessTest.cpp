/*
 * Runs several saver processes against one temporary home, then opens that home's two SQLite
 * databases itself and counts the acknowledged entries absent from each. The environment is
 * prepared first, the savers run to their end, and only then are the stores read, so nothing is
 * still writing during the count.
 */
#include "Platform/Storage/SqliteCloudKeyValueStore.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelCloudStore.h"
#include "ZentrelNextKit/ZeroServerNetSync/ConcurrentSaveProcesses.h"
#include "ZentrelNextKit/ZeroServerNetSync/WorkspaceDevice.h"

namespace {

using namespace concurrent_save_test;

// The embedded stores: both the local preferences and the cloud store are SQLite files that
// every process of the home opens.
TEST(ConcurrentSaveProcessTest, EveryAcknowledgedSaveOfSeveralProcessesIsInBothStores) {
    constexpr int savers = 4, saves = 40;
    workspace_test::TemporaryDirectory home;
    // These must be set before runSavers, which copies the current environment into each child.
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    unsetenv("ZENTREL_CLOUD_KV_URL");

    const std::string run = runSavers(home.path(), savers, saves);

    platform::LocalPreferences local(platform::LocalPreferences::databasePath("com.zentrel.workshopbay3d"));
    platform::MainQueue queue;
    platform::SqliteCloudKeyValueStore cloud(zentrel::cloudStoreOptionsFromEnvironment().databaseFile, queue);
    const Missing blueprints = missingBlueprints(run, savers, saves, local, cloud);
    const Missing milestones = missingMilestones(run, savers, saves, local, cloud);
    // 4 savers of 40 saves make 160 expected entries of each kind.
    EXPECT_EQ(blueprints.fromLocal, 0) << "of " << savers * saves << " acknowledged blueprint saves";
    EXPECT_EQ(blueprints.fromCloud, 0) << "of " << savers * saves << " acknowledged blueprint saves";
    EXPECT_EQ(milestones.fromLocal, 0) << "of " << savers * saves << " acknowledged profile reports";
    EXPECT_EQ(milestones.fromCloud, 0) << "of " << savers * saves << " acknowledged profile reports";
}

}  // namespace
