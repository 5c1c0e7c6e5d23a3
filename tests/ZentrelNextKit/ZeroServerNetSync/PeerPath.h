#pragma once
// The path the broadcasting peer walks in the two-process test, a function of its clock.

#include "Platform/Core/SimdMath.h"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace peerpath {

inline platform::Float3 positionAt(float tSec) {
    return {1.5f * tSec, 0.0f, 0.5f * std::sin(2.0f * tSec)};
}
inline platform::Float2 velocityAt(float tSec) {
    return {1.5f, std::cos(2.0f * tSec)};
}
inline float zForX(float x) {
    return 0.5f * std::sin(2.0f * x / 1.5f);
}

// Milliseconds of the machine's monotonic clock, shared by every process on it.
inline std::uint32_t nowMs() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace peerpath
