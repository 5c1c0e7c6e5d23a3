#pragma once
// The peer match over UDP with standalone Asio.
//  [X] One bound socket per match; every player is an address and port, resolved when set.
//  [X] Unreliable broadcast: one datagram per player, sent on the caller's thread.
//  [X] Datagrams from anyone who is not a player of the match are dropped before the delegate.
//  [ ] No matchmaking, no NAT traversal, no reliable mode, no encryption.

#include "Platform/Net/PeerMatch.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class AsioUdpPeerMatch final : public PeerMatch {
  public:
    // Largest message accepted in either direction; larger sends fail, larger datagrams are cut
    // by the kernel and dropped.
    static constexpr std::size_t maxMessageBytes = 1200;

    // Binds `localHost:localPort` (port 0 picks a free one) and starts the network thread.
    // Nothing when the address cannot be bound or a player cannot be resolved.
    static std::unique_ptr<AsioUdpPeerMatch> open(const std::string& localHost, std::uint16_t localPort,
                                                  const std::vector<PeerPlayer>& players);
    ~AsioUdpPeerMatch() override;

    std::vector<PeerPlayer> players() const override;
    std::size_t playerCount() const override;
    bool sendDataToAllPlayers(std::span<const std::uint8_t> data) override;
    void setDelegate(PeerMatchDelegate* delegate) override;

    // Any thread. Players join and leave while a match runs; false (and no change) when a player
    // cannot be resolved.
    bool setPlayers(const std::vector<PeerPlayer>& players);

    std::uint16_t localPort() const;

    // Counters for diagnostics and tests, any thread. A message counts as delivered once the
    // delegate returned (or when there is none); from strangers: dropped unseen.
    std::uint64_t datagramsSent() const { return sent_.load(std::memory_order_relaxed); }
    std::uint64_t datagramsDelivered() const { return delivered_.load(std::memory_order_acquire); }
    std::uint64_t datagramsFromStrangers() const { return strangers_.load(std::memory_order_relaxed); }

    struct Impl;

  private:
    explicit AsioUdpPeerMatch(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> delivered_{0};
    std::atomic<std::uint64_t> strangers_{0};
};

}  // namespace platform
