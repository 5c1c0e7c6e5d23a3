#include "ZentrelNextKit/TactileCoopPhysicsKit/VerletCableSolver.h"

#include <algorithm>

namespace zentrel {

using platform::Float2;
using platform::Float3;

VerletCableSolver::VerletCableSolver(int nodeCount, Float3 start, Float3 end) {
    const int n = std::max(nodeCount, 3);
    nodes.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        nodes.push_back(start + (end - start) * (static_cast<float>(i) / static_cast<float>(n - 1)));
    }
    prevNodes_ = nodes;
    segmentLengthM = std::max(platform::length(start - end) / static_cast<float>(n - 1), 0.05f);
}

void VerletCableSolver::setTotalLength(float lengthM) {
    const int count = static_cast<int>(nodes.size());
    segmentLengthM = std::max(lengthM / static_cast<float>(std::max(count - 1, 1)), 0.06f);
}

void VerletCableSolver::step(Float3 anchorTop, std::optional<Float3> payloadBottom, Float2 currentXZ,
                             float gravity, float dt) {
    const std::size_t n = nodes.size();
    if (n == 0) return;

    if (n > 1) {
        const float d2 = dt * dt;
        const Float3 acceleration{currentXZ.x * d2, -gravity * d2, currentXZ.y * d2};
        for (std::size_t i = 1; i < n; ++i) {
            const Float3 velocity = (nodes[i] - prevNodes_[i]) * 0.982f;
            prevNodes_[i] = nodes[i];
            nodes[i] = nodes[i] + velocity + acceleration;
        }
    }

    for (int pass = 0; pass < 6; ++pass) {
        nodes[0] = anchorTop;
        if (payloadBottom) nodes[n - 1] = *payloadBottom;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const Float3 delta = nodes[i + 1] - nodes[i];
            const float dist = std::max(platform::length(delta), 0.0001f);
            const float k = (dist - segmentLengthM) / dist;
            // Pinned ends never move: the node beside a pin takes the whole correction.
            if (i == 0) {
                nodes[1] -= delta * k;
            } else if (payloadBottom && i == n - 2) {
                nodes[n - 2] += delta * k;
            } else {
                const Float3 half = delta * k / 2.0f;
                nodes[i] += half;
                nodes[i + 1] -= half;
            }
        }
    }
}

}  // namespace zentrel
