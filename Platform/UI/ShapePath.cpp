#include "Platform/UI/ShapePath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::ui {

namespace {

constexpr float kContinuousExtent = 1.528f;  // how far along each edge a continuous corner reaches, in radii
constexpr float kSuperellipseExponent = 5;

int segmentsFor(float radius) {
    return std::clamp(static_cast<int>(radius * 0.8f), 4, 16);
}

// A quarter superellipse from the point on one edge to the point on the next, around `corner`
// (the rectangle's vertex). (ux, uy) points from the corner along the first edge, (vx, vy) along the second.
void addCorner(std::vector<Point>& out, Point corner, float ux, float uy, float vx, float vy, float extent) {
    const int n = segmentsFor(extent);
    const float e = 2 / kSuperellipseExponent;
    for (int i = 0; i <= n; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(n) * std::numbers::pi_v<float> / 2;
        // At t = 0 on the first edge, at t = pi/2 on the second.
        // cos(pi/2) rounds to a tiny negative float, whose fractional power is NaN.
        float a = extent * (1 - std::pow(std::max(0.0f, std::sin(t)), e));
        float b = extent * (1 - std::pow(std::max(0.0f, std::cos(t)), e));
        out.push_back({corner.x + ux * a + vx * b, corner.y + uy * a + vy * b});
    }
}

void addArc(std::vector<Point>& out, Point centre, float radius, float from, float to) {
    const int n = segmentsFor(radius) + 4;
    for (int i = 0; i <= n; ++i) {
        float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
        out.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
}

}  // namespace

std::vector<Point> shapeOutline(ShapeKind kind, Rect r, float cornerRadius) {
    std::vector<Point> out;
    const float pi = std::numbers::pi_v<float>;
    const float x0 = r.x, y0 = r.y, x1 = r.maxX(), y1 = r.maxY();
    switch (kind) {
        case ShapeKind::rectangle:
            return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        case ShapeKind::roundedRectangle: {
            float extent = std::min(cornerRadius * kContinuousExtent, std::min(r.width, r.height) / 2);
            if (extent <= 0.25f) return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            addCorner(out, {x0, y0}, 0, 1, 1, 0, extent);    // top left: from the left edge to the top edge
            addCorner(out, {x1, y0}, -1, 0, 0, 1, extent);   // top right
            addCorner(out, {x1, y1}, 0, -1, -1, 0, extent);  // bottom right
            addCorner(out, {x0, y1}, 1, 0, 0, -1, extent);   // bottom left
            return out;
        }
        case ShapeKind::capsule: {
            float rad = std::min(r.width, r.height) / 2;
            if (r.width >= r.height) {
                addArc(out, {x0 + rad, y0 + rad}, rad, pi / 2, 3 * pi / 2);
                addArc(out, {x1 - rad, y0 + rad}, rad, 3 * pi / 2, 5 * pi / 2);
            } else {
                addArc(out, {x0 + rad, y0 + rad}, rad, pi, 2 * pi);
                addArc(out, {x0 + rad, y1 - rad}, rad, 0, pi);
            }
            return out;
        }
        case ShapeKind::circle: {
            float rad = std::min(r.width, r.height) / 2;
            addArc(out, {x0 + r.width / 2, y0 + r.height / 2}, rad, 0, 2 * pi);
            out.pop_back();
            return out;
        }
    }
    return out;
}

}  // namespace platform::ui
