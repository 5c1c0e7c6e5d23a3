// Any datagram a peer sends: decoding must never read out of bounds, and whatever decodes must
// encode back to the very same 48 bytes.

#include "ZentrelNextKit/ZeroServerNetSync/PeerSnapshotInterpolator.h"
#include "ZentrelNextKit/ZeroServerNetSync/ZeroServerStatePacket.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto packet = zentrel::ZeroServerStatePacket::decodeBinary({data, size});
    if (!packet) return 0;
    const auto bytes = packet->encodeBinary();
    if (size != bytes.size() || std::memcmp(bytes.data(), data, size) != 0) std::abort();

    zentrel::PeerSnapshotInterpolator interp;
    interp.ingest(*packet);
    auto later = *packet;
    later.tick += 1;
    later.timestampMs += 100;
    interp.ingest(later);
    (void)interp.samplePeer(packet->playerSlot, packet->timestampMs + 50);
    (void)interp.samplePeer(packet->playerSlot, packet->timestampMs + 1000);
    return 0;
}
