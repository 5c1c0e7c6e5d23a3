/*
 * Checks the order and the moment in which a queue runs posted tasks. Nothing runs until drain()
 * is called, which returns how many tasks it ran; passing it a time point lets the delay test move
 * through time without sleeping.
 */
#include "Platform/Core/MainQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using platform::MainQueue;
using namespace std::chrono_literals;

TEST(MainQueueTest, RunsPostedTasksInOrderOnlyWhenDrained) {
    MainQueue queue;
    std::vector<int> order;
    queue.post([&] { order.push_back(1); });
    queue.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(queue.drain(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(queue.empty());
}

TEST(MainQueueTest, TaskPostedWhileDrainingWaitsForNextDrain) {
    MainQueue queue;
    int runs = 0;
    queue.post([&] {
        ++runs;
        // If drain() also ran tasks posted meanwhile, one that keeps reposting itself would never
        // let it return.
        queue.post([&] { ++runs; });
    });
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(runs, 2);
}

TEST(MainQueueTest, DelayedTasksRunWhenDueInDeadlineOrder) {
    MainQueue queue;
    std::vector<int> order;
    const auto start = MainQueue::Clock::now();
    queue.postAfter(2.0, [&] { order.push_back(2); });
    queue.postAfter(1.0, [&] { order.push_back(1); });
    queue.postAfter(-1.0, [&] { order.push_back(0); });  // negative delay: next drain
    ASSERT_TRUE(queue.nextDeadline().has_value());
    EXPECT_EQ(queue.drain(start), 1u);
    // Delays count from the postAfter calls, slightly later than start, so the 1.0 s task falls
    // due just past start + 1000 ms. The 500 ms margin absorbs that.
    EXPECT_EQ(queue.drain(start + 1500ms), 1u);
    EXPECT_EQ(queue.drain(start + 1900ms), 0u);
    EXPECT_EQ(queue.drain(start + 2100ms), 1u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(queue.nextDeadline().has_value());
}

TEST(MainQueueTest, PostFromManyThreadsLosesNothing) {
    MainQueue queue;
    int runs = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // A plain int is enough for runs: these threads only post, and the increments happen
            // in drain() on the test's thread.
            for (int i = 0; i < 1000; ++i) queue.post([&] { ++runs; });
        });
    }
    for (auto& t : threads) t.join();
    queue.drain();
    EXPECT_EQ(runs, 8000);
}
