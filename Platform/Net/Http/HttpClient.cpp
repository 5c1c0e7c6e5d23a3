/*
 * Main-thread side of a request: cancel and deliver share one State, and whichever comes first
 * decides whether the completion runs. The network thread reads the cancelled flag.
 */
#include "Platform/Net/Http/HttpClient.h"

namespace platform {

HttpTask& HttpTask::operator=(HttpTask&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void HttpTask::cancel() {
    if (!state_) return;
    state_->cancelled.store(true, std::memory_order_release);
    // Frees whatever the completion captured now, even if the network thread still holds the
    // state.
    state_->completion = nullptr;
    state_.reset();
}

bool HttpTask::finished() const {
    // A default-constructed or moved-from task has no state and counts as finished.
    return !state_ || state_->completed || state_->cancelled.load(std::memory_order_acquire);
}

void HttpTask::State::deliver(Expected<HttpResponse> result) {
    if (completed || cancelled.load(std::memory_order_acquire)) return;
    completed = true;
    // Moved out first: the completion may destroy the task that holds this state.
    HttpCompletion run = std::move(completion);
    completion = nullptr;
    if (run) run(std::move(result));
}

}  // namespace platform
