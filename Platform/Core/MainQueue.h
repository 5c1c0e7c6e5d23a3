#pragma once
// The main queue: work that must run on the main thread, posted from any thread and drained by
// the main loop once per turn (tests drain it by hand). Delayed tasks use the steady clock.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class MainQueue {
  public:
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;

    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // The process's main queue, drained by the application's main loop.
    static MainQueue& main();

    // Any thread.
    void post(Task task);
    // Any thread. Runs no earlier than `seconds` from now; negative or NaN delays run at the next drain.
    void postAfter(double seconds, Task task);

    // Main thread. Runs every task that is due at `now`, in posting order for immediate tasks and
    // deadline order for delayed ones; tasks posted while draining wait for the next drain.
    // Returns how many ran.
    std::size_t drain(Clock::time_point now);
    std::size_t drain() { return drain(Clock::now()); }

    // When the earliest delayed task falls due, if any; lets a loop sleep until then.
    [[nodiscard]] std::optional<Clock::time_point> nextDeadline() const;
    [[nodiscard]] bool empty() const;

  private:
    struct Delayed {
        Clock::time_point due;
        std::uint64_t order;
        Task task;
    };

    mutable std::mutex mutex_;
    std::vector<Task> ready_;       // guarded by mutex_
    std::vector<Delayed> delayed_;  // guarded by mutex_; kept as a min-heap on (due, order)
    std::uint64_t nextOrder_ = 0;   // guarded by mutex_
    std::vector<Task> running_;     // main thread only; reused so a drain allocates nothing in steady state
};

}  // namespace platform
