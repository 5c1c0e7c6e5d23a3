/*
 * Exchanges small datagrams with a fixed but replaceable list of players over one UDP socket. open
 * binds the socket, resolves the players, starts the first receive and only then the network
 * thread; each completed receive starts the next. An incoming datagram is matched by its sender's
 * endpoint against the list and passed to the delegate on the network thread, while sends run on
 * the caller's thread. playersMutex guards the list and delegateMutex the delegate, and the two
 * are never held together.
 */
#include "Platform/Net/AsioUdpPeerMatch.h"

#include <asio.hpp>

#include <array>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

namespace platform {

namespace {

using Udp = asio::ip::udp;

struct ResolvedPlayer {
    PeerPlayer player;
    Udp::endpoint endpoint;
};

// All or nothing: one unresolvable player fails the whole list, while an empty list succeeds. The
// lookup blocks the caller, is limited to IPv4 and takes the first result.
std::optional<std::vector<ResolvedPlayer>> resolvePlayers(asio::io_context& io,
                                                          const std::vector<PeerPlayer>& players) {
    std::vector<ResolvedPlayer> resolved;
    Udp::resolver resolver(io);
    for (const PeerPlayer& p : players) {
        asio::error_code ec;
        auto results =
            resolver.resolve(Udp::v4(), p.host, std::to_string(p.port), Udp::resolver::numeric_service, ec);
        if (ec || results.empty()) return std::nullopt;
        resolved.push_back({p, results.begin()->endpoint()});
    }
    return resolved;
}

}  // namespace

struct AsioUdpPeerMatch::Impl {
    AsioUdpPeerMatch* owner = nullptr;
    // Declared before the socket, which is built on it and must be destroyed first.
    asio::io_context io;
    Udp::socket socket{io};
    std::thread thread;

    mutable std::shared_mutex playersMutex;
    std::vector<ResolvedPlayer> players;  // guarded by playersMutex

    std::mutex delegateMutex;
    PeerMatchDelegate* delegate = nullptr;  // guarded by delegateMutex; held during a delivery

    // Network thread only.
    std::array<std::uint8_t, maxMessageBytes + 1> buffer{};
    Udp::endpoint sender;

    void receiveNext() {
        socket.async_receive_from(asio::buffer(buffer), sender,
                                  [this](const asio::error_code& ec, std::size_t n) { onReceive(ec, n); });
    }

    void onReceive(const asio::error_code& ec, std::size_t n) {
        // Only an aborted receive ends the chain. After other errors or an oversized datagram the
        // next receive still starts, or the match would go deaf.
        if (ec == asio::error::operation_aborted) return;
        // The buffer has one byte to spare, which exposes oversized datagrams: 1200 bytes arrive
        // as n = 1200 and pass, while 1201 or more arrive as n = 1201 and are dropped.
        if (!ec && n <= maxMessageBytes) deliver(n);
        receiveNext();
    }

    void deliver(std::size_t n) {
        // The player is copied out so that playersMutex is free again before the delegate runs;
        // the delegate may then send or call setPlayers without deadlock. If two players share an
        // endpoint, the first in the list is named as sender.
        std::optional<PeerPlayer> from;
        {
            std::shared_lock lock(playersMutex);
            for (const ResolvedPlayer& p : players) {
                if (p.endpoint == sender) {
                    from = p.player;
                    break;
                }
            }
        }
        if (!from) {
            // Only the match's players may reach the delegate.
            owner->strangers_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        std::lock_guard lock(delegateMutex);
        if (delegate)
            delegate->matchDidReceive(*owner, std::span<const std::uint8_t>(buffer.data(), n), *from);
        // Counted once handled, so a reader that sees the count also sees the delegate's work.
        owner->delivered_.fetch_add(1, std::memory_order_release);
    }
};

std::unique_ptr<AsioUdpPeerMatch> AsioUdpPeerMatch::open(const std::string& localHost,
                                                         std::uint16_t localPort,
                                                         const std::vector<PeerPlayer>& players) {
    auto impl = std::make_unique<Impl>();
    asio::error_code ec;
    const auto address = asio::ip::make_address_v4(localHost, ec);
    if (ec) return nullptr;
    impl->socket.open(Udp::v4(), ec);
    if (ec) return nullptr;
    impl->socket.bind(Udp::endpoint(address, localPort), ec);
    if (ec) return nullptr;
    auto resolved = resolvePlayers(impl->io, players);
    if (!resolved) return nullptr;
    impl->players = std::move(*resolved);

    std::unique_ptr<AsioUdpPeerMatch> match(new AsioUdpPeerMatch(std::move(impl)));
    Impl& m = *match->impl_;
    // Must be set before the first receive, since deliver() goes through owner without a check.
    m.owner = match.get();
    // The first receive is started here, before any other thread sees the socket: it switches the
    // socket to non-blocking once, after which the synchronous sends from other threads only read
    // its state (Asio allows synchronous sends alongside the network thread's operations).
    m.receiveNext();
    m.thread = std::thread([&m] { m.io.run(); });
    return match;
}

AsioUdpPeerMatch::AsioUdpPeerMatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Waits for a delivery in progress, so it must not run inside a delegate call: the network thread
// would be joining itself.
AsioUdpPeerMatch::~AsioUdpPeerMatch() {
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::vector<PeerPlayer> AsioUdpPeerMatch::players() const {
    std::shared_lock lock(impl_->playersMutex);
    std::vector<PeerPlayer> out;
    out.reserve(impl_->players.size());
    for (const ResolvedPlayer& p : impl_->players) out.push_back(p.player);
    return out;
}

std::size_t AsioUdpPeerMatch::playerCount() const {
    std::shared_lock lock(impl_->playersMutex);
    return impl_->players.size();
}

bool AsioUdpPeerMatch::setPlayers(const std::vector<PeerPlayer>& players) {
    asio::io_context resolverContext;
    // Lookups can be slow, so they finish before the lock is taken; receives and sends go on with
    // the old list until the swap.
    auto resolved = resolvePlayers(resolverContext, players);
    if (!resolved) return false;
    std::unique_lock lock(impl_->playersMutex);
    impl_->players = std::move(*resolved);
    return true;
}

// A failed send does not stop the loop: the remaining players still get the datagram and the
// result turns false. With no players it returns true, and an oversized message is refused before
// anything goes out.
bool AsioUdpPeerMatch::sendDataToAllPlayers(std::span<const std::uint8_t> data) {
    if (data.size() > maxMessageBytes) return false;
    std::shared_lock lock(impl_->playersMutex);
    bool all = true;
    for (const ResolvedPlayer& p : impl_->players) {
        asio::error_code ec;
        impl_->socket.send_to(asio::buffer(data.data(), data.size()), p.endpoint, 0, ec);
        if (ec) {
            all = false;
        } else {
            sent_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return all;
}

// Waits for a delivery in progress, so once it returns the previous delegate is not called again.
// For the same reason it must not be called from within a delivery.
void AsioUdpPeerMatch::setDelegate(PeerMatchDelegate* delegate) {
    std::lock_guard lock(impl_->delegateMutex);
    impl_->delegate = delegate;
}

// Gives 0 if the socket cannot be queried, as a default endpoint has port 0.
std::uint16_t AsioUdpPeerMatch::localPort() const {
    asio::error_code ec;
    return impl_->socket.local_endpoint(ec).port();
}

}  // namespace platform
