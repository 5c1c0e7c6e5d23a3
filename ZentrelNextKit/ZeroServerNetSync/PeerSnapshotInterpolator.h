#pragma once
// The recent packets of every player slot, and where a player is at a render time: interpolated
// between the two packets around it, or pushed at most 200 ms past the newest one. Packets come
// unreliably and out of order from the network thread; a renderer samples from its own thread.

#include "Platform/Core/SimdMath.h"
#include "ZentrelNextKit/ZeroServerNetSync/ZeroServerStatePacket.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace zentrel {

struct PeerSample {
    platform::Float3 position;
    float yaw = 0;
    std::uint32_t flags = 0;
    std::int32_t score = 0;
    friend bool operator==(const PeerSample&, const PeerSample&) = default;
};

// Every operation may be called from any thread; each holds the lock for its whole duration.
class PeerSnapshotInterpolator {
  public:
    static constexpr std::size_t capacityPerSlot = 16;

    PeerSnapshotInterpolator() = default;
    PeerSnapshotInterpolator(const PeerSnapshotInterpolator&) = delete;
    PeerSnapshotInterpolator& operator=(const PeerSnapshotInterpolator&) = delete;

    // Drops the packet unless its tick is newer than the newest of its slot (no wrap-around).
    void ingest(const ZeroServerStatePacket& packet);
    // `renderTimeMs` on the senders' millisecond clock. Nothing for a slot that never had a packet.
    [[nodiscard]] std::optional<PeerSample> samplePeer(std::uint8_t slot, std::uint32_t renderTimeMs) const;
    // Ascending.
    std::vector<std::uint8_t> activePeerSlots() const;

  private:
    mutable std::mutex lock_;
    // Oldest first, ticks strictly increasing, at most capacityPerSlot each. Guarded by lock_.
    std::map<std::uint8_t, std::vector<ZeroServerStatePacket>> history_;
};

}  // namespace zentrel
