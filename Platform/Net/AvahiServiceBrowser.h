#pragma once
// Browsing one DNS-SD service type through avahi-client, and resolving one found service.
//  [X] Every interface and protocol of the default domain; a name seen on several is reported once.
//  [X] The full current set after every change, and once the first scan is done (possibly empty).
//  [X] Resolving gives host name, numeric address (IPv6 link-local with its scope) and port.
//  [ ] No TXT data, no subtypes, no wide-area domains, no reconnecting to a restarted daemon.
// The classes are named after the avahi objects they wrap; those C types are spelt `::Avahi...`.

#include "Platform/Net/DnsSdService.h"
#include "Platform/Net/MainQueueHop.h"

#include <memory>
#include <string>
#include <vector>

struct AvahiClient;
struct AvahiServiceBrowser;
struct AvahiServiceResolver;

namespace platform {

class AvahiClientThread;

// Main thread: construction and destruction. Handlers run on the given main queue.
class AvahiServiceBrowser final : public DnsSdOperation {
  public:
    AvahiServiceBrowser(MainQueue& queue, std::string type, DnsSdBrowseHandlers handlers);
    ~AvahiServiceBrowser() override;

    // Loop thread; public only for the C callback.
    void browserEvent(int interface, int protocol, int event, const char* name, const char* type,
                      const char* domain);

  private:
    struct Seen {
        int interface;
        int protocol;
        DnsSdServiceInstance service;
        bool operator==(const Seen&) const = default;
    };

    void clientState(AvahiClient* client, int state);
    void report();
    void failed(const std::string& why);

    MainQueueHop hop_;
    DnsSdBrowseHandlers handlers_;  // main thread
    // Loop thread while it runs.
    const std::string type_;
    ::AvahiServiceBrowser* browser_ = nullptr;
    std::vector<Seen> seen_;  // in order of discovery
    bool done_ = false;
    std::unique_ptr<AvahiClientThread> thread_;  // destroyed first: stops the loop
};

class AvahiServiceResolver final : public DnsSdOperation {
  public:
    AvahiServiceResolver(MainQueue& queue, DnsSdServiceInstance service,
                         std::function<void(Expected<DnsSdResolvedService>)> done);
    ~AvahiServiceResolver() override;

    // Loop thread; public only for the C callback.
    void resolved(Expected<DnsSdResolvedService> result);

  private:
    void clientState(AvahiClient* client, int state);

    MainQueueHop hop_;
    std::function<void(Expected<DnsSdResolvedService>)> done_;  // main thread
    // Loop thread while it runs.
    const DnsSdServiceInstance service_;
    ::AvahiServiceResolver* resolver_ = nullptr;
    bool finished_ = false;
    std::unique_ptr<AvahiClientThread> thread_;  // destroyed first: stops the loop
};

}  // namespace platform
