#pragma once
// Background priority for long work off the main thread (exports, encodes): the calling thread
// yields the cores to the window whenever both want them, and every thread it starts afterwards
// (an encoder's worker pool, for one) inherits the same priority.

namespace platform {

// The nice value background work runs at: the scheduler then gives it about a tenth of a normal
// thread's share of a contended core, and all of an idle one.
inline constexpr int kBackgroundNice = 10;

// Lowers the calling thread to kBackgroundNice (never raises it). False when the system refuses;
// the work then runs at its old priority, which is slower for the window but still correct.
bool lowerThisThreadToBackground();

}  // namespace platform
