#include "ZentrelNextKit/TactileCoopPhysicsKit/VerletCableSolver.h"

#include <algorithm>

namespace zentrel {
namespace {
constexpr int relaxationPasses = 6;
}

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

    Float3* p = nodes.data();
    const float rest = segmentLengthM;
    const bool pinnedBottom = payloadBottom.has_value();
    const std::size_t segments = n - 1;
    // One distance constraint; pinned ends never move, the node beside a pin takes the whole correction.
    const auto relax = [&](std::size_t i) {
        const Float3 delta = p[i + 1] - p[i];
        const float dist = std::max(platform::length(delta), 0.0001f);
        const float k = (dist - rest) / dist;
        if (i == 0) {
            p[1] -= delta * k;
        } else if (pinnedBottom && i == n - 2) {
            p[n - 2] += delta * k;
        } else {
            const Float3 half = delta * k / 2.0f;
            p[i] += half;
            p[i + 1] -= half;
        }
    };

    if (n < 3) {
        // With two nodes the first segment moves the pinned end, so every pass re-pins.
        for (int pass = 0; pass < relaxationPasses; ++pass) {
            p[0] = anchorTop;
            if (pinnedBottom) p[n - 1] = *payloadBottom;
            for (std::size_t i = 0; i < segments; ++i) relax(i);
        }
        return;
    }

    // Six Gauss-Seidel passes, each over the segments from the top down. Segment i of a pass reads
    // only what segment i-1 of that pass and segment i+1 of the pass before wrote, so the passes are
    // run as a wavefront: at step t, segment t - 2·pass of every pass. Every segment sees exactly the
    // values it would in pass-by-pass order (the bits are the same), but up to six independent
    // square roots and divisions are in flight at once instead of one long chain.
    // With three or more nodes the pins are never moved by a segment, so pinning once is enough.
    p[0] = anchorTop;
    if (pinnedBottom) p[n - 1] = *payloadBottom;
    const std::size_t steps = segments + 2 * (relaxationPasses - 1);
    for (std::size_t t = 0; t < steps; ++t) {
        for (std::size_t pass = 0; pass < relaxationPasses; ++pass) {
            if (t < 2 * pass) break;
            const std::size_t i = t - 2 * pass;
            if (i < segments) relax(i);
        }
    }
}

}  // namespace zentrel
