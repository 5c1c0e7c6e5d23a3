#pragma once
// Hands work from a service's own thread to the main queue for an owner that may be gone by the
// time the task runs. The owner lives on the main thread and calls `close()` (or is destroyed)
// before it goes; from then on nothing more reaches the queue, and tasks posted earlier do
// nothing. So a closed hop never touches its queue again, even from a thread that outlives it.

#include "Platform/Core/MainQueue.h"

#include <memory>
#include <mutex>
#include <utility>

namespace platform {

class MainQueueHop {
  public:
    explicit MainQueueHop(MainQueue& queue) : state_(std::make_shared<State>(&queue)) {}
    ~MainQueueHop() { close(); }
    MainQueueHop(const MainQueueHop&) = delete;
    MainQueueHop& operator=(const MainQueueHop&) = delete;

    // Any thread. `task` runs on the main thread unless close() came first.
    template <class Task>
    void post(Task task) const {
        std::lock_guard lock(state_->mutex);
        if (!state_->queue) return;
        state_->queue->post([state = state_, task = std::move(task)]() mutable {
            if (state->isOpen()) task();
        });
    }

    // Main thread.
    void close() {
        std::lock_guard lock(state_->mutex);
        state_->queue = nullptr;
    }
    bool isOpen() const { return state_->isOpen(); }

  private:
    struct State {
        explicit State(MainQueue* q) : queue(q) {}
        bool isOpen() {
            std::lock_guard lock(mutex);
            return queue != nullptr;
        }
        std::mutex mutex;
        MainQueue* queue;  // guarded by mutex; null once closed
    };
    std::shared_ptr<State> state_;
};

}  // namespace platform
