/*
 * Checks the point lists that shapeOutline makes for rectangles, capsules, circles and rounded
 * rectangles. One test runs a table of shapes and checks bounds, direction and enclosed area, and
 * the other looks closely at one rounded corner.
 */
#include "Platform/UI/ShapePath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform::ui {
namespace {

struct ShapeCase {
    const char* name;
    ShapeKind kind;
    Rect rect;
    float radius;
};

// The radius of 40 is larger than the 30 by 20 rectangle it belongs to, so the outline has to
// limit it to stay inside.
const ShapeCase kShapes[] = {
    {"rounded rectangle", ShapeKind::roundedRectangle, {10, 20, 300, 60}, 16},
    {"rounded rectangle with a radius larger than it", ShapeKind::roundedRectangle, {0, 0, 30, 20}, 40},
    {"small rounded rectangle", ShapeKind::roundedRectangle, {5, 5, 40, 30}, 2},
    {"wide capsule", ShapeKind::capsule, {0, 0, 200, 40}, 0},
    {"tall capsule", ShapeKind::capsule, {0, 0, 20, 90}, 0},
    {"circle", ShapeKind::circle, {3, 3, 27, 27}, 0},
    {"rectangle", ShapeKind::rectangle, {1, 2, 3, 4}, 0},
};

TEST(ShapePathTest, OutlinesAreFiniteClockwiseAndInsideTheirRectangle) {
    for (const auto& c : kShapes) {
        SCOPED_TRACE(c.name);
        std::vector<Point> pts = shapeOutline(c.kind, c.rect, c.radius);
        ASSERT_GE(pts.size(), 4u);
        double area2 = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            // The index wraps round, so the last point is joined to the first and the outline is
            // closed.
            const Point a = pts[i], b = pts[(i + 1) % pts.size()];
            ASSERT_TRUE(std::isfinite(a.x) && std::isfinite(a.y)) << "point " << i;
            EXPECT_GE(a.x, c.rect.x - 0.01f);
            EXPECT_LE(a.x, c.rect.maxX() + 0.01f);
            EXPECT_GE(a.y, c.rect.y - 0.01f);
            EXPECT_LE(a.y, c.rect.maxY() + 0.01f);
            area2 += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
        }
        // Positive shoelace area with y down is clockwise on screen, as anti-aliased fills need.
        EXPECT_GT(area2, 0);
        // area2 is twice the area. A circle fills about 0.785 of its square, the least of these
        // shapes, and the plain rectangle fills all of its own.
        const double rectArea = static_cast<double>(c.rect.width) * c.rect.height;
        EXPECT_GT(area2 / 2, rectArea * 0.7);
        EXPECT_LE(area2 / 2, rectArea * 1.0001);
    }
}

TEST(ShapePathTest, ContinuousCornersReachFurtherAlongTheEdgeThanTheRadius) {
    const Rect r{0, 0, 200, 100};
    std::vector<Point> pts = shapeOutline(ShapeKind::roundedRectangle, r, 16);
    // The top edge is straight only between the two corners' far ends.
    float firstOnTop = 1e9f;
    for (Point p : pts) {
        if (std::fabs(p.y) < 0.001f) firstOnTop = std::min(firstOnTop, p.x);
    }
    // 16 * 1.528 is about 24.4, while a plain circular arc would meet the edge at 16.
    EXPECT_NEAR(firstOnTop, 16 * 1.528f, 0.01f);
    // and the curve still turns within one radius of the vertex.
    bool nearVertex = false;
    // Points within half a point of an edge do not count, so only one on the curve itself can
    // pass.
    for (Point p : pts) nearVertex = nearVertex || (p.x < 16 && p.y < 16 && p.x > 0.5f && p.y > 0.5f);
    EXPECT_TRUE(nearVertex);
}

}  // namespace
}  // namespace platform::ui
