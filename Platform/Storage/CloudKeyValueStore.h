#pragma once
// The per-user key-value store that the studio's applications share and that follows the user
// between machines. Two backends: an embedded SQLite database file and a Redis server; which one,
// and the file's name, are the studio's choice (`CloudKeyValueStoreOptions`).
//
// Writes are kept in memory until the backend has them, so a store that cannot be reached loses
// nothing the process wrote: reads see the pending value and `synchronize()` retries.
//
// Shared documents that several writers change (a ledger, a profile) go through `writeMerged`:
// the backend reads, merges and writes in one atomic step (a SQLite write transaction, a Redis
// optimistic WATCH / MULTI / EXEC with retry), so a concurrent save is merged, never overwritten. Backends
// use short time-outs, so no call blocks its caller for long.
//
// External changes (values written by another process, machine or store object) are reported to
// every change observer on the given main queue, with the keys that changed. Own writes are not.

#include "Platform/Core/MainQueue.h"
#include "Platform/Storage/SqliteDatabase.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Which backend a store talks to.
struct CloudKeyValueStoreOptions {
    std::string redisUrl;                // "redis://host:port[/db]"; empty: the embedded database
    std::filesystem::path databaseFile;  // the embedded database, when there is no Redis address

    bool operator==(const CloudKeyValueStoreOptions&) const = default;
};

class CloudKeyValueStore {
  public:
    using ChangeHandler = std::function<void(const std::vector<std::string>& changedKeys)>;
    using ObserverToken = std::uint64_t;

    virtual ~CloudKeyValueStore();
    CloudKeyValueStore(const CloudKeyValueStore&) = delete;
    CloudKeyValueStore& operator=(const CloudKeyValueStore&) = delete;

    // The store `options` name; an unusable Redis address gives an `UnavailableCloudKeyValueStore`.
    [[nodiscard]] static std::unique_ptr<CloudKeyValueStore> open(const CloudKeyValueStoreOptions& options,
                                                                  MainQueue& queue);

    // Any thread. The pending value of an unsent write wins over the backend's.
    std::optional<ByteValue> read(std::string_view key);
    // Any thread. True when the backend has the value now; false keeps it pending.
    bool write(std::string_view key, const ByteValue& value);
    // Any thread. Stores merge(stored, incoming) atomically against every other writer of the key
    // (other store objects, processes and machines included) and returns the value now held. When
    // the backend cannot be reached the merge is kept pending instead (combined with an earlier
    // pending value) and merged again into whatever the backend holds when it is sent.
    ByteValue writeMerged(std::string_view key, const ByteValue& incoming, const MergeFunction& merge);
    // Any thread. Sends pending writes and asks the backend to look for external changes.
    // True when nothing is left pending.
    bool synchronize();
    bool hasPendingWrites() const;

    // Main thread. Every observer hears every report, on the queue given at construction, and
    // never after this store is destroyed or after its removal.
    ObserverToken addChangeObserver(ChangeHandler handler);
    void removeChangeObserver(ObserverToken token);

  protected:
    explicit CloudKeyValueStore(MainQueue& queue);

    // Any thread: posts a report of externally changed keys to the queue.
    void reportExternalChange(std::vector<std::string> keys);

  private:
    virtual std::optional<ByteValue> doRead(std::string_view key) = 0;
    virtual bool doWrite(std::string_view key, const ByteValue& value) = 0;
    // The value stored, or none when the backend could not be reached or kept losing the race.
    virtual std::optional<ByteValue> doWriteMerged(std::string_view key, const ByteValue& incoming,
                                                   const MergeFunction& merge) = 0;
    virtual void doSynchronize() = 0;

    // A write not yet sent; with a merge, it is merged into the backend's value when it is.
    struct PendingWrite {
        ByteValue value;
        MergeFunction merge;
    };
    std::optional<ByteValue> sendLocked(std::string_view key, const PendingWrite& write);
    bool flushPendingLocked();

    struct HandlerSlot {
        std::mutex mutex;
        std::vector<std::pair<ObserverToken, ChangeHandler>> observers;  // guarded by mutex
        ObserverToken nextToken = 1;                                     // guarded by mutex
    };

    MainQueue& queue_;
    std::shared_ptr<HandlerSlot> slot_;  // reports hold it weakly, so none outlives the store
    mutable std::mutex pendingMutex_;
    std::map<std::string, PendingWrite, std::less<>> pending_;  // guarded by pendingMutex_
};

// The store when no backend can be opened (an unusable Redis address): keeps writes pending
// in memory for the process's lifetime and never reports a change.
class UnavailableCloudKeyValueStore final : public CloudKeyValueStore {
  public:
    explicit UnavailableCloudKeyValueStore(MainQueue& queue) : CloudKeyValueStore(queue) {}

  private:
    std::optional<ByteValue> doRead(std::string_view) override { return std::nullopt; }
    bool doWrite(std::string_view, const ByteValue&) override { return false; }
    std::optional<ByteValue> doWriteMerged(std::string_view, const ByteValue&,
                                           const MergeFunction&) override {
        return std::nullopt;
    }
    void doSynchronize() override {}
};

}  // namespace platform
