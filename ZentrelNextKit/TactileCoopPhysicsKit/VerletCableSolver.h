#pragma once
// A hanging cable as a chain of point nodes: position Verlet integration with light damping, then
// six distance-constraint passes. Node 0 is pinned to the top anchor; the last node optionally to a
// payload. One instance is shared by reference (the store steps it, the scene reads it).

#include <optional>
#include <vector>

#include "Platform/Core/SimdMath.h"

namespace zentrel {

class VerletCableSolver {
  public:
    // At least 3 nodes, evenly spaced from start to end, at rest.
    VerletCableSolver(int nodeCount, platform::Float3 start, platform::Float3 end);

    // Re-derives the segment length from a whole cable length in metres (floor 0.06 m per segment).
    void setTotalLength(float lengthM);

    // dt is used as given: the caller clamps it. No allocation.
    void step(platform::Float3 anchorTop, std::optional<platform::Float3> payloadBottom,
              platform::Float2 currentXZ, float gravity, float dt);

    // A caller that replaces `nodes` must keep it as long as the history.
    std::vector<platform::Float3> nodes;
    float segmentLengthM = 0;

    const std::vector<platform::Float3>& prevNodes() const { return prevNodes_; }

  private:
    std::vector<platform::Float3> prevNodes_;
};

}  // namespace zentrel
