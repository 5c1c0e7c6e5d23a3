/*
 * Audits rectangles in two passes: each box against the viewport, then each pair of boxes against
 * each other. Both passes normalise negative sizes on copies, so the caller's boxes stay unchanged
 * and the report holds only ids and a count.
 */
#include "ZentrelNextKit/TactileCoopPhysicsKit/LayoutOverlapCritic.h"

#include <algorithm>

namespace zentrel {
namespace {

// A negative width or height counts from the other edge.
LayoutRect standardized(LayoutRect r) {
    // x = 10 with width -4 becomes x = 6 with width 4, the same area.
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

bool contains(LayoutRect outer, LayoutRect inner) {
    outer = standardized(outer);
    inner = standardized(inner);
    // Edges are inclusive: a box flush with the viewport is in bounds.
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Width and height of the intersection; zero in either means the rectangles only touch or miss.
std::pair<double, double> intersectionSize(LayoutRect a, LayoutRect b) {
    a = standardized(a);
    b = standardized(b);
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    if (w <= 0 || h <= 0) return {0, 0};
    return {w, h};
}

}  // namespace

LayoutOverlapReport LayoutOverlapCritic::audit(std::span<const LayoutBox> boxes, LayoutRect viewport) {
    LayoutOverlapReport report;
    report.checkedBoxes = static_cast<int>(boxes.size());
    for (const LayoutBox& box : boxes) {
        if (!contains(viewport, box.frame)) report.outOfBoundsIDs.push_back(box.id);
    }
    // Writing a + 1 < size avoids the unsigned wrap that size - 1 would give for an empty list.
    // Starting b after a reports a pair once, in input order.
    for (std::size_t a = 0; a + 1 < boxes.size(); ++a) {
        for (std::size_t b = a + 1; b < boxes.size(); ++b) {
            const auto [w, h] = intersectionSize(boxes[a].frame, boxes[b].frame);
            // Boxes 100 wide at x = 0 and x = 98 share exactly 2 units and are not reported.
            if (w > 2 && h > 2) report.overlappingPairs.emplace_back(boxes[a].id, boxes[b].id);
        }
    }
    return report;
}

}  // namespace zentrel
