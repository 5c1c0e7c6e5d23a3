#include "Platform/Storage/RedisCloudKeyValueStore.h"

#include "Platform/Storage/StorageTestSupport.h"

#include <algorithm>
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

TEST_F(RedisCloudKeyValueStoreRedisTest, MergedWritesOfRacingStoresLoseNothingAndReportOthersOnly) {
    MainQueue queue;
    std::vector<std::unique_ptr<RedisCloudKeyValueStore>> stores;
    for (int i = 0; i < 4; ++i) stores.push_back(std::make_unique<RedisCloudKeyValueStore>(address, queue));
    std::vector<std::vector<std::string>> heard(stores.size());
    for (std::size_t i = 0; i < stores.size(); ++i) {
        stores[i]->addChangeObserver([&heard, i, this](const std::vector<std::string>& keys) {
            for (const auto& k : keys)
                if (ours(k)) heard[i].push_back(k);
        });
    }
    bool listening = false;
    const std::string probe = prefix + "probe";
    stores[1]->addChangeObserver([&](const std::vector<std::string>& keys) {
        listening = listening || std::find(keys.begin(), keys.end(), probe) != keys.end();
    });
    waitUntilSubscribed(*stores[0], queue, probe, listening);
    ASSERT_TRUE(listening);
    storage_test::drainUntil(
        queue, [] { return false; }, std::chrono::milliseconds(100));
    for (auto& h : heard) h.clear();

    const std::string key = prefix + "doc";
    const auto expected = storage_test::mergeFromThreads(4, 40, [&](int writer, const std::string& line) {
        const ByteValue now = stores[static_cast<std::size_t>(writer)]->writeMerged(
            key, bytes(line), storage_test::unionOfLines);
        EXPECT_TRUE(storage_test::linesOf(now).contains(line));
    });
    for (const auto& store : stores) EXPECT_FALSE(store->hasPendingWrites());
    EXPECT_EQ(storage_test::linesOf(stores[0]->read(key)), expected);

    // One more merged write by store 0: the others hear of it, store 0 does not.
    stores[0]->writeMerged(key, bytes("last"), storage_test::unionOfLines);
    EXPECT_TRUE(storage_test::drainUntil(queue, [&] {
        return std::count(heard[1].begin(), heard[1].end(), key) > 0 &&
               std::count(heard[3].begin(), heard[3].end(), key) > 0;
    }));
    // Notifications reach a store in the server's order: a marker written after a write is
    // heard after it, so everything before the marker has been told.
    const auto heardMarker = [&](const std::string& marker) {
        stores[2]->write(marker, bytes("m"));
        return storage_test::drainUntil(
            queue, [&] { return std::count(heard[0].begin(), heard[0].end(), marker) > 0; });
    };
    ASSERT_TRUE(heardMarker(prefix + "marker1"));
    heard[0].clear();
    stores[0]->writeMerged(key, bytes("quiet"), storage_test::unionOfLines);
    ASSERT_TRUE(heardMarker(prefix + "marker2"));
    EXPECT_EQ(std::count(heard[0].begin(), heard[0].end(), key), 0) << "own merged write reported";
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
