/*
 * Queues tasks under a mutex and runs them in batches on the thread that drains. Immediate tasks
 * wait in a list and delayed ones in a heap with the earliest on top. A drain moves what is due
 * into running_ under the lock, then runs it unlocked, so a task may itself post.
 */
#include "Platform/Core/MainQueue.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// The standard heap functions put the greatest element in front, so ordering by "later" brings the
// earliest there. Equal due times fall back to posting order.
bool laterThan(const auto& a, const auto& b) {
    return a.due != b.due ? a.due > b.due : a.order > b.order;
}

}  // namespace

MainQueue& MainQueue::main() {
    // Never destroyed: services that live until the process ends (the cloud store's watcher, the
    // HTTP and network threads) may still post while the process exits.
    static MainQueue* const queue = new MainQueue();
    return *queue;
}

void MainQueue::post(Task task) {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(task));
}

void MainQueue::postAfter(double seconds, Task task) {
    // Written as a negation so that NaN also lands here.
    if (!(seconds > 0)) {
        post(std::move(task));
        return;
    }
    // Clamp absurd delays so the time point cannot overflow.
    const double capped = std::min(seconds, 1.0e9);
    const auto due =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
    std::lock_guard lock(mutex_);
    delayed_.push_back(Delayed{due, nextOrder_++, std::move(task)});
    std::push_heap(delayed_.begin(), delayed_.end(),
                   [](const Delayed& a, const Delayed& b) { return laterThan(a, b); });
}

std::size_t MainQueue::drain(Clock::time_point now) {
    // Had a task thrown during an earlier drain, its batch would still be here and run again.
    running_.clear();
    {
        std::lock_guard lock(mutex_);
        running_.swap(ready_);
        const auto cmp = [](const Delayed& a, const Delayed& b) { return laterThan(a, b); };
        while (!delayed_.empty() && delayed_.front().due <= now) {
            std::pop_heap(delayed_.begin(), delayed_.end(), cmp);
            running_.push_back(std::move(delayed_.back().task));
            delayed_.pop_back();
        }
    }
    const std::size_t count = running_.size();
    for (auto& task : running_) {
        task();
    }
    running_.clear();
    return count;
}

std::optional<MainQueue::Clock::time_point> MainQueue::nextDeadline() const {
    std::lock_guard lock(mutex_);
    if (delayed_.empty()) return std::nullopt;
    return delayed_.front().due;
}

bool MainQueue::empty() const {
    std::lock_guard lock(mutex_);
    return ready_.empty() && delayed_.empty();
}

}  // namespace platform
