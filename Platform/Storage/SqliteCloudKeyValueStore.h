#pragma once
// The embedded cloud key-value store: one SQLite database file, shared by every application of the
// user on this machine that opens the same file.
//   [X] Atomic writes (one IMMEDIATE transaction each), WAL so readers never wait for a writer
//   [X] Merged writes read, merge and write inside that one transaction, under the write lock
//   [X] External changes: every row carries a sequence number and the writing store's id; a small
//       watcher thread polls PRAGMA data_version (10 Hz, or at once on synchronize) and reports
//       the keys that other connections wrote since it last looked
//   [ ] No replication between machines; the Redis backend is for that

#include "Platform/Storage/CloudKeyValueStore.h"

#include <condition_variable>
#include <filesystem>
#include <thread>

namespace platform {

class SqliteCloudKeyValueStore final : public CloudKeyValueStore {
  public:
    SqliteCloudKeyValueStore(std::filesystem::path databaseFile, MainQueue& queue);
    ~SqliteCloudKeyValueStore() override;

  private:
    std::optional<ByteValue> doRead(std::string_view key) override;
    bool doWrite(std::string_view key, const ByteValue& value) override;
    std::optional<ByteValue> doWriteMerged(std::string_view key, const ByteValue& incoming,
                                           const MergeFunction& merge) override;
    void doSynchronize() override;

    bool openLocked();
    bool upsertLocked(std::string_view key, const ByteValue& value);
    void watch();
    void checkForChanges(SqliteDatabase& db, std::int64_t& dataVersion, std::int64_t& lastSeq);

    const std::filesystem::path file_;
    const std::string writerID_;  // tells our own rows from other connections' rows

    std::mutex dbMutex_;
    std::unique_ptr<SqliteDatabase> db_;  // guarded by dbMutex_

    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool stop_ = false;      // guarded by watchMutex_
    bool checkNow_ = false;  // guarded by watchMutex_
    // Sequence seen at construction; the watcher reports only what follows. None when the
    // database could not be opened then: the watcher takes its own first look as the start.
    std::optional<std::int64_t> startSeq_;
    std::thread watcher_;
};

}  // namespace platform
