#pragma once
// A peer-to-peer match: the players of one game round and an unreliable broadcast between them.
// Matchmaking stays outside: whoever builds a match knows its players. Received messages arrive
// on the match's network thread, from players of the match only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

// A remote player, identified by the address and port its messages come from.
struct PeerPlayer {
    std::string host;  // numeric address or host name, e.g. "127.0.0.1"
    std::uint16_t port = 0;
    friend bool operator==(const PeerPlayer&, const PeerPlayer&) = default;
};

class PeerMatch;

class PeerMatchDelegate {
  public:
    // Called on the match's network thread, one message at a time. `data` lives only for the call.
    virtual void matchDidReceive(PeerMatch& match, std::span<const std::uint8_t> data,
                                 const PeerPlayer& fromPlayer) = 0;

  protected:
    ~PeerMatchDelegate() = default;
};

class PeerMatch {
  public:
    virtual ~PeerMatch() = default;

    // Any thread. The players messages go to and are accepted from.
    virtual std::vector<PeerPlayer> players() const = 0;
    // Any thread. players().size() without copying the list, for the per-packet path.
    virtual std::size_t playerCount() const = 0;

    // Any thread. One datagram to every player, no delivery guarantee, no retry. False when the
    // message could not be handed to the network for at least one player.
    virtual bool sendDataToAllPlayers(std::span<const std::uint8_t> data) = 0;

    // Any thread. Null stops delivery. Waits for a delivery in progress to finish, so a delegate
    // that clears itself may be destroyed right after; must not be called from inside a delivery.
    virtual void setDelegate(PeerMatchDelegate* delegate) = 0;
};

}  // namespace platform
