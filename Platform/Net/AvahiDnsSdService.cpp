/*
 * Turns each DNS-SD request into a separate Avahi operation object that reports to the shared main
 * queue. The service keeps no record of them: the caller owns the returned operation and decides
 * how long it lives. For an advertisement that is also how long the service stays published,
 * because destroying the advertiser withdraws it.
 */
#include "Platform/Net/AvahiDnsSdService.h"

#include "Platform/Net/AvahiServiceAdvertiser.h"
#include "Platform/Net/AvahiServiceBrowser.h"

#include <utility>

namespace platform {

AvahiDnsSdService::AvahiDnsSdService(MainQueue& queue) : queue_(&queue) {}

std::unique_ptr<DnsSdOperation> AvahiDnsSdService::advertise(const std::string& name, const std::string& type,
                                                             std::uint16_t port,
                                                             DnsSdAdvertiseHandlers handlers) {
    return std::make_unique<AvahiServiceAdvertiser>(*queue_, name, type, port, std::move(handlers));
}

std::unique_ptr<DnsSdOperation> AvahiDnsSdService::browse(const std::string& type,
                                                          DnsSdBrowseHandlers handlers) {
    return std::make_unique<AvahiServiceBrowser>(*queue_, type, std::move(handlers));
}

std::unique_ptr<DnsSdOperation> AvahiDnsSdService::resolve(
    const DnsSdServiceInstance& service, std::function<void(Expected<DnsSdResolvedService>)> done) {
    return std::make_unique<AvahiServiceResolver>(*queue_, service, std::move(done));
}

}  // namespace platform
