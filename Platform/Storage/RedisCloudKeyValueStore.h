#pragma once
// The distributed cloud key-value store on a Redis server (hiredis), at redis://host:port[/db].
//   [X] Binary-safe values; keys and values travel as command arguments, never as command text
//   [X] Short connect and command time-outs; after a failure no new attempt for a few seconds, so
//       an unreachable server costs the caller almost nothing while writes wait as pending
//   [X] Merged writes: WATCH, GET, merge, MULTI / SET / EXEC, again from the GET while another
//       writer got in between (a bounded number of rounds, then the write stays pending)
//   [X] External changes from keyspace notifications, read by a subscriber thread on its own
//       connection (the server must have notify-keyspace-events with K and $ or A)
//   [ ] No passwords, TLS or clusters

#include "Platform/Storage/CloudKeyValueStore.h"

#include <chrono>
#include <condition_variable>
#include <thread>

struct redisContext;

namespace platform {

struct RedisAddress {
    std::string host;
    int port = 6379;
    int database = 0;

    // redis://host[:port][/db]; none for anything else (user info is refused: no secrets in URLs).
    static std::optional<RedisAddress> parse(std::string_view url);
};

class RedisCloudKeyValueStore final : public CloudKeyValueStore {
  public:
    RedisCloudKeyValueStore(RedisAddress address, MainQueue& queue);
    ~RedisCloudKeyValueStore() override;

  private:
    std::optional<ByteValue> doRead(std::string_view key) override;
    bool doWrite(std::string_view key, const ByteValue& value) override;
    std::optional<ByteValue> doWriteMerged(std::string_view key, const ByteValue& incoming,
                                           const MergeFunction& merge) override;
    void doSynchronize() override;

    bool connectLocked();
    void dropConnectionLocked();
    void subscribe();
    bool isOwnWrite(const std::string& key);
    // Around a write: expect its notification while subscribed (true when counted), then take the
    // expectation back if the server did not take the write.
    bool expectOwnWrite(const std::string& key);
    void settleOwnWrite(const std::string& key, bool counted, bool written);
    void setSubscribed(bool subscribed);

    const RedisAddress address_;

    std::mutex commandMutex_;
    redisContext* command_ = nullptr;                   // guarded by commandMutex_
    std::chrono::steady_clock::time_point retryAfter_;  // guarded by commandMutex_

    std::mutex ownWritesMutex_;
    // Notifications of our own writes still to come; counted only while subscribed, since a write
    // made before the subscription starts (or after it drops) never comes back.
    bool subscribed_ = false;               // guarded by ownWritesMutex_
    std::map<std::string, int> ownWrites_;  // guarded by ownWritesMutex_

    std::mutex subscriberMutex_;
    std::condition_variable subscriberWake_;
    bool stop_ = false;                   // guarded by subscriberMutex_
    redisContext* subscriber_ = nullptr;  // guarded by subscriberMutex_ (its fd is shut down to stop)
    std::thread subscriberThread_;
};

}  // namespace platform
