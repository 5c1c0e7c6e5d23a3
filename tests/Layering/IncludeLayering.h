#pragma once
// Checks #include lines against the layers and the units' CMake dependencies:
//   - Platform/ includes neither the kit nor the application, the kit does not include the application;
//   - a file of one unit includes another unit's header only when its target depends on that unit,
//     directly or through the public dependencies of what it links (what CMake would hand it).
// The units come from the graph that `vantor_write_unit_graph` writes at configure time.

#include <istream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace layering {

struct Unit {
    std::string name;
    bool isLibrary = false;
    std::string folder;  // relative to the source root, e.g. "Platform/Core"
    std::set<std::string> sources;
    std::set<std::string> deps;        // everything it links
    std::set<std::string> publicDeps;  // what its users link with it
};

struct UnitGraph {
    std::map<std::string, Unit> units;

    static UnitGraph parse(std::istream& text);

    // The unit a file (relative to the source root) belongs to: the target that compiles it, or
    // that compiles the .cpp of the same name beside it, else the library of its folder (the
    // innermost folder that is some unit's). None outside every unit.
    std::optional<std::string> ownerOf(const std::string& file) const;
    // The units whose headers `unit` may include.
    std::set<std::string> reachableFrom(const std::string& unit) const;
};

// The quoted includes of a C++ source text, in order; angle-bracket (system) includes are skipped.
std::vector<std::string> quotedIncludes(std::istream& source);

struct Violation {
    std::string file;
    std::string include;
    std::string reason;

    bool operator==(const Violation&) const = default;
};

// `includes` maps each checked file (relative to the source root) to its quoted includes.
std::vector<Violation> check(const UnitGraph& graph,
                             const std::map<std::string, std::vector<std::string>>& includes);

}  // namespace layering
