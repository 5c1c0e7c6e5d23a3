/*
 * Checks that lowering a thread's priority touches that thread and its later children alone, and
 * leaves a thread that is already lower where it is. The lowering runs in short-lived threads
 * because an unprivileged process may be unable to undo it on the test runner's own thread.
 */
#include "Platform/Core/BackgroundPriority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace platform {
namespace {

// On Linux each thread has its own nice value, and PRIO_PROCESS accepts a thread id.
int niceOfThisThread() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST(BackgroundPriority, LowersOnlyTheCallingThreadAndWhatItStartsLater) {
    const int callerBefore = niceOfThisThread();
    int lowered = 0, started = 0, again = 0;
    bool ok = false;
    std::thread([&] {
        ok = lowerThisThreadToBackground();
        lowered = niceOfThisThread();
        std::thread([&] { started = niceOfThisThread(); }).join();
        (void)lowerThisThreadToBackground();
        again = niceOfThisThread();
    }).join();
    EXPECT_TRUE(ok);
    // A larger nice value means a lower priority, hence max.
    EXPECT_EQ(lowered, std::max(callerBefore, kBackgroundNice));
    EXPECT_EQ(started, lowered) << "a thread started afterwards (an encoder's pool) inherits it";
    EXPECT_EQ(again, lowered);
    EXPECT_EQ(niceOfThisThread(), callerBefore) << "the caller's own thread keeps its priority";
}

TEST(BackgroundPriority, NeverRaisesAThreadAlreadyLower) {
    int after = 0;
    std::thread([&] {
        ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice + 5), 0);
        EXPECT_TRUE(lowerThisThreadToBackground());
        after = niceOfThisThread();
    }).join();
    EXPECT_EQ(after, kBackgroundNice + 5);
}

}  // namespace
}  // namespace platform
