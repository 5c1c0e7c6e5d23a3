#pragma once
// Waiting for a state, never for a time: `pollUntil` asks again and again until the state holds or
// a generous deadline passes, so a slow, loaded machine only makes a test slower, not red.

#include <chrono>
#include <thread>

namespace test_support {

using namespace std::chrono_literals;

// How long a test waits for any one state before it gives up: long enough for a loaded 2-core
// machine, short enough that a real failure still ends the test in reasonable time.
inline constexpr std::chrono::milliseconds kPatience = 30s;

// Calls `holds` until it returns true (then true) or `deadline` passes (then false, after one
// last look). Intermediate answers are never failures.
template <class Check>
bool pollUntil(Check&& holds, std::chrono::milliseconds deadline = kPatience,
               std::chrono::milliseconds interval = 50ms) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (holds()) return true;
        std::this_thread::sleep_for(interval);
    }
    return holds();
}

}  // namespace test_support
