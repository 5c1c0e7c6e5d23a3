/*
 * Stores a short packet history per player slot and turns it into a sample for a requested time.
 * ingest orders packets by tick, while samplePeer searches them by time stamp, so the two orders
 * may differ. One mutex covers both, so a sample never sees a list while it is being changed.
 */
#include "ZentrelNextKit/ZeroServerNetSync/PeerSnapshotInterpolator.h"

#include <algorithm>

namespace zentrel {

void PeerSnapshotInterpolator::ingest(const ZeroServerStatePacket& packet) {
    std::lock_guard guard(lock_);
    auto& list = history_[packet.playerSlot];
    // A late packet is dropped, not sorted in: after ticks 5 and 7, tick 6 is ignored. samplePeer
    // relies on this when it takes back() as the newest.
    if (!list.empty() && list.back().tick >= packet.tick) return;
    if (list.size() == capacityPerSlot) list.erase(list.begin());
    list.push_back(packet);
}

std::optional<PeerSample> PeerSnapshotInterpolator::samplePeer(std::uint8_t slot,
                                                               std::uint32_t renderTimeMs) const {
    std::lock_guard guard(lock_);
    const auto found = history_.find(slot);
    if (found == history_.end() || found->second.empty()) return std::nullopt;
    const auto& list = found->second;
    if (list.size() == 1) {
        const auto& only = list.front();
        return PeerSample{only.position(), only.yawRad, only.actionFlags, only.scoreValue};
    }
    // Newest pair first: with out-of-order time stamps the most recent bracket wins.
    for (std::size_t i = list.size() - 1; i >= 1; --i) {
        const auto& a = list[i - 1];
        const auto& b = list[i];
        if (a.timestampMs <= renderTimeMs && renderTimeMs <= b.timestampMs) {
            // Stamps 100 and 150 with render time 120 give t = 20 / 50 = 0.4. Equal stamps would
            // divide by zero, so the span is at least 1.
            const std::uint32_t span = std::max<std::uint32_t>(b.timestampMs - a.timestampMs, 1);
            const float t =
                std::min(static_cast<float>(renderTimeMs - a.timestampMs) / static_cast<float>(span), 1.0f);
            const platform::Float3 position = a.position() * (1 - t) + b.position() * t;
            const float yaw = a.yawRad + (b.yawRad - a.yawRad) * t;
            // Flags and score cannot be blended, so they come from the later packet.
            return PeerSample{position, yaw, b.actionFlags, b.scoreValue};
        }
    }
    const auto& newest = list.back();
    // Widened to signed 64 bits because an unsigned difference would wrap when the render time is
    // behind the packet. 350 ms ahead is clamped to 0.2 s, and -100 ms to 0.
    const auto aheadMs =
        static_cast<std::int64_t>(renderTimeMs) - static_cast<std::int64_t>(newest.timestampMs);
    const float dt = std::clamp(static_cast<float>(aheadMs) / 1000.0f, 0.0f, 0.2f);
    const platform::Float3 position{newest.posX + newest.velX * dt, newest.posY,
                                    newest.posZ + newest.velZ * dt};
    return PeerSample{position, newest.yawRad, newest.actionFlags, newest.scoreValue};
}

std::vector<std::uint8_t> PeerSnapshotInterpolator::activePeerSlots() const {
    std::lock_guard guard(lock_);
    std::vector<std::uint8_t> slots;
    slots.reserve(history_.size());
    for (const auto& [slot, list] : history_) slots.push_back(slot);
    return slots;
}

}  // namespace zentrel
