#include "Platform/Storage/RedisCloudKeyValueStore.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"
#include "ZentrelNextKit/ZeroServerNetSync/WorkspaceDevice.h"

#include <chrono>
#include <thread>

using workspace_test::Device;
using workspace_test::kBayKey;

namespace {

// Two machines on one Redis server: a save on one reaches the other's change notification and
// the other's next sync object.
TEST(ZentrelCloudWorkspaceSyncRedisTest, SaveOnOneDeviceIsSeenFromAnother) {
    const char* url = std::getenv("ZENTREL_TEST_REDIS_URL");
    ASSERT_NE(url, nullptr) << "ZENTREL_TEST_REDIS_URL is not set: run through ./build.sh test, or "
                               "`source tools/setup/test-services.sh start` first";
    const auto address = platform::RedisAddress::parse(url);
    ASSERT_TRUE(address.has_value()) << url;
    // The key is fixed by the application, so give this run a database of its own.
    auto isolated = *address;
    isolated.database = 3;

    platform::MainQueue queue;
    workspace_test::TemporaryDirectory dirA, dirB;
    const Device a(dirA.path(), std::make_shared<platform::RedisCloudKeyValueStore>(isolated, queue));
    const Device b(dirB.path(), std::make_shared<platform::RedisCloudKeyValueStore>(isolated, queue));
    std::vector<std::string> changed;
    b.cloud->addChangeObserver([&](const std::vector<std::string>& keys) {
        changed.insert(changed.end(), keys.begin(), keys.end());
    });

    zentrel::Zentrel3DBlueprint blueprint;
    blueprint.title = "Vantor · Overland Rack";
    blueprint.presetID = "Overland Rack";
    blueprint.parameters = {{"bayWidthFt", 30.5}};

    // The subscriber needs a moment to listen; keep saving until B hears of it.
    zentrel::UniversalWorkspaceLedger saved;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::find(changed.begin(), changed.end(), kBayKey) == changed.end() &&
           std::chrono::steady_clock::now() < deadline) {
        saved = a.sync()->saveBlueprint("garage_latest", blueprint);
        for (int i = 0; i < 10; ++i) {
            queue.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_NE(std::find(changed.begin(), changed.end(), kBayKey), changed.end())
        << "no change notification: is notify-keyspace-events set on the server?";

    const auto seen = b.sync()->currentLedger();
    EXPECT_EQ(seen, saved);
    EXPECT_EQ(zentrel::ZentrelUGCShareCodec::decode(seen.savedBlueprintsByID.at("garage_latest")), blueprint);
    EXPECT_FALSE(b.localLedger().has_value()) << "B only read";
}

}  // namespace
