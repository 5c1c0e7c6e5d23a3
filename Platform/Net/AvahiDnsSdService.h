#pragma once
// DNS-SD through the Avahi daemon, reached over the system D-Bus (DBUS_SYSTEM_BUS_ADDRESS, when
// set, names another bus). Each operation runs its own avahi-client connection and event-loop
// thread; creating the service connects nothing. With no bus or no daemon every operation fails
// through its handler with the reason, at once and without blocking.
//  [X] advertise, browse, resolve (AvahiServiceAdvertiser.h, AvahiServiceBrowser.h)
//  [ ] The dns_sd.h compatibility layer is not used: it resolves to .local host names that plain
//      getaddrinfo cannot look up without nss-mdns.

#include "Platform/Net/DnsSdService.h"

namespace platform {

class MainQueue;

class AvahiDnsSdService final : public DnsSdService {
  public:
    // Results go to `queue`, usually MainQueue::main(); it must outlive every operation.
    explicit AvahiDnsSdService(MainQueue& queue);

    std::unique_ptr<DnsSdOperation> advertise(const std::string& name, const std::string& type,
                                              std::uint16_t port, DnsSdAdvertiseHandlers handlers) override;
    std::unique_ptr<DnsSdOperation> browse(const std::string& type, DnsSdBrowseHandlers handlers) override;
    std::unique_ptr<DnsSdOperation> resolve(
        const DnsSdServiceInstance& service,
        std::function<void(Expected<DnsSdResolvedService>)> done) override;

  private:
    MainQueue* queue_;
};

}  // namespace platform
