#pragma once
// TCP listener and accepted connections on standalone Asio.
//  [X] IPv4 and IPv6; "::" listens on both (IPv4 alone where the machine has no IPv6), "127.0.0.1"
//      on loopback only; port 0 takes any free port.
//  [X] Receives of 1 to 8192 bytes, read when the socket is readable into one buffer shared by all
//      connections, so an idle connection costs a socket and a few hundred bytes.
//  [X] Sends queue behind each other and share their bytes between connections; a peer that reads
//      nothing while more than maxQueuedBytes wait for it is closed.
//  [X] Gone peers are closed: end of stream, a failed read or write, or keep-alive probes unanswered
//      for about a minute and a half.
//  [ ] No TLS, no connection limit, no outgoing connections (AsioTcpClient.h sends one message).
// All sockets of the process share one network thread, started on first use and kept for the
// process's life.

#include "Platform/Core/MainQueue.h"
#include "Platform/Net/TcpConnection.h"

#include <memory>
#include <string>

namespace platform {

class MainQueueHop;

class AsioTcpListener final : public TcpListener {
  public:
    // Called on the main queue with each accepted connection, until cancel().
    using AcceptHandler = std::function<void(std::shared_ptr<TcpConnection>)>;

    // Unsent bytes one connection may hold before its peer counts as gone.
    static constexpr std::size_t maxQueuedBytes = 1024 * 1024;

    // Main thread. Binds `address` ("::", "0.0.0.0", "127.0.0.1") and `port` (0: any free one) and
    // starts accepting. Fails with the reason when the address is not numeric or cannot be bound.
    [[nodiscard]] static Expected<std::unique_ptr<AsioTcpListener>> listen(const std::string& address,
                                                                           std::uint16_t port,
                                                                           AcceptHandler onAccept,
                                                                           MainQueue& queue);
    ~AsioTcpListener() override;

    std::uint16_t port() const override { return port_; }
    void cancel() override;

    // Any thread: connections of the process whose socket is still open, for tests and diagnostics.
    static std::size_t openConnectionCount();

    struct Acceptor;

  private:
    AsioTcpListener(std::shared_ptr<Acceptor> acceptor, std::shared_ptr<MainQueueHop> hop,
                    std::uint16_t port);

    std::shared_ptr<Acceptor> acceptor_;
    std::shared_ptr<MainQueueHop> hop_;
    std::uint16_t port_;
};

}  // namespace platform
