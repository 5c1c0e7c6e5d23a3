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

    // A subscriber needs a moment to be listening: `writer` writes the probe until `seen` is set
    // by the listening store's handler.
    static void waitUntilSubscribed(RedisCloudKeyValueStore& writer, MainQueue& queue,
                                    const std::string& probeKey, bool& seen) {
        for (int attempt = 0; attempt < 100 && !seen; ++attempt) {
            writer.write(probeKey, bytes("probe"));
            storage_test::drainUntil(
                queue, [&] { return seen; }, std::chrono::milliseconds(20));
        }
    }

    // Other tests share the server and run at the same time: only this test's keys count.
    bool ours(const std::string& key) const { return key.starts_with(prefix); }

    RedisAddress address;
    std::string prefix;
};

TEST_F(RedisCloudKeyValueStoreRedisTest, SaveOnOneStoreIsSeenAndReportedByAnother) {
    MainQueue queue;
    RedisCloudKeyValueStore writer(address, queue);
    RedisCloudKeyValueStore reader(address, queue);
    std::vector<std::string> readerKeys, writerKeys;
    bool readerHeard = false, writerHeard = false;
    const std::string toReader = prefix + "probe.reader", toWriter = prefix + "probe.writer";
    reader.addChangeObserver([&](const std::vector<std::string>& keys) {
        for (const auto& k : keys) {
            if (k == toReader) {
                readerHeard = true;
            } else if (ours(k)) {
                readerKeys.push_back(k);
            }
        }
    });
    writer.addChangeObserver([&](const std::vector<std::string>& keys) {
        for (const auto& k : keys) {
            if (k == toWriter) {
                writerHeard = true;
            } else if (ours(k)) {
                writerKeys.push_back(k);
            }
        }
    });
    // Both must listen before the real write, or the writer could not recognise its own echo.
    waitUntilSubscribed(writer, queue, toReader, readerHeard);
    waitUntilSubscribed(reader, queue, toWriter, writerHeard);
    ASSERT_TRUE(readerHeard && writerHeard)
        << "no keyspace notification: is notify-keyspace-events set on the server?";
    writerKeys.clear();  // a probe echo from before the subscription was confirmed

    const std::string key = prefix + "workspace crdt \"quoted\"\r\nSET x y";
    const ByteValue value{0, 0xff, '{', '}', 0};
    ASSERT_TRUE(writer.write(key, value));
    EXPECT_EQ(reader.read(key), value);
    ASSERT_TRUE(storage_test::drainUntil(queue, [&] { return !readerKeys.empty(); }));
    EXPECT_EQ(readerKeys, std::vector<std::string>{key});
    EXPECT_TRUE(writerKeys.empty()) << "own writes must not be reported";
    EXPECT_FALSE(reader.read(prefix + "absent").has_value());
}

// A store that writes at once, before its subscriber listens, must not mistake another writer's
// later change of that key for the echo of its own write.
TEST_F(RedisCloudKeyValueStoreRedisTest, EarlyOwnWriteDoesNotHideALaterExternalChange) {
    MainQueue queue;
    const std::string key = prefix + "early";
    RedisCloudKeyValueStore early(address, queue);
    ASSERT_TRUE(early.write(key, bytes("mine")));
    RedisCloudKeyValueStore other(address, queue);
    std::vector<std::string> earlyKeys;
    bool probed = false;
    const std::string probe = prefix + "probe";
    early.addChangeObserver([&](const std::vector<std::string>& keys) {
        for (const auto& k : keys) {
            if (k == probe) {
                probed = true;
            } else if (ours(k)) {
                earlyKeys.push_back(k);
            }
        }
    });
    waitUntilSubscribed(other, queue, probe, probed);
    ASSERT_TRUE(probed);
    earlyKeys.clear();  // the early write's own echo, if the subscription was already up

    ASSERT_TRUE(other.write(key, bytes("theirs")));
    ASSERT_TRUE(storage_test::drainUntil(queue, [&] { return !earlyKeys.empty(); }));
    EXPECT_EQ(earlyKeys, std::vector<std::string>{key});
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
