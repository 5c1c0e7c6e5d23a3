#pragma once
// Reading a sheet's view tree in tests: its texts in order, and the nodes with a tag prefix.
// Sheets are laid out in a 960 × 680 window with fixed text metrics, no window or fonts needed.

#include <string>
#include <string_view>
#include <vector>

#include "Platform/UI/Layout.h"
#include "Platform/UI/View.h"
#include "tests/Platform/UI/FixedMeasurer.h"

namespace sheet_test {

inline platform::ui::View laidOut(platform::ui::View tree, float width = 640, float height = 680) {
    platform::ui::testing::FixedMeasurer m;
    platform::ui::layoutTree(tree, {0, 0, width, height}, m, platform::ui::ColorScheme::dark);
    return tree;
}

inline std::vector<std::string> texts(const platform::ui::View& tree) {
    std::vector<std::string> out;
    tree.visit([&](const platform::ui::View& v) {
        if (v.kind() == platform::ui::ViewKind::text) out.push_back(v.text);
    });
    return out;
}

inline bool hasText(const platform::ui::View& tree, std::string_view s) {
    for (const auto& t : texts(tree))
        if (t == s) return true;
    return false;
}

inline std::vector<const platform::ui::View*> tagged(const platform::ui::View& tree,
                                                     std::string_view prefix) {
    std::vector<const platform::ui::View*> out;
    tree.visit([&](const platform::ui::View& v) {
        if (v.tagValue.starts_with(prefix)) out.push_back(&v);
    });
    return out;
}

// The first symbol inside a node.
inline const platform::ui::View* firstSymbol(const platform::ui::View& node) {
    const platform::ui::View* found = nullptr;
    node.visit([&](const platform::ui::View& v) {
        if (!found && v.kind() == platform::ui::ViewKind::symbol) found = &v;
    });
    return found;
}

}  // namespace sheet_test
