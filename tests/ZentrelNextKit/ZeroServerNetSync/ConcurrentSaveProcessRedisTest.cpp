#include "Platform/Storage/RedisCloudKeyValueStore.h"
#include "ZentrelNextKit/ZeroServerNetSync/ConcurrentSaveProcesses.h"
#include "ZentrelNextKit/ZeroServerNetSync/WorkspaceDevice.h"

namespace {

using namespace concurrent_save_test;

// The distributed cloud store: every process talks to one real Redis server, while the local
// preferences stay one SQLite file of the home.
TEST(ConcurrentSaveProcessRedisTest, EveryAcknowledgedSaveOfSeveralProcessesIsInBothStores) {
    const char* url = std::getenv("ZENTREL_TEST_REDIS_URL");
    ASSERT_NE(url, nullptr) << "ZENTREL_TEST_REDIS_URL is not set: run through ./build.sh test, or "
                               "`source tools/setup/test-services.sh start` first";
    auto address = platform::RedisAddress::parse(url);
    ASSERT_TRUE(address.has_value()) << url;
    // The keys are fixed by the application, so this run has a database of its own.
    address->database = 5;
    const std::string isolatedURL = "redis://" + address->host + ":" + std::to_string(address->port) + "/5";

    constexpr int savers = 4, saves = 40;
    workspace_test::TemporaryDirectory home;
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    setenv("ZENTREL_CLOUD_KV_URL", isolatedURL.c_str(), 1);

    platform::MainQueue queue;
    platform::RedisCloudKeyValueStore cloud(*address, queue);
    // Whatever an earlier run left is made unreadable, so it counts as absent.
    ASSERT_TRUE(cloud.write(kLedgerKey, {'-'}));
    ASSERT_TRUE(cloud.write(zentrel::ZentrelPortfolioGraph::storageKey, {'-'}));

    const std::string run = runSavers(home.path(), savers, saves);
    unsetenv("ZENTREL_CLOUD_KV_URL");

    platform::LocalPreferences local(platform::LocalPreferences::databasePath("com.zentrel.workshopbay3d"));
    const Missing blueprints = missingBlueprints(run, savers, saves, local, cloud);
    const Missing milestones = missingMilestones(run, savers, saves, local, cloud);
    EXPECT_EQ(blueprints.fromLocal, 0) << "of " << savers * saves << " acknowledged blueprint saves";
    EXPECT_EQ(blueprints.fromCloud, 0) << "of " << savers * saves << " acknowledged blueprint saves";
    EXPECT_EQ(milestones.fromLocal, 0) << "of " << savers * saves << " acknowledged profile reports";
    EXPECT_EQ(milestones.fromCloud, 0) << "of " << savers * saves << " acknowledged profile reports";
}

}  // namespace
