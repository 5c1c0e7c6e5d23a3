/*
 * Publishes one service through Avahi and keeps it published under a free name. When the client is
 * running, publish() fills an entry group and commits it; groupState() then hears whether the name
 * held, and on a collision picks another and publishes again. All of this runs on the client's
 * loop thread, and outcomes reach the handlers through hop_. The first failure sets done_, after
 * which further states are ignored.
 */
#include "Platform/Net/AvahiServiceAdvertiser.h"

#include "Platform/Net/AvahiClientThread.h"

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <utility>

namespace platform {

namespace {

// Avahi derives the next name from the current one: "Printer" becomes "Printer #2", then "Printer
// #3". The returned string is Avahi's and must go back through avahi_free; on null the name stays
// as it was.
void takeAlternativeName(std::string& name) {
    char* alternative = avahi_alternative_service_name(name.c_str());
    if (!alternative) return;
    name = alternative;
    avahi_free(alternative);
}

}  // namespace

AvahiServiceAdvertiser::AvahiServiceAdvertiser(MainQueue& queue, std::string name, std::string type,
                                               std::uint16_t port, DnsSdAdvertiseHandlers handlers)
    : hop_(queue),
      handlers_(std::move(handlers)),
      name_(std::move(name)),
      type_(std::move(type)),
      port_(port) {
    // Created last, since its callbacks may run before this assignment finishes and use the
    // members set above.
    thread_ = std::make_unique<AvahiClientThread>(
        [this](AvahiClient* client, AvahiClientState state) { clientState(client, state); },
        [this](const std::string& why) { failed(why); });
}

AvahiServiceAdvertiser::~AvahiServiceAdvertiser() {
    hop_.close();
    // Joins the loop thread, so no callback can reach this object while the members are destroyed.
    thread_.reset();  // frees the entry group with the client, which withdraws the service
}

void AvahiServiceAdvertiser::clientState(AvahiClient* client, int state) {
    if (done_) return;
    switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            publish(client);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The daemon is (re)registering its host name: services go back out once it runs again.
            if (group_) avahi_entry_group_reset(group_);
            break;
        default:
            break;
    }
}

void AvahiServiceAdvertiser::publish(AvahiClient* client) {
    if (!group_) {
        group_ = avahi_entry_group_new(
            client,
            [](AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
                static_cast<AvahiServiceAdvertiser*>(self)->groupState(group, state);
            },
            this);
        if (!group_) {
            failed("cannot publish: " + avahiErrorText(avahi_client_errno(client)));
            return;
        }
    }
    // Running may be reported while the entry is still in place, and adding it twice would collide
    // with itself. The reset in clientState empties the group, so the next running state does
    // publish again.
    if (!avahi_entry_group_is_empty(group_)) return;
    // A local service may already hold the name: keep taking alternatives until one is free.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const int error =
            avahi_entry_group_add_service(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                          name_.c_str(), type_.c_str(), nullptr, nullptr, port_, nullptr);
        if (error == AVAHI_ERR_COLLISION) {
            takeAlternativeName(name_);
            avahi_entry_group_reset(group_);
            continue;
        }
        if (error < 0) {
            failed("cannot publish \"" + name_ + "\": " + avahiErrorText(error));
            return;
        }
        // Success here only means the request was accepted; the network's verdict arrives later in
        // groupState.
        if (const int commit = avahi_entry_group_commit(group_); commit < 0)
            failed("cannot publish \"" + name_ + "\": " + avahiErrorText(commit));
        return;
    }
    failed("cannot publish \"" + name_ + "\": every alternative name is taken");
}

void AvahiServiceAdvertiser::groupState(AvahiEntryGroup* group, int state) {
    if (done_) return;
    switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            // Handlers are copied into the task: the receiver may destroy this object from inside one.
            hop_.post([registered = handlers_.registered, name = name_] {
                if (registered) registered(name);
            });
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // Another host on the network owns the name.
            takeAlternativeName(name_);
            // The group has to be emptied first, or publish() would take it as already filled and
            // return.
            avahi_entry_group_reset(group);
            publish(avahi_entry_group_get_client(group));
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            failed("publishing failed: " +
                   avahiErrorText(avahi_client_errno(avahi_entry_group_get_client(group))));
            break;
        default:
            break;
    }
}

void AvahiServiceAdvertiser::failed(const std::string& why) {
    if (done_) return;
    done_ = true;
    hop_.post([failed = handlers_.failed, why] {
        if (failed) failed(Error{why});
    });
}

}  // namespace platform
