/*
 * Runs an Avahi client on its own threaded poll loop. The constructor queues an immediate timeout
 * and starts the loop; connectNow then creates the client there, and clientChanged forwards its
 * states until fail() latches the first failure.
 */
#include "Platform/Net/AvahiClientThread.h"

#include <avahi-common/error.h>
#include <avahi-common/timeval.h>

#include <utility>

namespace platform {

std::string avahiErrorText(int error) {
    return avahi_strerror(error);
}

AvahiClientThread::AvahiClientThread(StateHandler onState, FailureHandler onFailure)
    : onState_(std::move(onState)), onFailure_(std::move(onFailure)) {
    poll_ = avahi_threaded_poll_new();
    if (!poll_) {
        fail("cannot start the Avahi event loop");
        return;
    }
    const AvahiPoll* api = avahi_threaded_poll_get(poll_);
    // Zero milliseconds from now, so connectNow fires as soon as the loop runs.
    timeval now{};
    avahi_elapse_time(&now, 0, 0);
    // Registered before the thread starts, so no lock is needed yet.
    api->timeout_new(api, &now, &AvahiClientThread::connectNow, this);
    if (avahi_threaded_poll_start(poll_) < 0) {
        avahi_threaded_poll_free(poll_);
        // Tells the destructor that there is nothing left to stop or free.
        poll_ = nullptr;
        fail("cannot start the Avahi event loop thread");
    }
}

AvahiClientThread::~AvahiClientThread() {
    if (!poll_) return;
    // Joins the loop first, after which client_ can be read without a lock. The client must go
    // before the poll object it was created on.
    avahi_threaded_poll_stop(poll_);
    if (client_) avahi_client_free(client_);
    avahi_threaded_poll_free(poll_);
}

void AvahiClientThread::connectNow(AvahiTimeout*, void* self) {
    auto* me = static_cast<AvahiClientThread*>(self);
    int error = 0;
    // The callback may already run inside avahi_client_new, before it returns the pointer.
    AvahiClient* client = avahi_client_new(avahi_threaded_poll_get(me->poll_), AvahiClientFlags(0),
                                           &AvahiClientThread::clientChanged, me, &error);
    if (!client) {
        me->fail("cannot reach the Avahi daemon (" + avahiErrorText(error) + ")");
        return;
    }
    me->client_ = client;
}

void AvahiClientThread::clientChanged(AvahiClient* client, AvahiClientState state, void* self) {
    auto* me = static_cast<AvahiClientThread*>(self);
    if (me->failed_) return;
    if (state == AVAHI_CLIENT_FAILURE) {
        me->fail("lost the Avahi daemon (" + avahiErrorText(avahi_client_errno(client)) + ")");
        return;
    }
    me->onState_(client, state);
}

void AvahiClientThread::fail(const std::string& why) {
    // Losing the daemon may be reported repeatedly; the flag lets one report through and makes
    // clientChanged ignore later states.
    if (failed_) return;
    failed_ = true;
    if (onFailure_) onFailure_(why);
}

}  // namespace platform
