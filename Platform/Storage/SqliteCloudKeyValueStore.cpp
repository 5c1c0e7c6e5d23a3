/*
 * Keeps key-value pairs in one SQLite table and finds out what other connections changed there.
 * Reads and writes run on the caller's thread over a connection guarded by dbMutex_; if opening it
 * failed, the next call tries again. A write stamps its row with the next sequence number and this
 * store's id. The watcher thread, on a second connection, asks for rows past the last number it
 * saw and passes on the keys that carry a foreign id.
 */
#include "Platform/Storage/SqliteCloudKeyValueStore.h"

#include "Platform/Storage/StoragePaths.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>

namespace platform {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS cloud_kv("
    "key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL, seq INTEGER NOT NULL, writer TEXT NOT NULL)"
    " WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS cloud_kv_seq ON cloud_kv(seq);";

// The process id separates running processes, the counter separates stores within one process, and
// the random part covers a process id that the system hands out again. The first store in process
// 4321 might get 4321-0-987654.
std::string makeWriterID() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    return std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(random());
}

// Both connections come through here, in either order, so the schema has to be harmless when the
// table already exists. Null means that some step failed; the callers keep their pointer empty and
// try again later.
std::unique_ptr<SqliteDatabase> openDatabase(const std::filesystem::path& file) {
    if (file.empty() || !ensurePrivateDirectory(file.parent_path())) return nullptr;
    auto db = SqliteDatabase::open(file, kSqliteBusyTimeoutMs);
    if (!db || !db->execRetryingBusy(kSchema)) return nullptr;
    return db;
}

// Yields 0 for an empty table and also on failure. The first row written gets 1, so a watcher that
// starts from 0 looks at every row.
std::int64_t maxSeq(SqliteDatabase& db) {
    SqliteStatement select(db.handle(), "SELECT ifnull(max(seq), 0) FROM cloud_kv");
    return select.valid() && select.step() == SQLITE_ROW ? select.columnInt64(0) : 0;
}

}  // namespace

SqliteCloudKeyValueStore::SqliteCloudKeyValueStore(std::filesystem::path databaseFile, MainQueue& queue)
    : CloudKeyValueStore(queue), file_(std::move(databaseFile)), writerID_(makeWriterID()) {
    {
        std::lock_guard lock(dbMutex_);
        openLocked();
        // Rows up to this number count as already known. The thread starts after the assignment,
        // which is why watch() can read startSeq_ without a lock.
        if (db_) startSeq_ = maxSeq(*db_);
    }
    watcher_ = std::thread([this] { watch(); });
}

SqliteCloudKeyValueStore::~SqliteCloudKeyValueStore() {
    {
        std::lock_guard lock(watchMutex_);
        stop_ = true;
    }
    watchWake_.notify_all();
    // The watcher uses the members until it leaves its loop, so they must not be destroyed before
    // the join returns.
    watcher_.join();
}

bool SqliteCloudKeyValueStore::openLocked() {
    if (!db_) db_ = openDatabase(file_);
    return db_ != nullptr;
}

std::optional<ByteValue> SqliteCloudKeyValueStore::doRead(std::string_view key) {
    std::lock_guard lock(dbMutex_);
    if (!openLocked()) return std::nullopt;
    SqliteStatement select(db_->handle(), "SELECT value FROM cloud_kv WHERE key = ?1");
    // A missing key and a database error both come back as none, while a stored empty value comes
    // back as an empty ByteValue.
    if (!select.valid() || !select.bindText(1, key) || select.step() != SQLITE_ROW) return std::nullopt;
    return select.columnBlob(0);
}

// Rewriting a key moves its row past all others: with a at 5 and b at 6, writing a again gives it
// 7, and a watcher that stopped at 6 finds a alone. Several writes to one key between two polls
// show up as one row with the last writer's id.
bool SqliteCloudKeyValueStore::upsertLocked(std::string_view key, const ByteValue& value) {
    // Inside an IMMEDIATE transaction: the next sequence number is computed under the write lock.
    SqliteStatement upsert(db_->handle(),
                           "INSERT INTO cloud_kv(key, value, seq, writer) "
                           "VALUES(?1, ?2, (SELECT ifnull(max(seq), 0) + 1 FROM cloud_kv), ?3) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value, seq = excluded.seq, "
                           "writer = excluded.writer");
    return upsert.valid() && upsert.bindText(1, key) && upsert.bindBlob(2, value) &&
           upsert.bindText(3, writerID_) && upsert.step() == SQLITE_DONE;
}

bool SqliteCloudKeyValueStore::doWrite(std::string_view key, const ByteValue& value) {
    std::lock_guard lock(dbMutex_);
    if (!openLocked()) return false;
    if (!db_->exec("BEGIN IMMEDIATE")) return false;
    if (!upsertLocked(key, value) || !db_->exec("COMMIT")) {
        // A failed rollback leaves nothing to undo: SQLite has ended the transaction itself.
        static_cast<void>(db_->exec("ROLLBACK"));
        return false;
    }
    return true;
}

std::optional<ByteValue> SqliteCloudKeyValueStore::doWriteMerged(std::string_view key,
                                                                 const ByteValue& incoming,
                                                                 const MergeFunction& merge) {
    // The mutex stays held while merge runs, so a merge that called back into this store would
    // deadlock. upsertLocked relies on the transaction that mergeValue has opened by then.
    std::lock_guard lock(dbMutex_);
    if (!openLocked()) return std::nullopt;
    return db_->mergeValue("SELECT value FROM cloud_kv WHERE key = ?1", key, incoming, merge,
                           [&](const ByteValue& merged) { return upsertLocked(key, merged); });
}

void SqliteCloudKeyValueStore::doSynchronize() {
    {
        std::lock_guard lock(watchMutex_);
        checkNow_ = true;
    }
    watchWake_.notify_all();
}

void SqliteCloudKeyValueStore::checkForChanges(SqliteDatabase& db, std::int64_t& dataVersion,
                                               std::int64_t& lastSeq) {
    // data_version moves only when another connection commits, so an idle poll costs one pragma.
    SqliteStatement version(db.handle(), "PRAGMA data_version");
    if (!version.valid() || version.step() != SQLITE_ROW) return;
    const std::int64_t now = version.columnInt64(0);
    if (now == dataVersion) return;
    dataVersion = now;

    SqliteStatement select(db.handle(), "SELECT key, seq, writer FROM cloud_kv WHERE seq > ?1 ORDER BY seq");
    if (!select.valid() || !select.bindInt64(1, lastSeq)) return;
    std::vector<std::string> changed;
    while (select.step() == SQLITE_ROW) {
        // Our own rows move the mark forward too; otherwise they would be read again at each later
        // change.
        lastSeq = std::max(lastSeq, select.columnInt64(1));
        if (select.columnText(2) != writerID_) changed.push_back(select.columnText(0));
    }
    reportExternalChange(std::move(changed));
}

void SqliteCloudKeyValueStore::watch() {
    // The watcher has its own connection: a connection's data_version ignores its own commits,
    // and the main connection must never wait for the watcher.
    std::unique_ptr<SqliteDatabase> db;
    // No version that SQLite reports equals -1, so the first check looks at the rows and finds
    // writes made between construction and the opening of this connection.
    std::int64_t dataVersion = -1;
    std::optional<std::int64_t> lastSeq = startSeq_;
    std::unique_lock lock(watchMutex_);
    while (!stop_) {
        watchWake_.wait_for(lock, kPollInterval, [this] { return stop_ || checkNow_; });
        if (stop_) break;
        // Cleared before the unlock: a synchronize that arrives during the check sets it again,
        // and the next wait returns at once.
        checkNow_ = false;
        lock.unlock();
        if (!db) db = openDatabase(file_);
        if (db && !lastSeq) lastSeq = maxSeq(*db);
        if (db) checkForChanges(*db, dataVersion, *lastSeq);
        lock.lock();
    }
}

}  // namespace platform
