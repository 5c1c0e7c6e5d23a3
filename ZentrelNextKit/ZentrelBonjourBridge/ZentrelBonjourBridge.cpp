/*
 * Turns network callbacks into delivered blueprints, observable properties and status texts. Each
 * accepted connection becomes a numbered peer with its own splitter, and its reads form a loop:
 * receiveNext asks for one chunk, received splits and decodes it, deliver hands the results on,
 * and the next read is requested last. Network callbacks capture a weak token and, for reads, a
 * peer number instead of raw pointers, because the bridge or the peer may be gone when they run.
 * Hosting and browsing share one receive handler, so the latest start decides where blueprints go.
 */
#include "ZentrelNextKit/ZentrelBonjourBridge/ZentrelBonjourBridge.h"

#include "Platform/Net/AsioTcpListener.h"
#include "Platform/Net/AvahiDnsSdService.h"
#include "ZentrelNextKit/ZentrelBonjourBridge/BonjourFraming.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace zentrel {

namespace {

// Runs `f` on the bridge if it still exists. The strong reference is let go before the call, so
// code inside can see the bridge being destroyed through its own token.
template <class Token, class F>
void withBridge(const Token& token, F&& f) {
    // The pointer is copied out because `self` ends with the if statement. Held across the call,
    // it would keep the token alive after the destructor's reset, and the expiry check in
    // received() would miss the destruction.
    ZentrelBonjourBridge* bridge = nullptr;
    if (auto self = token.lock()) bridge = *self;
    if (bridge) f(*bridge);
}

}  // namespace

ZentrelBonjourBridge::ZentrelBonjourBridge()
    : ZentrelBonjourBridge(
          Backends{std::make_shared<platform::AvahiDnsSdService>(platform::MainQueue::main())}) {}

ZentrelBonjourBridge::ZentrelBonjourBridge(Backends backends) : backends_(std::move(backends)) {}

ZentrelBonjourBridge::~ZentrelBonjourBridge() {
    self_.reset();  // tasks already queued find the bridge gone
    // Connections are shared pointers, so clearing the list would not end one that is still held
    // elsewhere; cancelling does not depend on who else owns it.
    for (Peer& peer : activeConnections_) peer.connection->cancel();
}

// Has a value from a successful listen until stop() or a host failure, so also while the name is
// still being registered.
std::optional<std::uint16_t> ZentrelBonjourBridge::hostPort() const {
    if (!listener_) return std::nullopt;
    return listener_->port();
}

// [SECTION] Hosting

void ZentrelBonjourBridge::startHost(const std::string& deviceLabel, ReceiveHandler onReceive) {
    // A repeated call replaces the earlier host: its listener, accepted peers and any browser go
    // before the new handler is stored.
    stop();
    onReceiveBlueprint_ = std::move(onReceive);
    const Token token = self_;
    // Port 0 lets the system pick a free port. Listening therefore has to come before advertising,
    // which publishes the port actually assigned.
    auto listener = platform::AsioTcpListener::listen(
        backends_.listenAddress, 0,
        [token](std::shared_ptr<platform::TcpConnection> connection) {
            withBridge(token, [&](ZentrelBonjourBridge& b) { b.accepted(std::move(connection)); });
        },
        *backends_.queue);
    // Nothing needs undoing here: stop() has already set hosting to false and no advertisement
    // exists yet.
    if (!listener) {
        setStatus("Bonjour unavailable: " + listener.error().message);
        return;
    }
    listener_ = std::move(*listener);
    advertisement_ = backends_.dnsSd->advertise(
        deviceLabel, std::string(serviceType), listener_->port(),
        {.registered =
             [token, deviceLabel](const std::string& name) {
                 withBridge(token, [&](ZentrelBonjourBridge& b) { b.listenerReady(deviceLabel, name); });
             },
         .failed =
             [token](const platform::Error& error) {
                 withBridge(token, [&](ZentrelBonjourBridge& b) { b.listenerFailed(error); });
             }});
    // Hosting counts as on before the name is registered; until listenerReady runs, advertisedName
    // stays empty.
    setHosting(true);
    setStatus("Starting Bonjour Host (" + deviceLabel + ")...");
}

// The two names can differ. With the label "Bay" published as "Bay #2", advertisedName becomes
// "Bay #2" while the status still shows "Bay".
void ZentrelBonjourBridge::listenerReady(const std::string& deviceLabel, const std::string& publishedName) {
    assignNotifying(advertisedName_, std::optional<std::string>(publishedName),
                    bonjour_property::advertisedName);
    setHosting(true);
    setStatus("Hosting Live Sync (" + deviceLabel + ")");
}

// The failure is reported by the advertisement, so the TCP listener may still be accepting and has
// to be closed here as well.
void ZentrelBonjourBridge::listenerFailed(const platform::Error& error) {
    // A failed host is not restarted; connections already made stay until stop().
    if (listener_) listener_->cancel();
    listener_.reset();
    advertisement_.reset();
    assignNotifying(advertisedName_, std::optional<std::string>(), bonjour_property::advertisedName);
    setHosting(false);
    setStatus("Host stopped: " + error.message);
}

// Numbers keep counting up across stop() and later hosts, so a late read from an old connection
// finds no peer instead of being taken for a new one.
void ZentrelBonjourBridge::accepted(std::shared_ptr<platform::TcpConnection> connection) {
    const std::uint64_t id = nextPeerID_++;
    activeConnections_.push_back(Peer{id, std::move(connection), {}});
    receiveNext(id);
}

// [SECTION] Receiving

void ZentrelBonjourBridge::receiveNext(std::uint64_t peerID) {
    // A missing peer ends the read loop quietly; this is how reading stops after stop() or
    // removal.
    Peer* peer = findPeer(peerID);
    if (!peer) return;
    const Token token = self_;
    peer->connection->receive([token, peerID](platform::TcpChunk chunk) {
        withBridge(token, [&](ZentrelBonjourBridge& b) { b.received(peerID, std::move(chunk)); });
    });
}

void ZentrelBonjourBridge::received(std::uint64_t peerID, platform::TcpChunk chunk) {
    Peer* peer = findPeer(peerID);
    if (!peer) return;
    // Blueprints are gathered first and delivered after splitting. A handler may call stop(),
    // which destroys the peers, and that must not happen while the splitter is still running.
    std::vector<Zentrel3DBlueprint> blueprints;
    const auto collect = [&blueprints](std::span<const std::uint8_t> line) {
        if (auto blueprint = decodeFramedPacket(line)) blueprints.push_back(std::move(*blueprint));
    };
    peer->splitter.push(chunk.bytes, collect);
    // The bytes are split before the end is handled, since one chunk may carry both. For "A", a
    // line feed and "B" with isComplete set, push yields A and finish yields B. An error ends the
    // peer in the same way.
    const bool ended = chunk.isComplete || chunk.error.has_value();
    if (ended) {
        peer->splitter.finish(collect);
        removePeer(peerID);  // its socket is already closed; keeping it would only count a dead peer
    }
    // A local copy, because self_ itself can't be read once a handler has destroyed the bridge.
    // From here on `peer` must not be used either: it may have been removed, so the code goes by
    // peerID.
    const Token token = self_;
    for (const Zentrel3DBlueprint& blueprint : blueprints) {
        deliver(blueprint);
        if (token.expired()) return;  // the application dropped the bridge from its handler
    }
    if (!ended) receiveNext(peerID);  // nothing when the handler stopped the bridge meanwhile
}

// The handler runs last because it may destroy the bridge; no member is touched after it. Without
// a handler the title and status still change.
void ZentrelBonjourBridge::deliver(const Zentrel3DBlueprint& blueprint) {
    assignNotifying(lastSyncedBlueprintTitle_, std::optional<std::string>(blueprint.title),
                    bonjour_property::lastSyncedBlueprintTitle);
    setStatus("Synced live: " + blueprint.title);
    // A copy: the handler may replace itself by starting the bridge again.
    if (ReceiveHandler handler = onReceiveBlueprint_) handler(blueprint);
}

// The pointer is good only until activeConnections_ changes, as an added or erased peer can move
// the others. Look the peer up again in each callback instead of keeping it.
ZentrelBonjourBridge::Peer* ZentrelBonjourBridge::findPeer(std::uint64_t peerID) {
    const auto it = std::find_if(activeConnections_.begin(), activeConnections_.end(),
                                 [peerID](const Peer& p) { return p.id == peerID; });
    return it == activeConnections_.end() ? nullptr : &*it;
}

void ZentrelBonjourBridge::removePeer(std::uint64_t peerID) {
    std::erase_if(activeConnections_, [peerID](const Peer& p) { return p.id == peerID; });
}

std::optional<Zentrel3DBlueprint> ZentrelBonjourBridge::decodeFramedPacket(
    std::span<const std::uint8_t> bytes) {
    return BonjourFraming::decodeFramedPacket(bytes);
}

// [SECTION] Browsing

void ZentrelBonjourBridge::startBrowsing(ReceiveHandler onReceive) {
    // This also redirects blueprints arriving from peers of a running host.
    onReceiveBlueprint_ = std::move(onReceive);
    const Token token = self_;
    browser_ = backends_.dnsSd->browse(
        std::string(serviceType),
        {.results =
             [token](const std::vector<platform::DnsSdServiceInstance>& services) {
                 withBridge(token, [&](ZentrelBonjourBridge& b) { b.browseResults(services); });
             },
         .failed =
             [token](const platform::Error& error) {
                 withBridge(token, [&](ZentrelBonjourBridge& b) { b.browseFailed(error); });
             }});
    setBrowsing(true);
    setStatus("Scanning local Wi-Fi...");
}

// Each result replaces the whole list. Services named "Bay", "" and "Lab" give two peers and
// "Found 2 Zentrel device(s)".
void ZentrelBonjourBridge::browseResults(const std::vector<platform::DnsSdServiceInstance>& services) {
    std::vector<BonjourPeerSummary> peers;
    peers.reserve(services.size());
    for (const auto& service : services) {
        if (service.name.empty()) continue;  // only named services are hosts
        peers.push_back({service.name, service.name});
    }
    const bool found = !peers.empty();
    // Counted before the move below, after which `peers` no longer reliably holds its entries.
    const std::size_t count = peers.size();
    assignNotifying(discoveredPeers_, std::move(peers), bonjour_property::discoveredPeers);
    setStatus(found ? "Found " + std::to_string(count) + " Zentrel device(s)"
                    : "Scanning Wi-Fi for Zentrel Mac/iPad...");
}

// The peers found so far stay in discoveredPeers_; isBrowsing tells that the list is no longer
// being updated.
void ZentrelBonjourBridge::browseFailed(const platform::Error& error) {
    browser_.reset();
    setBrowsing(false);
    setStatus("Bonjour unavailable: " + error.message);
}

// [SECTION] Broadcasting and stopping

BlueprintSharePackage ZentrelBonjourBridge::broadcastBlueprint(const Zentrel3DBlueprint& blueprint) {
    BlueprintSharePackage package = ZentrelUGCShareCodec::encode(blueprint);
    // An invalid package goes back to the caller with nothing sent and neither title nor status
    // changed.
    if (!package.isValid) return package;
    auto message =
        std::make_shared<std::vector<std::uint8_t>>(package.shareCode.begin(), package.shareCode.end());
    // Receivers cut the stream at this byte; without it the code would wait in their splitter and
    // run together with the next one.
    message->push_back(0x0A);
    // All peers share one read-only buffer, which the shared pointer keeps alive for as long as
    // any holder needs it.
    const std::shared_ptr<const std::vector<std::uint8_t>> shared = std::move(message);
    for (Peer& peer : activeConnections_) peer.connection->send(shared);
    assignNotifying(lastSyncedBlueprintTitle_, std::optional<std::string>(blueprint.title),
                    bonjour_property::lastSyncedBlueprintTitle);
    // The size shown is the codec's compressed size, not the length of the message, and the peers
    // counted are those connected, not those that confirmed receipt.
    setStatus("Broadcasted " + std::to_string(package.compressedBytes) + " B to " +
              std::to_string(activeConnections_.size()) + " peer(s)");
    return package;
}

// Can be called when nothing runs. The receive handler and the last synced title are kept.
void ZentrelBonjourBridge::stop() {
    if (listener_) listener_->cancel();
    listener_.reset();
    advertisement_.reset();
    browser_.reset();
    for (Peer& peer : activeConnections_) peer.connection->cancel();
    activeConnections_.clear();
    assignNotifying(advertisedName_, std::optional<std::string>(), bonjour_property::advertisedName);
    setHosting(false);
    setBrowsing(false);
    setStatus("Local Sync Idle");
}

}  // namespace zentrel
