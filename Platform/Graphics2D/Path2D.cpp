/*
 * Records shapes as a flat list of elements, which a drawing backend replays in order. The
 * rectangle, rounded rectangle and ellipse builders go through moveTo, lineTo, curveTo and close,
 * the only methods that append to the list. Nothing checks the sequence: a line is recorded even
 * when no move precedes it.
 */
#include "Platform/Graphics2D/Path2D.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Control-point distance of a cubic Bézier that best fits a quarter circle of radius 1.
constexpr double kQuarterArc = 0.5522847498307936;

}  // namespace

void Path2D::moveTo(Point2D p) {
    elements_.push_back({Verb::move, {p, {}, {}}});
}

void Path2D::lineTo(Point2D p) {
    elements_.push_back({Verb::line, {p, {}, {}}});
}

void Path2D::curveTo(Point2D c1, Point2D c2, Point2D end) {
    elements_.push_back({Verb::cubic, {c1, c2, end}});
}

void Path2D::close() {
    elements_.push_back({Verb::close, {}});
}

void Path2D::addRect(Rect2D r) {
    moveTo({r.x, r.y});
    lineTo({r.x + r.width, r.y});
    lineTo({r.x + r.width, r.y + r.height});
    lineTo({r.x, r.y + r.height});
    close();
}

void Path2D::addRoundedRect(Rect2D r, double rx, double ry) {
    rx = std::clamp(rx, 0.0, std::abs(r.width) / 2);
    ry = std::clamp(ry, 0.0, std::abs(r.height) / 2);
    // Without a radius on both axes there is no arc to draw. A rectangle of zero width or height
    // also ends here, as its radius was clamped to 0.
    if (rx == 0 || ry == 0) {
        addRect(r);
        return;
    }
    const double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    const double kx = rx * kQuarterArc, ky = ry * kQuarterArc;
    moveTo({x0 + rx, y0});
    lineTo({x1 - rx, y0});
    // For {0, 0, 100, 40} with radii of 20, kx is about 11.05, so this corner leaves (80, 0), is
    // pulled towards (91.05, 0) and (100, 8.95), and ends at (100, 20).
    curveTo({x1 - rx + kx, y0}, {x1, y0 + ry - ky}, {x1, y0 + ry});
    lineTo({x1, y1 - ry});
    curveTo({x1, y1 - ry + ky}, {x1 - rx + kx, y1}, {x1 - rx, y1});
    lineTo({x0 + rx, y1});
    curveTo({x0 + rx - kx, y1}, {x0, y1 - ry + ky}, {x0, y1 - ry});
    lineTo({x0, y0 + ry});
    curveTo({x0, y0 + ry - ky}, {x0 + rx - kx, y0}, {x0 + rx, y0});
    close();
}

void Path2D::addEllipse(Rect2D b) {
    const double rx = b.width / 2, ry = b.height / 2;
    const double cx = b.x + rx, cy = b.y + ry;
    const double kx = rx * kQuarterArc, ky = ry * kQuarterArc;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    close();
}

}  // namespace platform
