#pragma once
// Live blueprint sharing on the local network, without a server. A host advertises a DNS-SD
// service of type "_zentrel-sync._tcp", accepts TCP connections and sends every broadcast
// blueprint to each connected peer as one share code and a line feed; every device decodes the
// codes it receives and hands the blueprints to the application. Browsing lists the hosts found
// and opens no connection.
//
// Receiving splits the stream at line feeds rather than taking each read as one message, because
// TCP joins and cuts writes as it likes: two codes in one read give two blueprints, half a code
// waits for its other half, a line that does not decode is dropped, and a line longer than
// 8192 bytes is thrown away up to its line feed. Text left when a peer closes counts as a last line.
//
// Threads: main thread only. The platform's callbacks arrive as main-queue tasks that hold the
// bridge weakly and do nothing once it is gone. Destroying the bridge cancels whatever it runs.
// Failures are status texts; nothing throws.

#include "Platform/Core/MainQueue.h"
#include "Platform/Core/Observable.h"
#include "Platform/Net/DnsSdService.h"
#include "Platform/Net/TcpConnection.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"
#include "ZentrelNextKit/ZentrelBonjourBridge/BonjourLineSplitter.h"
#include "ZentrelNextKit/ZentrelBonjourBridge/BonjourPeerSummary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentrel {

namespace bonjour_property {
inline constexpr std::string_view isHosting = "isHosting";
inline constexpr std::string_view isBrowsing = "isBrowsing";
inline constexpr std::string_view discoveredPeers = "discoveredPeers";
inline constexpr std::string_view lastSyncedBlueprintTitle = "lastSyncedBlueprintTitle";
inline constexpr std::string_view lastStatus = "lastStatus";
inline constexpr std::string_view advertisedName = "advertisedName";
}  // namespace bonjour_property

class ZentrelBonjourBridge : public platform::Observable {
  public:
    static constexpr std::string_view serviceType = "_zentrel-sync._tcp";

    using ReceiveHandler = std::function<void(const Zentrel3DBlueprint&)>;

    // What the bridge runs on.
    struct Backends {
        std::shared_ptr<platform::DnsSdService> dnsSd;
        std::string listenAddress = "::";  // every interface; "127.0.0.1" keeps a host to this machine
        platform::MainQueue* queue = &platform::MainQueue::main();
    };

    // Idle; hosts through the Avahi daemon on the system bus and listens on every interface.
    // Starts nothing and connects to nothing.
    ZentrelBonjourBridge();
    explicit ZentrelBonjourBridge(Backends backends);
    ~ZentrelBonjourBridge();
    ZentrelBonjourBridge(const ZentrelBonjourBridge&) = delete;
    ZentrelBonjourBridge& operator=(const ZentrelBonjourBridge&) = delete;

    bool isHosting() const { return isHosting_; }
    bool isBrowsing() const { return isBrowsing_; }
    const std::vector<BonjourPeerSummary>& discoveredPeers() const { return discoveredPeers_; }
    const std::optional<std::string>& lastSyncedBlueprintTitle() const { return lastSyncedBlueprintTitle_; }
    const std::string& lastStatus() const { return lastStatus_; }
    // The name the host is published under once the daemon accepted it: the device label, or the
    // alternative taken after a collision ("Bay #2"). None while not published.
    const std::optional<std::string>& advertisedName() const { return advertisedName_; }

    // Stops everything, then listens on a free port and advertises `deviceLabel` as the service name.
    void startHost(const std::string& deviceLabel, ReceiveHandler onReceive);
    // Looks for hosts; a running host keeps running. A browser started earlier is replaced and ends.
    void startBrowsing(ReceiveHandler onReceive);
    // Encodes and, when valid, sends the code and a line feed to every connected peer without
    // waiting. The codec's package in every case.
    BlueprintSharePackage broadcastBlueprint(const Zentrel3DBlueprint& blueprint);
    // Ends hosting, browsing and every connection; back to "Local Sync Idle".
    void stop();

    // The share decoder over the bytes as UTF-8 text; no result if they are not UTF-8 or do not decode.
    static std::optional<Zentrel3DBlueprint> decodeFramedPacket(std::span<const std::uint8_t> bytes);

    // For diagnostics and tests: connections accepted and not yet ended, and the listening port.
    std::size_t activeConnectionCount() const { return activeConnections_.size(); }
    std::optional<std::uint16_t> hostPort() const;

  private:
    struct Peer {
        std::uint64_t id;
        std::shared_ptr<platform::TcpConnection> connection;
        BonjourLineSplitter splitter;
    };
    using Token = std::weak_ptr<ZentrelBonjourBridge*>;

    void listenerReady(const std::string& deviceLabel, const std::string& publishedName);
    void listenerFailed(const platform::Error& error);
    void accepted(std::shared_ptr<platform::TcpConnection> connection);
    void receiveNext(std::uint64_t peerID);
    void received(std::uint64_t peerID, platform::TcpChunk chunk);
    void deliver(const Zentrel3DBlueprint& blueprint);
    void browseResults(const std::vector<platform::DnsSdServiceInstance>& services);
    void browseFailed(const platform::Error& error);
    Peer* findPeer(std::uint64_t peerID);
    void removePeer(std::uint64_t peerID);

    void setHosting(bool on) { assignNotifying(isHosting_, on, bonjour_property::isHosting); }
    void setBrowsing(bool on) { assignNotifying(isBrowsing_, on, bonjour_property::isBrowsing); }
    void setStatus(std::string status) {
        assignNotifying(lastStatus_, std::move(status), bonjour_property::lastStatus);
    }

    Backends backends_;
    bool isHosting_ = false;
    bool isBrowsing_ = false;
    std::vector<BonjourPeerSummary> discoveredPeers_;
    std::optional<std::string> lastSyncedBlueprintTitle_;
    std::string lastStatus_ = "Local Sync Idle";
    std::optional<std::string> advertisedName_;

    std::unique_ptr<platform::TcpListener> listener_;
    std::unique_ptr<platform::DnsSdOperation> advertisement_;
    std::unique_ptr<platform::DnsSdOperation> browser_;
    std::vector<Peer> activeConnections_;  // in order of acceptance
    std::uint64_t nextPeerID_ = 1;
    ReceiveHandler onReceiveBlueprint_;
    // What handlers hold weakly; reset first when the bridge goes.
    std::shared_ptr<ZentrelBonjourBridge*> self_ = std::make_shared<ZentrelBonjourBridge*>(this);
};

}  // namespace zentrel
