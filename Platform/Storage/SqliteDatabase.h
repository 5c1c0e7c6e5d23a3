#pragma once
// A thin owner of one SQLite connection and its prepared statements, shared by the preferences and
// the embedded cloud store. Every value reaches SQL as a bound parameter, never as text.
//   [X] WAL journal, short busy time-out (a locked database never stalls the caller for long)
//   [X] Statements bound by index, text keys and blob values
//   [ ] No schema migrations: each table is created if missing and otherwise used as it is

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using ByteValue = std::vector<std::uint8_t>;

// How a shared document is combined when it is written: (what the store holds now, if anything;
// what the writer brings) -> what to store. Conflict-free merges make concurrent writers safe:
// each writer's contribution survives whatever order the writes take. Must not call the store.
using MergeFunction =
    std::function<ByteValue(const std::optional<ByteValue>& stored, const ByteValue& incoming)>;

class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    [[nodiscard]] bool valid() const { return stmt_ != nullptr; }
    [[nodiscard]] bool bindText(int index, std::string_view text);
    [[nodiscard]] bool bindBlob(int index, const ByteValue& bytes);
    [[nodiscard]] bool bindInt64(int index, std::int64_t value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    std::string columnText(int index) const;
    ByteValue columnBlob(int index) const;
    std::int64_t columnInt64(int index) const;

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// How long a statement waits for another process's write lock before it gives up.
inline constexpr int kSqliteBusyTimeoutMs = 250;

class SqliteDatabase {
  public:
    // Opens (creating if asked) the database file, switches it to WAL. None on failure.
    [[nodiscard]] static std::unique_ptr<SqliteDatabase> open(const std::filesystem::path& file,
                                                              int busyTimeoutMs);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    sqlite3* handle() const { return db_; }
    // Runs statements without parameters (schema, transactions). False on any error.
    [[nodiscard]] bool exec(const char* sql);
    // The same, but a database that is busy for a moment (another connection opening it at the
    // same time may take locks the busy handler cannot wait for) gets a few more tries.
    [[nodiscard]] bool execRetryingBusy(const char* sql);
    // Runs `body` inside BEGIN IMMEDIATE ... COMMIT: the write lock is held from before the first
    // read to the commit, so no other connection or process can write in between. Rolls back
    // when `body` or the commit fails. False when the lock could not be had or anything failed.
    [[nodiscard]] bool immediateTransaction(const std::function<bool()>& body);
    // One key's read-merge-write inside immediateTransaction, so a concurrent writer's value is
    // merged, never overwritten: `selectSql` takes the key as ?1 and yields the stored value in
    // its first column; `write` stores the merged value. The merged value, or none on any failure.
    [[nodiscard]] std::optional<ByteValue> mergeValue(const char* selectSql, std::string_view key,
                                                      const ByteValue& incoming, const MergeFunction& merge,
                                                      const std::function<bool(const ByteValue&)>& write);

  private:
    explicit SqliteDatabase(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

}  // namespace platform
