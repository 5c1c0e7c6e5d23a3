/*
 * Wraps the SQLite C calls so that failures come back as false, null or an invalid statement, and
 * destructors release the handles. A connection is fully set up before open() hands it out.
 * Callers then prepare a statement on its handle, check it, bind, step and copy the columns out.
 */
#include "Platform/Storage/SqliteDatabase.h"

#include <chrono>
#include <thread>

namespace platform {

// A failed prepare leaves stmt_ null, which valid() reports and the destructor accepts, because
// finalizing null does nothing.
SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

bool SqliteStatement::bindText(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end before step(). The
    // explicit length means that no terminating zero is needed.
    return sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
}

bool SqliteStatement::bindBlob(int index, const ByteValue& bytes) {
    // A zero-length blob still has to be a blob, not NULL: the columns are NOT NULL.
    static const std::uint8_t empty = 0;
    const void* data = bytes.empty() ? &empty : bytes.data();
    return sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqliteStatement::bindInt64(int index, std::int64_t value) {
    return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

int SqliteStatement::step() {
    return sqlite3_step(stmt_);
}

std::string SqliteStatement::columnText(int index) const {
    // Text first, size second: sqlite3_column_text may convert the value, and the byte count must
    // describe the converted form.
    const auto* text = sqlite3_column_text(stmt_, index);
    const int size = sqlite3_column_bytes(stmt_, index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                : std::string();
}

ByteValue SqliteStatement::columnBlob(int index) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
    const int size = sqlite3_column_bytes(stmt_, index);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL; both become an
    // empty value.
    return data ? ByteValue(data, data + size) : ByteValue();
}

std::int64_t SqliteStatement::columnInt64(int index) const {
    return sqlite3_column_int64(stmt_, index);
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const std::filesystem::path& file, int busyTimeoutMs) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which has to be closed.
        sqlite3_close_v2(db);
        return nullptr;
    }
    std::unique_ptr<SqliteDatabase> database(new SqliteDatabase(db));
    sqlite3_busy_timeout(db, busyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    if (!database->execRetryingBusy("PRAGMA journal_mode=WAL") ||
        !database->exec("PRAGMA synchronous=NORMAL")) {
        return nullptr;
    }
    return database;
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close_v2(db_);
}

bool SqliteDatabase::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Makes up to 20 tries with 5 ms after each failed one, so at most 100 ms of sleep on top of the
// busy time-out. Each try runs the whole text from its start, so the SQL must bear repeating.
bool SqliteDatabase::execRetryingBusy(const char* sql) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Extended codes are switched on in open(), so the comparisons need the mask:
        // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) & 0xff;  // primary result code
        if (rc == SQLITE_OK) return true;
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool SqliteDatabase::immediateTransaction(const std::function<bool()>& body) {
    // Another writer holds the lock for a moment at most (one short transaction): wait for it.
    if (!execRetryingBusy("BEGIN IMMEDIATE")) return false;
    if (body() && exec("COMMIT")) return true;
    // A failed rollback leaves nothing to undo: SQLite has ended the transaction itself.
    static_cast<void>(exec("ROLLBACK"));
    return false;
}

}  // namespace platform
