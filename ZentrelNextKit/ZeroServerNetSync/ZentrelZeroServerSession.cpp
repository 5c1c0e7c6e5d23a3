/*
 * Turns the local player's state into packets for the attached match, and files packets that
 * arrive or are made up for bots into the interpolator. Match data and bot packets meet in
 * `fileReceived`, while a broadcast goes out without passing through it, so the local player's own
 * packets never reach the interpolator from here. The session hands the match a raw pointer to
 * itself, which is why attaching and destruction both clear the delegate.
 */
#include "ZentrelNextKit/ZeroServerNetSync/ZentrelZeroServerSession.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zentrel {

namespace {

// Largest float below 2^32: the last value that still converts to an unsigned 32-bit integer.
constexpr float maxU32Float = 4294967040.0f;

// The negated test also catches NaN and yields 0. The cap matters because converting a float of
// 2^32 or more to this type is undefined; 5e9 becomes 4294967040.
std::uint32_t truncateToU32(float v) {
    if (!(v > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(v, maxU32Float));
}

}  // namespace

ZentrelZeroServerSession::ZentrelZeroServerSession(ZeroServerMatchMode mode) : mode_(mode) {}

ZentrelZeroServerSession::~ZentrelZeroServerSession() {
    // The match may outlive us through another owner; it must stop calling into a dead delegate.
    if (activeMatch_) activeMatch_->setDelegate(nullptr);
}

// Null detaches. The old match loses its delegate before the assignment, which may drop our last
// reference to it.
void ZentrelZeroServerSession::attachMatch(std::shared_ptr<platform::PeerMatch> match) {
    if (activeMatch_ == match) return;
    if (activeMatch_) activeMatch_->setDelegate(nullptr);
    activeMatch_ = std::move(match);
    if (activeMatch_) activeMatch_->setDelegate(this);
}

ZeroServerStatePacket ZentrelZeroServerSession::broadcastState(std::uint8_t playerSlot,
                                                               platform::Float3 position, float yawRad,
                                                               float pitchRad, platform::Float2 velocityXZ,
                                                               std::uint32_t actionFlags,
                                                               std::int32_t scoreValue,
                                                               std::uint32_t timestampMs) {
    ++localTick_;  // unsigned: wraps to 0 after 4294967295
    const ZeroServerStatePacket packet(mode_, playerSlot, localTick_, position, yawRad, pitchRad, velocityXZ,
                                       actionFlags, scoreValue, timestampMs);
    const auto bytes = packet.encodeBinary();
    packetsSent_.fetch_add(1, std::memory_order_relaxed);
    if (activeMatch_ && activeMatch_->playerCount() > 0) {
        (void)activeMatch_->sendDataToAllPlayers(bytes);  // unreliable by design: a lost send is not retried
    }
    return packet;
}

ZeroServerStatePacket ZentrelZeroServerSession::stepBotBackfill(std::uint8_t slot, platform::Float3 anchor,
                                                                float timeSec, std::int32_t score) {
    if (!(timeSec >= 0)) timeSec = 0;
    timeSec = std::min(timeSec, maxU32Float / 1000.0f);
    // Slots start 1.5 rad apart and turn at 0.65 rad/s: slot 2 at 4 s stands at 3.0 + 2.6 = 5.6
    // rad.
    const float a = static_cast<float>(slot) * 1.5f + 0.65f * timeSec;
    const float s = std::sin(a);
    const float c = std::cos(a);
    const platform::Float3 position{anchor.x + 3.5f * c, anchor.y, anchor.z + 3.5f * s};
    const platform::Float2 velocity{-2.2f * s, 2.2f * c};
    // Derived from time, not `localTick_`, so bots leave the broadcast sequence alone. 2.5 s gives
    // tick 50 and timestamp 2500; time 0 gives tick 1.
    const std::uint32_t tick = std::max<std::uint32_t>(truncateToU32(20.0f * timeSec), 1);
    const std::uint32_t timestampMs = truncateToU32(1000.0f * timeSec);
    const ZeroServerStatePacket packet(mode_, slot, tick, position, a, 0.0f, velocity, 0, score, timestampMs);
    fileReceived(packet);
    return packet;
}

void ZentrelZeroServerSession::matchDidReceive(platform::PeerMatch&, std::span<const std::uint8_t> data,
                                               const platform::PeerPlayer&) {
    // The slot inside the packet places it; the sender's identity is not used.
    if (auto packet = ZeroServerStatePacket::decodeBinary(data)) fileReceived(*packet);
}

// Entered from the network thread and the owner's thread, possibly at once.
void ZentrelZeroServerSession::fileReceived(const ZeroServerStatePacket& packet) {
    packetsReceived_.fetch_add(1, std::memory_order_relaxed);
    interpolator_.ingest(packet);
}

}  // namespace zentrel
