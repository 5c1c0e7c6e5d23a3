/*
 * Checks that stores opened on the same SQLite file share values, tell each other about changes,
 * and keep writes they cannot yet deliver. Each test makes a temporary directory, then a queue,
 * then its stores. Reports of changes arrive on the queue and reach the observers when the test
 * drains it, so assertions about reports come after a drain. One test also needs a second process,
 * for which the executable runs itself again and leaves during static initialisation.
 */
#include "Platform/Storage/SqliteCloudKeyValueStore.h"

#include "Platform/Storage/StorageTestSupport.h"
#include "support/Process.h"

#include <unistd.h>

#include <cstdio>

using platform::ByteValue;
using platform::MainQueue;
using platform::SqliteCloudKeyValueStore;
using storage_test::bytes;

namespace {

// The second process of the two-process test is this executable started again with these
// variables set: it writes one value through its own store and exits before any test runs.
const bool childWriter = [] {
    const char* file = std::getenv("VANTOR_TEST_CLOUD_WRITE_FILE");
    const char* key = std::getenv("VANTOR_TEST_CLOUD_WRITE_KEY");
    // Both variables must be set for the child role; a normal run falls through here and goes on
    // to the tests.
    if (!file || !key) return false;
    MainQueue queue;
    bool ok = false;
    {
        // The inner scope destroys the store before `_exit`, which runs no destructors.
        SqliteCloudKeyValueStore store(file, queue);
        ok = store.write(key, bytes("from the other process"));
    }
    // `_exit` does not flush stdio buffers either, so anything printed would be lost without this.
    std::fflush(nullptr);
    _exit(ok ? 0 : 3);
}();

// The observer captures `this`, so a log must stay at the same address, and alive, for as long as
// the queue may deliver reports to it.
struct ChangeLog {
    std::vector<std::string> keys;
    void attach(platform::CloudKeyValueStore& store) {
        store.addChangeObserver([this](const std::vector<std::string>& changed) {
            keys.insert(keys.end(), changed.begin(), changed.end());
        });
    }
};

TEST(SqliteCloudKeyValueStoreTest, WriteOnOneStoreIsReadAndReportedByAnother) {
    // Declared first and so destroyed last: the queue and the stores are gone before the directory
    // is removed.
    storage_test::TemporaryXdgHome home;
    const auto file = home.cloudDatabase();
    MainQueue queue;
    SqliteCloudKeyValueStore writer(file, queue);
    SqliteCloudKeyValueStore reader(file, queue);
    ChangeLog writerLog, readerLog;
    writerLog.attach(writer);
    readerLog.attach(reader);

    // The quotes, semicolon and comment marker would break a statement that had the key pasted
    // into its text; the zero bytes in the value would expose any handling as a C string.
    const std::string key = "com.zentrel.workspace_crdt.x'\"; --";
    ASSERT_TRUE(writer.write(key, ByteValue{0, 'a', 0}));
    EXPECT_EQ(reader.read(key), (ByteValue{0, 'a', 0}));
    EXPECT_TRUE(reader.synchronize());
    ASSERT_TRUE(storage_test::drainUntil(queue, [&] { return !readerLog.keys.empty(); }));
    EXPECT_EQ(readerLog.keys, std::vector<std::string>{key});
    // A store is not told about its own writes.
    EXPECT_TRUE(writerLog.keys.empty());
}

TEST(SqliteCloudKeyValueStoreTest, NoReportAfterTheStoreIsGone) {
    storage_test::TemporaryXdgHome home;
    const auto file = home.cloudDatabase();
    MainQueue queue;
    int reports = 0;
    {
        SqliteCloudKeyValueStore writer(file, queue);
        auto reader = std::make_unique<SqliteCloudKeyValueStore>(file, queue);
        reader->addChangeObserver([&](const std::vector<std::string>&) { ++reports; });
        ASSERT_TRUE(writer.write("k", bytes("v")));
        // Wait until the report is queued, then drop the store before the queue runs it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Only polls: `drainUntil` would run the report, and it must still be waiting when the
        // reader is destroyed.
        while (queue.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Without a queued report, the final count of zero would prove nothing.
        ASSERT_FALSE(queue.empty());
        reader.reset();
    }
    queue.drain();
    EXPECT_EQ(reports, 0);
}

TEST(SqliteCloudKeyValueStoreTest, ChangeWrittenByAnotherProcessReachesTheNotification) {
    storage_test::TemporaryXdgHome home;
    const auto file = home.cloudDatabase();
    MainQueue queue;
    SqliteCloudKeyValueStore store(file, queue);
    ChangeLog log;
    log.attach(store);

    const auto child = test_support::run({test_support::currentExecutable().string()},
                                         {.env = {"VANTOR_TEST_CLOUD_WRITE_FILE=" + file.string(),
                                                  "VANTOR_TEST_CLOUD_WRITE_KEY=com.zentrel.shared"}});
    // The child exits with 0 only if its write returned true, and with 3 if it returned false.
    ASSERT_EQ(child.exitCode, 0) << child.out << child.err << child.startError;

    ASSERT_TRUE(storage_test::drainUntil(queue, [&] { return !log.keys.empty(); }));
    EXPECT_EQ(log.keys, std::vector<std::string>{"com.zentrel.shared"});
    EXPECT_EQ(store.read("com.zentrel.shared"), bytes("from the other process"));
}

TEST(SqliteCloudKeyValueStoreTest, MergedWritesOfSeveralStoresOnOneFileLoseNothing) {
    storage_test::TemporaryXdgHome home;
    const auto file = home.cloudDatabase();
    MainQueue queue;
    std::vector<std::unique_ptr<SqliteCloudKeyValueStore>> stores;
    for (int i = 0; i < 4; ++i) stores.push_back(std::make_unique<SqliteCloudKeyValueStore>(file, queue));
    // Four threads, each with its own store, merge 50 lines apiece into one key, so the result
    // must hold 200 lines, "w0.0" to "w3.49".
    const auto expected = storage_test::mergeFromThreads(4, 50, [&](int writer, const std::string& line) {
        const ByteValue now = stores[static_cast<std::size_t>(writer)]->writeMerged(
            "com.zentrel.doc", bytes(line), storage_test::unionOfLines);
        EXPECT_TRUE(storage_test::linesOf(now).contains(line));
    });
    for (const auto& store : stores) EXPECT_FALSE(store->hasPendingWrites());
    EXPECT_EQ(storage_test::linesOf(stores[0]->read("com.zentrel.doc")), expected);
}

TEST(SqliteCloudKeyValueStoreTest, UnreachableDatabaseKeepsWritesPending) {
    storage_test::TemporaryXdgHome home;
    // A regular file where the directory should be: the database cannot be created.
    const auto blocker = home.root() / "blocked";
    std::FILE* f = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    MainQueue queue;
    SqliteCloudKeyValueStore store(blocker / "cloud.sqlite3", queue);
    EXPECT_FALSE(store.write("k", bytes("kept")));
    EXPECT_TRUE(store.hasPendingWrites());
    EXPECT_EQ(store.read("k"), bytes("kept"));
    EXPECT_FALSE(store.synchronize());

    // Merged writes wait too, folded into one pending value.
    EXPECT_EQ(store.writeMerged("doc", bytes("a"), storage_test::unionOfLines), bytes("a"));
    // The first merge had nothing to join and returned "a" as given; this one runs the union,
    // which ends each line with a newline.
    EXPECT_EQ(store.writeMerged("doc", bytes("b"), storage_test::unionOfLines), bytes("a\nb\n"));

    // Once the place is usable, the next synchronise delivers the pending values; the merged one
    // joins what another writer stored meanwhile instead of replacing it.
    std::filesystem::remove(blocker);
    SqliteCloudKeyValueStore other(blocker / "cloud.sqlite3", queue);
    other.writeMerged("doc", bytes("c"), storage_test::unionOfLines);
    // Merging the pending "a" and "b" into the stored "c" gives all three lines; a plain overwrite
    // would lose "c".
    EXPECT_TRUE(store.synchronize());
    EXPECT_FALSE(store.hasPendingWrites());
    EXPECT_EQ(other.read("k"), bytes("kept"));
    EXPECT_EQ(storage_test::linesOf(other.read("doc")), (std::set<std::string>{"a", "b", "c"}));
}

}  // namespace

TEST(SqliteCloudKeyValueStoreTest, EveryObserverHearsAReportUntilRemoved) {
    storage_test::TemporaryXdgHome home;
    const auto file = home.cloudDatabase();
    MainQueue queue;
    SqliteCloudKeyValueStore writer(file, queue);
    SqliteCloudKeyValueStore reader(file, queue);
    int first = 0, second = 0;
    const auto token = reader.addChangeObserver([&](const std::vector<std::string>&) { ++first; });
    reader.addChangeObserver([&](const std::vector<std::string>&) { ++second; });

    ASSERT_TRUE(writer.write("k", bytes("one")));
    reader.synchronize();
    // Waits for exactly one call, so a report delivered twice in one drain would time out here.
    ASSERT_TRUE(storage_test::drainUntil(queue, [&] { return second == 1; }));
    EXPECT_EQ(first, 1);

    reader.removeChangeObserver(token);
    ASSERT_TRUE(writer.write("k", bytes("two")));
    reader.synchronize();
    // The second observer reaching 2 proves the report was delivered, so `first` staying at 1 is
    // due to the removal.
    ASSERT_TRUE(storage_test::drainUntil(queue, [&] { return second == 2; }));
    EXPECT_EQ(first, 1);
}
