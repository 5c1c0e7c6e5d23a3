/*
 * Talks to Redis over two connections: one for commands, used under commandMutex_, and one on
 * which a background thread blocks for keyspace notifications. The two sides meet in ownWrites_: a
 * write counts its key before it is sent, and the subscriber uses up one count per "set" event, so
 * that the store's own writes are not reported as external. A lost command connection is dropped
 * and not tried again until a delay has passed; meanwhile operations fail at once and the base
 * class keeps the writes pending. Notifications arrive only if the server has keyspace events
 * enabled.
 */
#include "Platform/Storage/RedisCloudKeyValueStore.h"

#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <charconv>
#include <csignal>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// The second field is in microseconds: 250 ms to connect, 500 ms for a command.
constexpr timeval kConnectTimeout{0, 250'000};
constexpr timeval kCommandTimeout{0, 500'000};
constexpr auto kRetryDelay = std::chrono::seconds(3);
constexpr auto kResubscribeDelay = std::chrono::seconds(1);
// Rounds of WATCH / MULTI / EXEC before a merged write gives up and stays pending; each lost
// round means another writer committed, so even many busy writers get through long before this.
constexpr int kMergeAttempts = 64;

struct ReplyDeleter {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

// A null reply means the connection itself failed and the context can't be used again; an error
// from the server arrives as a normal reply of type REDIS_REPLY_ERROR. Each %b takes a pointer and
// a size_t length, so keys and values may hold zero bytes.
Reply command(redisContext* ctx, const char* format, auto... args) {
    return Reply(static_cast<redisReply*>(redisCommand(ctx, format, args...)));
}

std::optional<int> parseNumber(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number within the range: "63x" leaves characters over and an empty
    // text is an error, so both give none.
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

redisContext* connectTo(const RedisAddress& address) {
    // hiredis sends with write(2): a server that hung up would raise SIGPIPE and end the whole
    // process instead of failing the one command, which the store then retries.
    static std::once_flag ignoreBrokenPipes;
    std::call_once(ignoreBrokenPipes, [] { std::signal(SIGPIPE, SIG_IGN); });
    redisContext* ctx = redisConnectWithTimeout(address.host.c_str(), address.port, kConnectTimeout);
    if (!ctx) return nullptr;
    // hiredis reports a failed connection through a context with err set, which still has to be
    // freed. The caller owns the context that is returned.
    if (ctx->err) {
        redisFree(ctx);
        return nullptr;
    }
    return ctx;
}

}  // namespace

std::optional<RedisAddress> RedisAddress::parse(std::string_view url) {
    constexpr std::string_view scheme = "redis://";
    if (!url.starts_with(scheme)) return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    RedisAddress address;
    if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
        const std::string_view db = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
        if (!db.empty()) {
            const auto number = parseNumber(db, 0, 1 << 20);
            if (!number) return std::nullopt;
            address.database = *number;
        }
    }
    // Without this check "user@host:6379" would pass with "user@host" as the host name.
    if (rest.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view host = rest;
    std::string_view port;
    if (rest.starts_with('[')) {  // [IPv6]:port
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty()) return std::nullopt;
    // The second test catches "host:", whose port is empty: it goes to parseNumber and is refused
    // instead of getting the default port.
    if (!port.empty() || rest.ends_with(':')) {
        const auto number = parseNumber(port, 1, 65535);
        if (!number) return std::nullopt;
        address.port = *number;
    }
    address.host = std::string(host);
    return address;
}

RedisCloudKeyValueStore::RedisCloudKeyValueStore(RedisAddress address, MainQueue& queue)
    : CloudKeyValueStore(queue), address_(std::move(address)) {
    subscriberThread_ = std::thread([this] { subscribe(); });
}

RedisCloudKeyValueStore::~RedisCloudKeyValueStore() {
    {
        // With the flag set under this mutex, the subscriber either sees stop_ before it publishes
        // a new context or has already published it, so the shutdown below reaches it. Without
        // that the join could wait forever on a blocking read.
        std::lock_guard lock(subscriberMutex_);
        stop_ = true;
        // Wakes the subscriber's blocking read; the thread frees the context itself.
        if (subscriber_) ::shutdown(subscriber_->fd, SHUT_RDWR);
    }
    subscriberWake_.notify_all();
    subscriberThread_.join();
    std::lock_guard lock(commandMutex_);
    dropConnectionLocked();
}

bool RedisCloudKeyValueStore::connectLocked() {
    if (command_) return true;
    const auto now = std::chrono::steady_clock::now();
    // After a failure, calls in the next three seconds return here without touching the network,
    // so an unreachable server costs one time-out and not one per call.
    if (now < retryAfter_) return false;
    command_ = connectTo(address_);
    if (command_ && redisSetTimeout(command_, kCommandTimeout) == REDIS_OK) {
        if (address_.database == 0) return true;
        // The selected database belongs to the connection, so it is chosen again after each
        // reconnect; a new connection starts on 0.
        const Reply reply = command(command_, "SELECT %d", address_.database);
        if (reply && reply->type == REDIS_REPLY_STATUS) return true;
    }
    dropConnectionLocked();
    return false;
}

void RedisCloudKeyValueStore::dropConnectionLocked() {
    if (command_) redisFree(command_);
    command_ = nullptr;
    // Set even when there was no context to free, which is how a failed connect starts the delay
    // too.
    retryAfter_ = std::chrono::steady_clock::now() + kRetryDelay;
}

std::optional<ByteValue> RedisCloudKeyValueStore::doRead(std::string_view key) {
    std::lock_guard lock(commandMutex_);
    if (!connectLocked()) return std::nullopt;
    const Reply reply = command(command_, "GET %b", key.data(), key.size());
    if (!reply) {
        dropConnectionLocked();
        return std::nullopt;
    }
    // A missing key or a server error also gives none, but the connection is still good and is
    // kept.
    if (reply->type != REDIS_REPLY_STRING) return std::nullopt;
    const auto* data = reinterpret_cast<const std::uint8_t*>(reply->str);
    return ByteValue(data, data + reply->len);
}

bool RedisCloudKeyValueStore::doWrite(std::string_view key, const ByteValue& value) {
    std::lock_guard lock(commandMutex_);
    if (!connectLocked()) return false;
    const std::string keyText(key);
    // Counted before sending, because the notification can reach the subscriber thread before the
    // reply arrives here.
    const bool counted = expectOwnWrite(keyText);
    const Reply reply = command(command_, "SET %b %b", key.data(), key.size(), value.data(), value.size());
    const bool ok = reply && reply->type == REDIS_REPLY_STATUS;
    settleOwnWrite(keyText, counted, ok);
    if (!reply) dropConnectionLocked();
    return ok;
}

void RedisCloudKeyValueStore::settleOwnWrite(const std::string& key, bool counted, bool written) {
    // No notification follows a write the server did not take. Counting errs towards one report
    // too many (harmless), never towards swallowing another writer's change.
    if (!counted || written) return;
    std::lock_guard own(ownWritesMutex_);
    const auto found = ownWrites_.find(key);
    // The entry may be gone already if the subscription changed in the meantime and cleared the
    // counts.
    if (found != ownWrites_.end() && --found->second <= 0) ownWrites_.erase(found);
}

bool RedisCloudKeyValueStore::expectOwnWrite(const std::string& key) {
    std::lock_guard own(ownWritesMutex_);
    // Without a subscription no event would come to use up the count, and it would later hide
    // another writer's change.
    if (!subscribed_) return false;
    ++ownWrites_[key];
    return true;
}

std::optional<ByteValue> RedisCloudKeyValueStore::doWriteMerged(std::string_view key,
                                                                const ByteValue& incoming,
                                                                const MergeFunction& merge) {
    std::lock_guard lock(commandMutex_);
    if (!connectLocked()) return std::nullopt;
    const std::string keyText(key);
    // Optimistic: read under WATCH, merge here, and write in MULTI / EXEC, which the server
    // refuses (a nil reply) when anyone wrote the key since the WATCH; then read and merge again.
    for (int attempt = 0; attempt < kMergeAttempts; ++attempt) {
        const Reply watched = command(command_, "WATCH %b", key.data(), key.size());
        if (!watched) break;
        // The server answered, so the connection is kept; the base class leaves the write pending.
        if (watched->type != REDIS_REPLY_STATUS) return std::nullopt;
        const Reply current = command(command_, "GET %b", key.data(), key.size());
        if (!current) break;
        std::optional<ByteValue> stored;
        if (current->type == REDIS_REPLY_STRING) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(current->str);
            stored = ByteValue(data, data + current->len);
        } else if (current->type != REDIS_REPLY_NIL) {
            // Ends the watch, which would otherwise stay on the connection and could make a later
            // EXEC fail.
            command(command_, "UNWATCH");
            return std::nullopt;
        }
        // Runs once per round, always with the original `incoming`: if another writer replaces S
        // with T before EXEC, the next round computes merge(T, incoming). It must therefore bear
        // repeated calls, and must not call back into the store, whose locks are held.
        ByteValue merged = merge(stored, incoming);

        const Reply multi = command(command_, "MULTI");
        if (!multi) break;
        const Reply queued =
            command(command_, "SET %b %b", key.data(), key.size(), merged.data(), merged.size());
        if (!queued) break;
        // Counted here and not at the SET above, which is only queued: the key is written, and the
        // event sent, by EXEC.
        const bool counted = expectOwnWrite(keyText);
        const Reply exec = command(command_, "EXEC");
        const bool written = exec && exec->type == REDIS_REPLY_ARRAY && exec->elements == 1 &&
                             exec->element[0]->type == REDIS_REPLY_STATUS;
        settleOwnWrite(keyText, counted, written);
        if (!exec) break;
        if (written) return merged;
        // If the server refused to queue the SET, EXEC answers with an error and the write ends
        // here. After a nil reply the pause grows by 50 microseconds per round, to 3.2 ms in the
        // last of the 64, about 104 ms in all.
        if (exec->type != REDIS_REPLY_NIL) return std::nullopt;  // refused for another reason
        // Another writer won this round: let it finish before reading again.
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (attempt + 1)));
    }
    // A dropped reply leaves the connection's transaction state unknown: start a new one.
    dropConnectionLocked();
    // Also reached when all rounds are lost; the write then stays pending and the next connect
    // waits for the retry delay.
    return std::nullopt;
}

void RedisCloudKeyValueStore::doSynchronize() {
    // Writes go straight to the server and changes arrive as they happen: nothing else to do.
}

void RedisCloudKeyValueStore::setSubscribed(bool subscribed) {
    std::lock_guard lock(ownWritesMutex_);
    subscribed_ = subscribed;
    // Cleared on both changes: events for writes counted on a lost subscription never arrive, and
    // leftover counts would swallow other writers' changes.
    ownWrites_.clear();
}

bool RedisCloudKeyValueStore::isOwnWrite(const std::string& key) {
    std::lock_guard lock(ownWritesMutex_);
    const auto found = ownWrites_.find(key);
    if (found == ownWrites_.end()) return false;
    // Each call uses up one count: after two own writes, two "set" events are skipped and a third
    // is reported. If another writer's event comes first, it takes the count and the own event is
    // reported instead, so the key is still announced.
    if (--found->second <= 0) ownWrites_.erase(found);
    return true;
}

void RedisCloudKeyValueStore::subscribe() {
    // For database 2 the prefix is "__keyspace@2__:", and a change of key "a" arrives on channel
    // "__keyspace@2__:a" with the event's name as its message.
    const std::string prefix = "__keyspace@" + std::to_string(address_.database) + "__:";
    const std::string pattern = prefix + "*";
    std::unique_lock lock(subscriberMutex_);
    while (!stop_) {
        lock.unlock();
        redisContext* ctx = connectTo(address_);
        lock.lock();
        // The mutex was free during the connect, so stop_ may have been set since; the context is
        // not published yet and must be freed here.
        if (stop_ || !ctx) {
            if (ctx) redisFree(ctx);
            if (!stop_) subscriberWake_.wait_for(lock, kResubscribeDelay, [this] { return stop_; });
            continue;
        }
        subscriber_ = ctx;
        lock.unlock();
        redisSetTimeout(ctx, timeval{0, 0});

        // Blocking reads without a time-out: the destructor shuts the socket down to end them.
        const Reply confirm = command(ctx, "PSUBSCRIBE %b", pattern.data(), pattern.size());
        // Counting starts only after the server has replied; a write that slips in just before is
        // at worst reported as external.
        if (confirm) setSubscribed(true);
        while (confirm) {
            redisReply* raw = nullptr;
            if (redisGetReply(ctx, reinterpret_cast<void**>(&raw)) != REDIS_OK) break;
            const Reply message(raw);
            // A pattern message has four elements: its kind, the pattern, the channel and the
            // message.
            if (!message || message->type != REDIS_REPLY_ARRAY || message->elements != 4) continue;
            const redisReply* channel = message->element[2];
            const redisReply* event = message->element[3];
            if (channel->type != REDIS_REPLY_STRING || event->type != REDIS_REPLY_STRING ||
                channel->len < prefix.size()) {
                continue;
            }
            const std::string_view eventName(event->str, event->len);
            if (eventName != "set" && eventName != "del") continue;
            std::string key(channel->str + prefix.size(), channel->len - prefix.size());
            // Only "set" is matched against the counts, since this store never deletes a key; a
            // "del" is always someone else's.
            if (eventName == "set" && isOwnWrite(key)) continue;
            reportExternalChange({std::move(key)});
        }

        setSubscribed(false);
        lock.lock();
        // Cleared under the mutex before the context is freed, so the destructor cannot shut down
        // a socket through a freed context.
        subscriber_ = nullptr;
        redisFree(ctx);
        if (!stop_) subscriberWake_.wait_for(lock, kResubscribeDelay, [this] { return stop_; });
    }
}

}  // namespace platform
