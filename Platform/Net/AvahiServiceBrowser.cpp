/*
 * Browses a DNS-SD type and resolves a single service, each through an AvahiClientThread of its
 * own. Once the client reports that it is running, clientState creates the avahi browser or
 * resolver, and the C callbacks forward its events to the C++ object. Browser events update the
 * seen_ list, which report turns into a full result set; a resolver hands over a single outcome.
 * State such as seen_, done_ and finished_ is worked on by the loop thread, while handlers reach
 * the main queue only through hop_. After a failure or a resolver's first outcome, later events
 * are ignored.
 */
#include "Platform/Net/AvahiServiceBrowser.h"

#include "Platform/Net/AvahiClientThread.h"

#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>

#include <net/if.h>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// Here self is the this pointer given to avahi_service_browser_new. Inside this namespace the
// unqualified name means the C++ class, not the C type in the first parameter.
void onBrowserEvent(::AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                    AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                    AvahiLookupResultFlags, void* self) {
    static_cast<AvahiServiceBrowser*>(self)->browserEvent(interface, protocol, event, name, type, domain);
}

// Masking the second byte with 0xc0 accepts 0x80 to 0xbf, which is the whole of fe80::/10. With
// interface 2 named eth0, fe80::1 becomes "fe80::1%eth0"; if the name lookup fails, for instance
// because the interface has just gone, it becomes "fe80::1%2".
std::string numericAddress(const AvahiAddress& address, AvahiIfIndex interface) {
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, &address);
    std::string out = text;
    // fe80::/10 means nothing without the interface it was seen on.
    if (address.proto == AVAHI_PROTO_INET6 && address.data.ipv6.address[0] == 0xfe &&
        (address.data.ipv6.address[1] & 0xc0) == 0x80 && interface > 0) {
        char name[IF_NAMESIZE] = {};
        out += '%';
        out += if_indextoname(static_cast<unsigned>(interface), name) ? std::string(name)
                                                                      : std::to_string(interface);
    }
    return out;
}

void onResolverEvent(::AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                     AvahiResolverEvent event, const char* name, const char*, const char*,
                     const char* hostName, const AvahiAddress* address, std::uint16_t port, AvahiStringList*,
                     AvahiLookupResultFlags, void* self) {
    // The failure path takes the client from the resolver argument, so it does not depend on
    // resolver_ being stored. Null strings are replaced before std::string sees them, because
    // constructing one from null is undefined.
    auto* me = static_cast<AvahiServiceResolver*>(self);
    if (event == AVAHI_RESOLVER_FOUND && address) {
        me->resolved(DnsSdResolvedService{name ? name : "", hostName ? hostName : "",
                                          numericAddress(*address, interface), port});
        return;
    }
    const int error = avahi_client_errno(avahi_service_resolver_get_client(resolver));
    me->resolved(fail("cannot resolve \"" + std::string(name ? name : "") + "\": " + avahiErrorText(error)));
}

}  // namespace

// [SECTION] Browsing

AvahiServiceBrowser::AvahiServiceBrowser(MainQueue& queue, std::string type, DnsSdBrowseHandlers handlers)
    : hop_(queue), handlers_(std::move(handlers)), type_(std::move(type)) {
    // Started in the constructor body, when all the fields the callbacks use are initialised.
    thread_ = std::make_unique<AvahiClientThread>(
        [this](AvahiClient* client, AvahiClientState state) { clientState(client, state); },
        [this](const std::string& why) { failed(why); });
}

// The hop closes first so that nothing reaches the handlers from here on. The loop may still be
// inside browserEvent until the thread is gone, so the other members have to outlive it.
AvahiServiceBrowser::~AvahiServiceBrowser() {
    hop_.close();
    thread_.reset();
}

// The client can enter the running state more than once; the browser_ check keeps a second browser
// from being created. A failed creation sets done_, so it is not tried again either.
void AvahiServiceBrowser::clientState(AvahiClient* client, int state) {
    if (done_ || browser_ || state != AVAHI_CLIENT_S_RUNNING) return;
    browser_ = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.c_str(), nullptr,
                                         AvahiLookupFlags(0), &onBrowserEvent, this);
    if (!browser_) failed("cannot browse " + type_ + ": " + avahiErrorText(avahi_client_errno(client)));
}

void AvahiServiceBrowser::browserEvent(int interface, int protocol, int event, const char* name,
                                       const char* type, const char* domain) {
    if (done_) return;
    switch (event) {
        case AVAHI_BROWSER_NEW: {
            // An entry is one service on one interface and protocol. A service seen over both IPv4
            // and IPv6 has two entries, and losing one of them leaves it listed. The strings are
            // only read for NEW and REMOVE, as avahi passes a null name with other events.
            Seen item{interface, protocol, {name, type, domain}};
            if (std::find(seen_.begin(), seen_.end(), item) == seen_.end()) seen_.push_back(std::move(item));
            report();
            break;
        }
        case AVAHI_BROWSER_REMOVE: {
            const Seen item{interface, protocol, {name, type, domain}};
            std::erase(seen_, item);
            report();
            break;
        }
        case AVAHI_BROWSER_ALL_FOR_NOW:
            report();
            break;
        case AVAHI_BROWSER_FAILURE:
            // The browser pointer is not stored yet when the failure comes from inside its creation.
            failed("browsing " + type_ + " failed" +
                   (browser_ ? ": " + avahiErrorText(
                                          avahi_client_errno(avahi_service_browser_get_client(browser_)))
                             : std::string()));
            break;
        default:
            break;
    }
}

// Keeps the first entry of each service. If seen_ holds Bay over IPv4, Garage, then Bay over IPv6,
// the result is Bay, Garage; once the IPv4 entry is removed it becomes Garage, Bay.
void AvahiServiceBrowser::report() {
    std::vector<DnsSdServiceInstance> services;
    for (const Seen& s : seen_) {
        if (std::find(services.begin(), services.end(), s.service) == services.end())
            services.push_back(s.service);
    }
    // Handlers are copied into the task: the receiver may destroy this object from inside one.
    hop_.post([results = handlers_.results, services = std::move(services)] {
        if (results) results(services);
    });
}

// Client errors, a failed creation and browser failures all end here, and done_ lets only the
// first one through.
void AvahiServiceBrowser::failed(const std::string& why) {
    if (done_) return;
    done_ = true;
    hop_.post([failed = handlers_.failed, why] {
        if (failed) failed(Error{why});
    });
}

// [SECTION] Resolving

AvahiServiceResolver::AvahiServiceResolver(MainQueue& queue, DnsSdServiceInstance service,
                                           std::function<void(Expected<DnsSdResolvedService>)> done)
    : hop_(queue), done_(std::move(done)), service_(std::move(service)) {
    thread_ = std::make_unique<AvahiClientThread>(
        [this](AvahiClient* client, AvahiClientState state) { clientState(client, state); },
        [this](const std::string& why) { resolved(fail(why)); });
}

AvahiServiceResolver::~AvahiServiceResolver() {
    hop_.close();
    thread_.reset();
}

// The service instance carries no interface, so the lookup covers every interface and protocol and
// accepts either address family.
void AvahiServiceResolver::clientState(AvahiClient* client, int state) {
    if (finished_ || resolver_ || state != AVAHI_CLIENT_S_RUNNING) return;
    resolver_ = avahi_service_resolver_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, service_.name.c_str(),
                                           service_.type.c_str(), service_.domain.c_str(), AVAHI_PROTO_UNSPEC,
                                           AvahiLookupFlags(0), &onResolverEvent, this);
    if (!resolver_)
        resolved(
            fail("cannot resolve \"" + service_.name + "\": " + avahiErrorText(avahi_client_errno(client))));
}

// Avahi can report several addresses for one service, for example IPv4 and IPv6. The first outcome
// wins, success or error, which is what makes done run at most once.
void AvahiServiceResolver::resolved(Expected<DnsSdResolvedService> result) {
    if (finished_) return;
    finished_ = true;
    hop_.post([done = done_, result = std::move(result)]() mutable {
        if (done) done(std::move(result));
    });
}

}  // namespace platform
