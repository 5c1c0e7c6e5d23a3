#pragma once
// Live state shared between two to four players without a game server: every broadcast is one
// 48-byte packet to all players of an attached peer match, and every packet received (or made up
// for a bot standing in for a missing player) is filed into the interpolator.

#include "Platform/Core/SimdMath.h"
#include "Platform/Net/PeerMatch.h"
#include "ZentrelNextKit/ZeroServerNetSync/PeerSnapshotInterpolator.h"
#include "ZentrelNextKit/ZeroServerNetSync/ZeroServerStatePacket.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace zentrel {

// attachMatch, broadcastState and stepBotBackfill belong to the owner's thread (the UI thread);
// received data arrives on the match's network thread and touches only the receive counter and
// the interpolator.
class ZentrelZeroServerSession final : public platform::PeerMatchDelegate {
  public:
    explicit ZentrelZeroServerSession(ZeroServerMatchMode mode);
    ~ZentrelZeroServerSession();
    ZentrelZeroServerSession(const ZentrelZeroServerSession&) = delete;
    ZentrelZeroServerSession& operator=(const ZentrelZeroServerSession&) = delete;

    ZeroServerMatchMode mode() const { return mode_; }
    PeerSnapshotInterpolator& interpolator() { return interpolator_; }
    const PeerSnapshotInterpolator& interpolator() const { return interpolator_; }
    std::int64_t packetsSent() const { return packetsSent_.load(std::memory_order_relaxed); }
    std::int64_t packetsReceived() const { return packetsReceived_.load(std::memory_order_relaxed); }
    const std::shared_ptr<platform::PeerMatch>& activeMatch() const { return activeMatch_; }

    // Holds the match and becomes its delegate; a previous match is released and stops delivering.
    void attachMatch(std::shared_ptr<platform::PeerMatch> match);

    // Next tick (wrapping), counted as sent even without a match; a failed send is dropped.
    ZeroServerStatePacket broadcastState(std::uint8_t playerSlot, platform::Float3 position, float yawRad,
                                         float pitchRad, platform::Float2 velocityXZ,
                                         std::uint32_t actionFlags, std::int32_t scoreValue,
                                         std::uint32_t timestampMs);

    // A bot circling `anchor` at 3.5 units, filed as if received; nothing goes over the match.
    // `timeSec` is clamped to the clock's range: NaN and negatives count as 0, and times past
    // about 49.7 days as the last millisecond of the 32-bit clock.
    ZeroServerStatePacket stepBotBackfill(std::uint8_t slot, platform::Float3 anchor, float timeSec,
                                          std::int32_t score);

    // Network thread.
    void matchDidReceive(platform::PeerMatch& match, std::span<const std::uint8_t> data,
                         const platform::PeerPlayer& fromPlayer) override;

  private:
    void fileReceived(const ZeroServerStatePacket& packet);

    const ZeroServerMatchMode mode_;
    PeerSnapshotInterpolator interpolator_;
    std::atomic<std::int64_t> packetsSent_{0};
    // Written by the network thread and by backfill: atomic rather than locked.
    std::atomic<std::int64_t> packetsReceived_{0};
    std::uint32_t localTick_ = 0;
    std::shared_ptr<platform::PeerMatch> activeMatch_;
};

}  // namespace zentrel
