/*
 * Opens the process-wide key-value store on first use, with options taken from the environment.
 */
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelCloudStore.h"

#include "Platform/Storage/StoragePaths.h"

#include <cstdlib>

namespace zentrel {

platform::CloudKeyValueStoreOptions cloudStoreOptionsFromEnvironment() {
    const char* url = std::getenv("ZENTREL_CLOUD_KV_URL");
    return {.redisUrl = url ? url : "",
            .databaseFile = platform::dataHome() / "zentrel" / "cloud-kv.sqlite3"};
}

std::shared_ptr<platform::CloudKeyValueStore> sharedCloudStore() {
    // Initialised once, even when threads race on the first call; changing the variable afterwards
    // has no effect on this store.
    static const std::shared_ptr<platform::CloudKeyValueStore> store =
        platform::CloudKeyValueStore::open(cloudStoreOptionsFromEnvironment(), platform::MainQueue::main());
    return store;
}

}  // namespace zentrel
