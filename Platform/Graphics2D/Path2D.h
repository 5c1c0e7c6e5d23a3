#pragma once
// Points, rectangles, device colours and paths for 2D drawing. Coordinates are pixels with the
// origin at the bottom-left corner and y growing upward. Plain values, any thread.
//
//   platform::Path2D pill;
//   pill.addRoundedRect({72, 158, 340, 64}, 32, 32);
//   context.fill(pill, {0.08, 0.88, 0.78, 0.22});

#include <vector>

namespace platform {

struct Point2D {
    double x = 0, y = 0;
    bool operator==(const Point2D&) const = default;
};

struct Rect2D {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect2D&) const = default;
};

// Device RGB with opacity, each 0 to 1, not premultiplied.
struct DeviceColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const DeviceColor&) const = default;
};

enum class FillRule { nonZero, evenOdd };

class Path2D {
  public:
    enum class Verb { move, line, cubic, close };
    struct Element {
        Verb verb = Verb::move;
        Point2D points[3];  // move, line: [0]; cubic: control, control, end
        bool operator==(const Element&) const = default;
    };

    void moveTo(Point2D p);
    void lineTo(Point2D p);
    void curveTo(Point2D c1, Point2D c2, Point2D end);
    void close();

    // Closed subpaths, counter-clockwise from the bottom-left corner.
    void addRect(Rect2D r);
    // Corners are quarter ellipses of radii rx, ry, each clamped to half the side; rx = ry = half
    // the height makes a pill. Radii of 0 give a plain rectangle.
    void addRoundedRect(Rect2D r, double rx, double ry);
    void addEllipse(Rect2D bounds);

    const std::vector<Element>& elements() const { return elements_; }
    bool empty() const { return elements_.empty(); }
    bool operator==(const Path2D&) const = default;

  private:
    std::vector<Element> elements_;
};

}  // namespace platform
