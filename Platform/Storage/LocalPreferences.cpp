/*
 * Stores byte values in one SQLite table that is opened on first use. Reads and writes take
 * mutex_, let openLocked() provide the connection and then run their statement; while opening
 * fails, db_ stays empty and the next call tries again. Plain and merged writes share
 * upsertLocked(), which relies on its caller for both the lock and the open database.
 */
#include "Platform/Storage/LocalPreferences.h"

#include "Platform/Storage/StoragePaths.h"

#include <map>

namespace platform {
namespace {}  // namespace

std::filesystem::path LocalPreferences::databasePath(std::string_view applicationID) {
    // The empty path is the mark of a refused identifier: openLocked() stops on it, so reads find
    // nothing and writes fail.
    if (!isSafeFileName(applicationID)) return {};
    return configHome() / std::string(applicationID) / "preferences.sqlite3";
}

LocalPreferences::LocalPreferences(std::filesystem::path databaseFile) : file_(std::move(databaseFile)) {}

std::shared_ptr<LocalPreferences> LocalPreferences::shared(std::string_view applicationID) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<LocalPreferences>, std::less<>> instances;
    // Held from lookup to insertion, so two threads asking first for the same identifier get one
    // instance and one connection.
    std::lock_guard lock(mutex);
    auto found = instances.find(applicationID);
    if (found == instances.end()) {
        found = instances
                    .emplace(std::string(applicationID),
                             std::make_shared<LocalPreferences>(databasePath(applicationID)))
                    .first;
    }
    return found->second;
}

bool LocalPreferences::openLocked() {
    if (db_) return true;
    if (file_.empty() || !ensurePrivateDirectory(file_.parent_path())) return false;
    auto db = SqliteDatabase::open(file_, kSqliteBusyTimeoutMs);
    if (!db || !db->execRetryingBusy("CREATE TABLE IF NOT EXISTS preferences("
                                     "key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL) WITHOUT ROWID")) {
        return false;
    }
    // Set only once the table exists, so a non-null db_ means the statements below can count on
    // it.
    db_ = std::move(db);
    return true;
}

std::optional<ByteValue> LocalPreferences::read(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!openLocked()) return std::nullopt;
    SqliteStatement select(db_->handle(), "SELECT value FROM preferences WHERE key = ?1");
    // A missing key, a failed open and a failed statement all come back as none; callers cannot
    // tell them apart.
    if (!select.valid() || !select.bindText(1, key) || select.step() != SQLITE_ROW) return std::nullopt;
    return select.columnBlob(0);
}

bool LocalPreferences::upsertLocked(std::string_view key, const ByteValue& value) {
    SqliteStatement upsert(db_->handle(),
                           "INSERT INTO preferences(key, value) VALUES(?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    return upsert.valid() && upsert.bindText(1, key) && upsert.bindBlob(2, value) &&
           upsert.step() == SQLITE_DONE;
}

bool LocalPreferences::write(std::string_view key, const ByteValue& value) {
    std::lock_guard lock(mutex_);
    if (!openLocked()) return false;
    return upsertLocked(key, value);
}

std::optional<ByteValue> LocalPreferences::writeMerged(std::string_view key, const ByteValue& incoming,
                                                       const MergeFunction& merge) {
    std::lock_guard lock(mutex_);
    if (!openLocked()) return std::nullopt;
    // The callback uses upsertLocked() because write() would lock mutex_ a second time and
    // deadlock. For the same reason `merge` must not call back into this object.
    return db_->mergeValue("SELECT value FROM preferences WHERE key = ?1", key, incoming, merge,
                           [&](const ByteValue& merged) { return upsertLocked(key, merged); });
}

}  // namespace platform
