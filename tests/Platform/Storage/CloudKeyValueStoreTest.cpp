/*
 * Checks how a cloud key-value store is chosen and how it acts without its server. A Redis address
 * is parsed from a URL, an unreachable Redis store has to hold on to its writes, and the open
 * function turns its options into a Redis, SQLite or unavailable store. No test needs a running
 * Redis server.
 */
#include "Platform/Storage/RedisCloudKeyValueStore.h"
#include "Platform/Storage/SqliteCloudKeyValueStore.h"

#include "Platform/Storage/StorageTestSupport.h"

using platform::RedisAddress;

namespace {

TEST(RedisAddressTest, ParsesHostPortAndDatabase) {
    // A missing port becomes 6379 and a missing database 0, while a port that is present must be a
    // number from 1 to 65535. The brackets around an IPv6 host are stripped. URLs with a user or
    // password part are refused as a whole.
    const struct {
        const char* url;
        bool ok;
        const char* host;
        int port;
        int database;
    } cases[] = {
        {"redis://127.0.0.1:6380", true, "127.0.0.1", 6380, 0},
        {"redis://cache.local", true, "cache.local", 6379, 0},
        {"redis://host:7000/3", true, "host", 7000, 3},
        {"redis://host:7000/", true, "host", 7000, 0},
        {"redis://[::1]:6390", true, "::1", 6390, 0},
        {"redis://:secret@host:6379", false, "", 0, 0},
        {"redis://user:pw@host", false, "", 0, 0},
        {"redis://host:0", false, "", 0, 0},
        {"redis://host:65536", false, "", 0, 0},
        {"redis://host:", false, "", 0, 0},
        {"redis://host:12ab", false, "", 0, 0},
        {"redis://host/x", false, "", 0, 0},
        {"redis://", false, "", 0, 0},
        {"http://host:6379", false, "", 0, 0},
        {"host:6379", false, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto address = RedisAddress::parse(c.url);
        ASSERT_EQ(address.has_value(), c.ok);
        // A refused URL has no address to look into.
        if (!c.ok) continue;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->database, c.database);
    }
}

TEST(RedisCloudKeyValueStoreTest, UnreachableServerKeepsWritesPendingWithoutStalling) {
    // Nothing listens on a port we just had and closed.
    platform::MainQueue queue;
    platform::RedisCloudKeyValueStore store(RedisAddress{"127.0.0.1", 1, 0}, queue);
    const auto start = std::chrono::steady_clock::now();
    // False means the value has not reached the server, not that it is lost: the read below still
    // finds it.
    EXPECT_FALSE(store.write("k", storage_test::bytes("kept")));
    EXPECT_FALSE(store.write("k2", storage_test::bytes("also kept")));
    EXPECT_FALSE(store.synchronize());
    // The limit covers both writes and the synchronize together, so a wait for a connection in any
    // of them counts against the same second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(store.read("k"), storage_test::bytes("kept"));
    EXPECT_TRUE(store.hasPendingWrites());
}

TEST(CloudKeyValueStoreTest, OptionsChooseTheBackend) {
    storage_test::TemporaryXdgHome home;
    platform::MainQueue queue;
    const auto open = [&](std::string url) {
        return platform::CloudKeyValueStore::open(
            {.redisUrl = std::move(url), .databaseFile = home.cloudDatabase()}, queue);
    };
    // The store is a temporary that lives until the end of this statement, so the cast pointer may
    // be compared with null but not kept.
    EXPECT_NE(dynamic_cast<platform::SqliteCloudKeyValueStore*>(open("").get()), nullptr);
    EXPECT_TRUE(std::filesystem::exists(home.cloudDatabase()));
    EXPECT_NE(dynamic_cast<platform::RedisCloudKeyValueStore*>(open("redis://127.0.0.1:1").get()), nullptr);
    // An address that can't be parsed gives the unavailable store. It does not fall back to
    // SQLite, where values would stay on this machine unnoticed.
    EXPECT_NE(dynamic_cast<platform::UnavailableCloudKeyValueStore*>(open("redis://user:pw@host").get()),
              nullptr);
}

}  // namespace
