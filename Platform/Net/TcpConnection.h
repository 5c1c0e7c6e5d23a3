#pragma once
// A stream connection and a listener that accepts them. Handles belong to the main thread;
// completions arrive as tasks on the main queue the listener was made with, and stop once the
// handle is cancelled or destroyed. Destroying a handle cancels it.

#include "Platform/Core/Error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What one receive gives: some bytes, or the end of the stream, or an error.
struct TcpChunk {
    std::vector<std::uint8_t> bytes;  // 1 to TcpConnection::maxChunkBytes bytes, or empty at the end
    bool isComplete = false;          // the peer finished sending; nothing more will come
    std::optional<Error> error;       // the connection broke or was closed; nothing more will come

    bool operator==(const TcpChunk&) const = default;
};

class TcpConnection {
  public:
    // Largest chunk one receive gives.
    static constexpr std::size_t maxChunkBytes = 8192;

    virtual ~TcpConnection() = default;

    // Asks for the next chunk; `done` runs once on the main queue. One receive at a time.
    virtual void receive(std::function<void(TcpChunk)> done) = 0;
    // Queues one whole message behind earlier ones; no completion, failures close the connection.
    // The bytes are shared, not copied, so one message can go to many connections.
    virtual void send(std::shared_ptr<const std::vector<std::uint8_t>> message) = 0;
    // Closes the connection; a pending receive is never answered.
    virtual void cancel() = 0;
    // Numeric address and port of the peer, e.g. "127.0.0.1:50312".
    virtual std::string remoteEndpoint() const = 0;
};

class TcpListener {
  public:
    virtual ~TcpListener() = default;

    // The port connections are accepted on.
    virtual std::uint16_t port() const = 0;
    // Stops accepting; connections accepted so far stay open.
    virtual void cancel() = 0;
};

}  // namespace platform
