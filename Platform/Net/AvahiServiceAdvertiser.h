#pragma once
// Publishing one DNS-SD service through avahi-client (the daemon's native D-Bus API).
//  [X] One service: name, type, port, default domain, every interface and protocol, no TXT data.
//  [X] Name collisions take the daemon's alternative name ("Bay" -> "Bay #2"), reported as the new name.
//  [X] The daemon re-registering (host name change) withdraws and republishes the service.
//  [ ] No TXT records, no subtypes, no wide-area domains, no reconnecting to a restarted daemon.

#include "Platform/Net/DnsSdService.h"
#include "Platform/Net/MainQueueHop.h"

#include <memory>
#include <string>

struct AvahiClient;
struct AvahiEntryGroup;

namespace platform {

class AvahiClientThread;

// Main thread: construction and destruction. Handlers run on the given main queue.
class AvahiServiceAdvertiser final : public DnsSdOperation {
  public:
    AvahiServiceAdvertiser(MainQueue& queue, std::string name, std::string type, std::uint16_t port,
                           DnsSdAdvertiseHandlers handlers);
    ~AvahiServiceAdvertiser() override;

  private:
    void clientState(AvahiClient* client, int state);
    void publish(AvahiClient* client);
    void groupState(AvahiEntryGroup* group, int state);
    void failed(const std::string& why);

    MainQueueHop hop_;
    DnsSdAdvertiseHandlers handlers_;  // main thread
    // Loop thread while it runs.
    std::string name_;
    const std::string type_;
    const std::uint16_t port_;
    AvahiEntryGroup* group_ = nullptr;
    bool done_ = false;
    std::unique_ptr<AvahiClientThread> thread_;  // destroyed first: stops the loop
};

}  // namespace platform
