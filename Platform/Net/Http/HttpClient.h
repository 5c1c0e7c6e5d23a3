#pragma once
// An asynchronous HTTPS GET: the request waits on a thread the client owns and its outcome comes
// back through a main queue, so callers stay main-thread-only.
//
//     platform::CurlHttpClient client(platform::MainQueue::main(), {});
//     task_ = client.get({.url = "https://web.example/api/doc.json", .timeoutSec = 4},
//                        [](platform::Expected<platform::HttpResponse> r) { ... });
//
// Keep the returned task for as long as the answer is wanted: destroying it (or cancel()) ends
// the transfer and guarantees the completion never runs. A transport failure (no route, time-out,
// untrusted certificate, a body over the cap) is an Error; any HTTP status is a response.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Core/Error.h"

namespace platform {

struct HttpRequest {
    std::string url;                         // https only
    double timeoutSec = 60;                  // whole transfer, connection included; typical 4
    std::size_t maxBodyBytes = 1024 * 1024;  // a longer body fails the request
};

struct HttpResponse {
    long statusCode = 0;  // e.g. 200
    std::string body;

    bool operator==(const HttpResponse&) const = default;
};

using HttpCompletion = std::function<void(Expected<HttpResponse>)>;

// A running request. Main thread only. Move-only; destruction cancels.
class HttpTask {
  public:
    struct State;

    HttpTask() = default;
    explicit HttpTask(std::shared_ptr<State> state) : state_(std::move(state)) {}
    HttpTask(HttpTask&&) noexcept = default;
    HttpTask& operator=(HttpTask&& other) noexcept;
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;
    ~HttpTask() { cancel(); }

    // After this the completion never runs; the transfer is dropped at the network thread's next turn.
    void cancel();
    // True once the completion has run or the task was cancelled.
    bool finished() const;

  private:
    std::shared_ptr<State> state_;
};

// What a task shares with the client that runs it.
struct HttpTask::State {
    std::atomic<bool> cancelled{false};  // set on the main thread, read on the network thread
    bool completed = false;              // main thread
    HttpCompletion completion;           // main thread; dropped once run or cancelled

    // Main thread: runs the completion unless the task was cancelled or already completed.
    void deliver(Expected<HttpResponse> result);
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;

    // Main thread. Starts a GET; the completion runs later on the client's queue, at most once,
    // and never after the task is cancelled or destroyed.
    [[nodiscard]] virtual HttpTask get(HttpRequest request, HttpCompletion completion) = 0;
};

}  // namespace platform
