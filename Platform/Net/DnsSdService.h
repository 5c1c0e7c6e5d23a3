#pragma once
// DNS-SD on the local network: advertise a service, browse a service type, resolve what was found.
// Every operation is asynchronous and never blocks the caller; its results arrive as tasks on the
// main queue the service was made with, and stop for good once the operation's handle is destroyed.
// Handles and the service belong to the main thread.
//
//   auto ad = dnsSd.advertise("Bay", "_zentrel-sync._tcp", port,
//                             {.registered = [](const std::string& name) { ... },
//                              .failed = [](const platform::Error& e) { ... }});
//   ad.reset();  // withdraws the service

#include "Platform/Core/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One named service as browsing reports it.
struct DnsSdServiceInstance {
    std::string name;    // e.g. "Garage Bay"
    std::string type;    // e.g. "_zentrel-sync._tcp"
    std::string domain;  // e.g. "local"

    bool operator==(const DnsSdServiceInstance&) const = default;
};

// Where a service can be reached.
struct DnsSdResolvedService {
    std::string name;
    std::string hostName;  // e.g. "garage.local"
    std::string address;   // numeric; IPv6 link-local addresses carry their scope ("fe80::1%eth0")
    std::uint16_t port = 0;

    bool operator==(const DnsSdResolvedService&) const = default;
};

// Destroying a handle ends its operation: an advertisement is withdrawn, a browse stops.
class DnsSdOperation {
  public:
    virtual ~DnsSdOperation() = default;
};

struct DnsSdAdvertiseHandlers {
    // The service is published under `name`: the name asked for, or after a collision with
    // another service of that name the alternative the daemon accepted. May come again later
    // with a new name when a collision happens while published.
    std::function<void(const std::string& name)> registered;
    // Publishing ended and will not be retried (no daemon, no bus, daemon gone, name refused).
    std::function<void(const Error&)> failed;
};

struct DnsSdBrowseHandlers {
    // The full current set of services of the type, in order of discovery; one entry per name
    // however many interfaces and protocols it is seen on. Also sent, possibly empty, once the
    // first scan of the network is done.
    std::function<void(const std::vector<DnsSdServiceInstance>&)> results;
    // Browsing ended and will not be retried.
    std::function<void(const Error&)> failed;
};

class DnsSdService {
  public:
    virtual ~DnsSdService() = default;

    // Publishes `name` of `type` ("_app._tcp") on `port` in the default domain, without TXT data.
    [[nodiscard]] virtual std::unique_ptr<DnsSdOperation> advertise(const std::string& name,
                                                                    const std::string& type,
                                                                    std::uint16_t port,
                                                                    DnsSdAdvertiseHandlers handlers) = 0;

    // Browses `type` in the default domain.
    [[nodiscard]] virtual std::unique_ptr<DnsSdOperation> browse(const std::string& type,
                                                                 DnsSdBrowseHandlers handlers) = 0;

    // Looks up the address and port of one service; `done` runs once.
    [[nodiscard]] virtual std::unique_ptr<DnsSdOperation> resolve(
        const DnsSdServiceInstance& service, std::function<void(Expected<DnsSdResolvedService>)> done) = 0;
};

}  // namespace platform
