#include "Platform/Storage/RedisCloudKeyValueStore.h"

#include "Platform/Storage/StorageTestSupport.h"

#include <random>

using platform::ByteValue;
using platform::MainQueue;
using platform::RedisAddress;
using platform::RedisCloudKeyValueStore;
using storage_test::bytes;

namespace {

class RedisCloudKeyValueStoreRedisTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* url = std::getenv("ZENTREL_TEST_REDIS_URL");
        ASSERT_NE(url, nullptr) << "ZENTREL_TEST_REDIS_URL is not set: run through ./build.sh test, or "
                                   "`source tools/setup/test-services.sh start` first";
        const auto parsed = RedisAddress::parse(url);
        ASSERT_TRUE(parsed.has_value()) << "unusable ZENTREL_TEST_REDIS_URL " << url;
        address = *parsed;
        // Keys unique to this run, so parallel tests on the one server never meet.
        prefix = "com.zentrel.test." + std::to_string(std::random_device{}()) + ".";
    }

    // A subscriber needs a moment to be listening before a write can reach it.
    static void waitUntilSubscribed(RedisCloudKeyValueStore& writer, RedisCloudKeyValueStore& reader,
                                    MainQueue& queue, const std::string& probeKey, bool& seen) {
        for (int attempt = 0; attempt < 100 && !seen; ++attempt) {
            writer.write(probeKey, bytes("probe"));
            storage_test::drainUntil(queue, [&] { return seen; }, std::chrono::milliseconds(20));
        }
        (void)reader;
    }

    RedisAddress address;
    std::string prefix;
};

TEST_F(RedisCloudKeyValueStoreRedisTest, SaveOnOneStoreIsSeenAndReportedByAnother) {
    MainQueue queue;
    RedisCloudKeyValueStore writer(address, queue);
    RedisCloudKeyValueStore reader(address, queue);
    std::vector<std::string> readerKeys, writerKeys;
    bool probed = false;
    const std::string probe = prefix + "probe";
    reader.setChangeHandler([&](const std::vector<std::string>& keys) {
        for (const auto& k : keys) (k == probe ? probed = true : (readerKeys.push_back(k), true));
    });
    writer.setChangeHandler([&](const std::vector<std::string>& keys) {
        writerKeys.insert(writerKeys.end(), keys.begin(), keys.end());
    });
    waitUntilSubscribed(writer, reader, queue, probe, probed);
    ASSERT_TRUE(probed) << "no keyspace notification: is notify-keyspace-events set on the server?";

    const std::string key = prefix + "workspace crdt \"quoted\"\r\nSET x y";
    const ByteValue value{0, 0xff, '{', '}', 0};
    ASSERT_TRUE(writer.write(key, value));
    EXPECT_EQ(reader.read(key), value);
    ASSERT_TRUE(storage_test::drainUntil(queue, [&] { return !readerKeys.empty(); }));
    EXPECT_EQ(readerKeys, std::vector<std::string>{key});
    EXPECT_TRUE(writerKeys.empty()) << "own writes must not be reported";
    EXPECT_FALSE(reader.read(prefix + "absent").has_value());
}

TEST_F(RedisCloudKeyValueStoreRedisTest, SelectedDatabaseIsSeparate) {
    MainQueue queue;
    RedisAddress other = address;
    other.database = 5;
    RedisCloudKeyValueStore db0(address, queue);
    RedisCloudKeyValueStore db5(other, queue);
    ASSERT_TRUE(db5.write(prefix + "k", bytes("five")));
    EXPECT_EQ(db5.read(prefix + "k"), bytes("five"));
    EXPECT_FALSE(db0.read(prefix + "k").has_value());
}

}  // namespace
