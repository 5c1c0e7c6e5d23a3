/*
 * Checks that the cloud store options follow ZENTREL_CLOUD_KV_URL while the database file stays
 * under the temporary data directory. An unset and an empty variable both give an empty URL, and
 * other values pass through unchanged.
 */
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelCloudStore.h"

#include "Platform/Storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ZentrelCloudStoreTest, EnvironmentNamesTheBackend) {
    storage_test::TemporaryXdgHome home;
    const auto database = home.root() / "data" / "zentrel" / "cloud-kv.sqlite3";
    struct Case {
        const char* url;  // nullptr: unset
        std::string expectedUrl;
    };
    for (const Case& c :
         {Case{nullptr, ""}, Case{"", ""}, Case{"redis://127.0.0.1:6379/2", "redis://127.0.0.1:6379/2"},
          Case{"redis://user:pw@host", "redis://user:pw@host"}}) {
        if (c.url)
            setenv("ZENTREL_CLOUD_KV_URL", c.url, 1);
        else
            unsetenv("ZENTREL_CLOUD_KV_URL");
        const auto options = zentrel::cloudStoreOptionsFromEnvironment();
        EXPECT_EQ(options,
                  (platform::CloudKeyValueStoreOptions{.redisUrl = c.expectedUrl, .databaseFile = database}))
            << (c.url ? c.url : "(unset)");
    }
    // The environment belongs to the whole process, so the last row's URL must not stay set for
    // later tests.
    unsetenv("ZENTREL_CLOUD_KV_URL");
}

}  // namespace
