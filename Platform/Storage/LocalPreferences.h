#pragma once
// Local preferences: a byte value under a string key, kept by one application on this machine.
// Backed by one SQLite database per application under $XDG_CONFIG_HOME/<applicationID>/.
//   [X] Each write is one atomic upsert; a reader sees the old value or the new one, never a mix
//   [X] Merged writes read, merge and write under the database's write lock, so two processes of
//       one application (two windows) merging into the same key never lose each other's changes
//   [X] Any thread (the connection is serialised)
//   [ ] No removal: nothing in the kit deletes a preference

#include "Platform/Storage/SqliteDatabase.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class LocalPreferences {
  public:
    // The database file of `applicationID` (a bundle-style identifier such as
    // "com.zentrel.workshopbay3d"); an identifier that is not a safe file name gets a store that
    // holds nothing and accepts nothing.
    static std::filesystem::path databasePath(std::string_view applicationID);

    // Opens the file lazily: a directory that cannot be created today may work on the next write.
    explicit LocalPreferences(std::filesystem::path databaseFile);
    LocalPreferences(const LocalPreferences&) = delete;
    LocalPreferences& operator=(const LocalPreferences&) = delete;

    // One shared instance per application identifier, for the process's lifetime.
    static std::shared_ptr<LocalPreferences> shared(std::string_view applicationID);

    std::optional<ByteValue> read(std::string_view key);
    // True when the value is stored durably in the database.
    bool write(std::string_view key, const ByteValue& value);
    // Stores merge(stored, incoming) in one transaction that holds the write lock from the read to
    // the commit. The value now stored, or none when the database could not be written.
    std::optional<ByteValue> writeMerged(std::string_view key, const ByteValue& incoming,
                                         const MergeFunction& merge);

    const std::filesystem::path& databaseFile() const { return file_; }

  private:
    bool openLocked();
    bool upsertLocked(std::string_view key, const ByteValue& value);

    const std::filesystem::path file_;
    std::mutex mutex_;
    std::unique_ptr<SqliteDatabase> db_;  // guarded by mutex_
};

}  // namespace platform
