/*
 * Keeps unsent writes in memory in front of a backend that is reached through the private do...
 * virtuals. A plain write enters pending_ first and leaves it once the backend accepts it; a
 * merged write enters only when it could not be sent, and read() looks there before it asks the
 * backend. pendingMutex_ stays held while writes are sent, so a store sends them one at a time.
 * External changes take a separate path: the keys are posted to the main queue, where the
 * observers in the shared slot are called.
 */
#include "Platform/Storage/CloudKeyValueStore.h"

#include "Platform/Storage/RedisCloudKeyValueStore.h"
#include "Platform/Storage/SqliteCloudKeyValueStore.h"

namespace platform {

CloudKeyValueStore::CloudKeyValueStore(MainQueue& queue)
    : queue_(queue), slot_(std::make_shared<HandlerSlot>()) {}

CloudKeyValueStore::~CloudKeyValueStore() = default;

std::unique_ptr<CloudKeyValueStore> CloudKeyValueStore::open(const CloudKeyValueStoreOptions& options,
                                                             MainQueue& queue) {
    if (!options.redisUrl.empty()) {
        if (auto address = RedisAddress::parse(options.redisUrl))
            return std::make_unique<RedisCloudKeyValueStore>(*address, queue);
        // A mistyped address must not silently split the user's data into a second store.
        return std::make_unique<UnavailableCloudKeyValueStore>(queue);
    }
    return std::make_unique<SqliteCloudKeyValueStore>(options.databaseFile, queue);
}

std::optional<ByteValue> CloudKeyValueStore::read(std::string_view key) {
    {
        // The lock ends before doRead, so a slow backend read does not hold up writers. A write
        // sent in between is already in the backend when doRead asks.
        std::lock_guard lock(pendingMutex_);
        if (auto found = pending_.find(key); found != pending_.end()) return found->second.value;
    }
    return doRead(key);
}

bool CloudKeyValueStore::write(std::string_view key, const ByteValue& value) {
    std::lock_guard lock(pendingMutex_);
    pending_.insert_or_assign(std::string(key), PendingWrite{value, {}});
    flushPendingLocked();
    // Asks about this key, not about the whole flush: with "b" stuck and "a" written, "a" goes out
    // first and the answer is true although "b" is still pending.
    return !pending_.contains(key);
}

ByteValue CloudKeyValueStore::writeMerged(std::string_view key, const ByteValue& incoming,
                                          const MergeFunction& merge) {
    std::lock_guard lock(pendingMutex_);
    PendingWrite write{incoming, merge};
    if (auto found = pending_.find(key); found != pending_.end()) {
        // An earlier unsent value for the key is folded in; a plain write stays plain, since it
        // was meant to replace whatever the backend holds.
        write.value = merge(found->second.value, incoming);
        // With A pending and B incoming, the value is merge(A, B). If A was a plain write, that
        // result replaces the backend's S; if A was merged, merge(S, merge(A, B)) is stored.
        if (!found->second.merge) write.merge = nullptr;
        pending_.erase(found);
    }
    // Earlier writes of other keys go first, in the order they were made.
    if (flushPendingLocked()) {
        if (auto stored = sendLocked(key, write)) return std::move(*stored);
    }
    ByteValue kept = write.value;
    pending_.insert_or_assign(std::string(key), std::move(write));
    return kept;
}

std::optional<ByteValue> CloudKeyValueStore::sendLocked(std::string_view key, const PendingWrite& write) {
    if (write.merge) return doWriteMerged(key, write.value, write.merge);
    if (!doWrite(key, write.value)) return std::nullopt;
    return write.value;
}

bool CloudKeyValueStore::synchronize() {
    bool flushed;
    {
        std::lock_guard lock(pendingMutex_);
        flushed = flushPendingLocked();
    }
    // Runs without pendingMutex_ and also after a failed flush; the result speaks for the flush
    // alone.
    doSynchronize();
    return flushed;
}

bool CloudKeyValueStore::hasPendingWrites() const {
    std::lock_guard lock(pendingMutex_);
    return !pending_.empty();
}

// Needs pendingMutex_. Sends in key order, the map's order, and stops at the first failure;
// entries already sent stay erased.
bool CloudKeyValueStore::flushPendingLocked() {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!sendLocked(it->first, it->second)) return false;  // unreachable: keep the rest for later
        it = pending_.erase(it);
    }
    return true;
}

CloudKeyValueStore::ObserverToken CloudKeyValueStore::addChangeObserver(ChangeHandler handler) {
    std::lock_guard lock(slot_->mutex);
    const ObserverToken token = slot_->nextToken++;
    slot_->observers.emplace_back(token, std::move(handler));
    return token;
}

void CloudKeyValueStore::removeChangeObserver(ObserverToken token) {
    std::lock_guard lock(slot_->mutex);
    std::erase_if(slot_->observers, [token](const auto& entry) { return entry.first == token; });
}

void CloudKeyValueStore::reportExternalChange(std::vector<std::string> keys) {
    if (keys.empty()) return;
    queue_.post([weak = std::weak_ptr<HandlerSlot>(slot_), keys = std::move(keys)] {
        // The strong reference keeps the slot alive through the loop, even if a handler destroys
        // the store.
        const auto slot = weak.lock();
        if (!slot) return;
        // A copy, so an observer may add or remove observers while being told.
        std::vector<std::pair<ObserverToken, ChangeHandler>> observers;
        {
            std::lock_guard lock(slot->mutex);
            observers = slot->observers;
        }
        for (const auto& [token, handler] : observers) {
            if (handler) handler(keys);
        }
    });
}

}  // namespace platform
