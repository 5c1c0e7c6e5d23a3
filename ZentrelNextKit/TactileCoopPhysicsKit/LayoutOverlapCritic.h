#pragma once
// Checks a flat layout of named rectangles: which stick out of the viewport and which pairs
// overlap by more than a hair (over 2 units in both width and height).

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zentrel {

struct LayoutRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

struct LayoutBox {
    std::string id;
    LayoutRect frame;
};

struct LayoutOverlapReport {
    int checkedBoxes = 0;
    std::vector<std::pair<std::string, std::string>> overlappingPairs;
    std::vector<std::string> outOfBoundsIDs;

    [[nodiscard]] bool isClean() const { return overlappingPairs.empty() && outOfBoundsIDs.empty(); }
    friend bool operator==(const LayoutOverlapReport&, const LayoutOverlapReport&) = default;
};

namespace LayoutOverlapCritic {
LayoutOverlapReport audit(std::span<const LayoutBox> boxes, LayoutRect viewport);
}

}  // namespace zentrel
