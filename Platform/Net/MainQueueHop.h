#pragma once
// Hands work from a service's own thread to the main queue for an owner that may be gone by the
// time the task runs. The owner lives on the main thread and calls `close()` (or is destroyed)
// before it goes; tasks posted earlier then do nothing. The flag is only read and written on the
// main thread, so it needs no lock; other threads only copy the pointer.

#include "Platform/Core/MainQueue.h"

#include <memory>
#include <utility>

namespace platform {

class MainQueueHop {
  public:
    explicit MainQueueHop(MainQueue& queue) : queue_(&queue) {}
    ~MainQueueHop() { close(); }
    MainQueueHop(const MainQueueHop&) = delete;
    MainQueueHop& operator=(const MainQueueHop&) = delete;

    // Any thread. `task` runs on the main thread unless close() came first.
    template <class Task>
    void post(Task task) const {
        queue_->post([open = open_, task = std::move(task)]() mutable {
            if (*open) task();
        });
    }

    // Main thread.
    void close() { *open_ = false; }
    bool isOpen() const { return *open_; }
    MainQueue& queue() const { return *queue_; }

  private:
    MainQueue* queue_;
    std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
};

}  // namespace platform
