#pragma once
// One avahi-client connection with its own event-loop thread, for the Avahi backends only.
// Connecting happens on that thread, so a slow or missing daemon never holds up the main thread.
// The loop thread calls the handlers with the loop locked; they may use the client freely.

#include <avahi-client/client.h>
#include <avahi-common/thread-watch.h>

#include <functional>
#include <string>

namespace platform {

class AvahiClientThread {
  public:
    // Loop thread: the client's state, from the first RUNNING on. The client pointer is the same
    // for the thread's whole life.
    using StateHandler = std::function<void(AvahiClient* client, AvahiClientState state)>;
    // Loop thread, at most once: connecting failed or the connection broke, e.g. "Daemon not
    // running". Nothing more comes after it.
    using FailureHandler = std::function<void(const std::string& why)>;

    // Main thread. Starts the loop and asks it to connect. `onFailure` runs on the calling thread
    // when the loop cannot even start.
    AvahiClientThread(StateHandler onState, FailureHandler onFailure);
    // Main thread. Stops and joins the loop, then frees the client and all it made.
    ~AvahiClientThread();
    AvahiClientThread(const AvahiClientThread&) = delete;
    AvahiClientThread& operator=(const AvahiClientThread&) = delete;

  private:
    static void connectNow(AvahiTimeout* timeout, void* self);
    static void clientChanged(AvahiClient* client, AvahiClientState state, void* self);
    void fail(const std::string& why);

    StateHandler onState_;
    FailureHandler onFailure_;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;  // loop thread while running
    bool failed_ = false;            // loop thread while running
};

// The daemon's words for an avahi error code.
std::string avahiErrorText(int error);

}  // namespace platform
