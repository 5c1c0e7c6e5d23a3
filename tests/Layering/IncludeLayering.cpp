/*
 * Reads the unit graph into named units and judges quoted includes against it. check drives the
 * work: it compares the layers of the two files first, then asks ownerOf for their units and
 * reachableFrom for the units whose headers the including one may use. Paths are compared as plain
 * text, so they must be relative to the source root and use forward slashes.
 */
#include "Layering/IncludeLayering.h"

#include <regex>
#include <sstream>
#include <tuple>

namespace layering {

namespace {

// 0, 1, 2 from the bottom up; none for a path outside the layers (system or test headers).
std::optional<int> layerOf(const std::string& path) {
    // The position in this list is the number that check compares and uses as an index into
    // layerNames, so both lists must keep the same order.
    static const std::vector<std::string> layers{"Platform/", "ZentrelNextKit/", "Vantor3D/"};
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (path.starts_with(layers[i])) return static_cast<int>(i);
    return std::nullopt;
}

std::string withoutExtension(const std::string& path) {
    const auto dot = path.rfind('.');
    // A dot in a folder name does not count: a.b/file has its dot at 1, before the file name at 4,
    // and stays whole. Without a slash, npos + 1 wraps to 0, so a bare file name still loses its
    // extension.
    return dot == std::string::npos || dot < path.rfind('/') + 1 ? path : path.substr(0, dot);
}

}  // namespace

UnitGraph UnitGraph::parse(std::istream& text) {
    UnitGraph graph;
    std::string line;
    while (std::getline(text, line)) {
        std::istringstream words(line);
        std::string fact, name;
        words >> fact >> name;
        if (fact == "unit") {
            Unit& unit = graph.units[name];
            unit.name = name;
            std::string kind;
            words >> kind >> unit.folder;
            unit.isLibrary = kind == "library";
        } else if (fact == "source" || fact == "dep" || fact == "public") {
            std::string value;
            words >> value;
            // at throws std::out_of_range for an undeclared unit, so a misordered graph stops the
            // parse instead of adding a unit without a folder.
            Unit& unit = graph.units.at(name);  // a unit's line comes before its facts
            (fact == "source" ? unit.sources : fact == "dep" ? unit.deps : unit.publicDeps).insert(value);
        }
    }
    return graph;
}

std::optional<std::string> UnitGraph::ownerOf(const std::string& file) const {
    const std::string stem = withoutExtension(file);
    for (const auto& [name, unit] : units)
        for (const std::string& source : unit.sources)
            if (source == file || withoutExtension(source) == stem) return name;
    // The innermost unit folder holding the file; there, a unit with sources beside the file before
    // one without, and a library before an executable.
    const std::string dir = file.substr(0, file.rfind('/') + 1);
    // Only sources directly in the file's folder count: for Vantor3D/App/Helpers.h, main.cpp in
    // that folder does, Commands/Share.cpp does not.
    const auto hasSourceBeside = [&](const Unit& unit) {
        for (const std::string& source : unit.sources)
            if (source.starts_with(dir) && source.find('/', dir.size()) == std::string::npos) return true;
        return false;
    };
    const auto rank = [&](const Unit& unit) {
        // Tuples compare left to right, false below true. Candidate folders all contain the same
        // file, so the longer path is the deeper one.
        return std::tuple(unit.folder.size(), hasSourceBeside(unit), unit.isLibrary);
    };
    const Unit* best = nullptr;
    for (const auto& [name, unit] : units) {
        // The added slash keeps Platform/Core from claiming a file in Platform/CoreExtra.
        if (!file.starts_with(unit.folder + "/")) continue;
        if (!best || rank(unit) > rank(*best)) best = &unit;
    }
    if (!best) return std::nullopt;
    return best->name;
}

std::set<std::string> UnitGraph::reachableFrom(const std::string& unit) const {
    std::set<std::string> reached;
    // Direct links all count, private ones included; beyond them the walk follows public links
    // alone.
    std::vector<std::string> next(units.at(unit).deps.begin(), units.at(unit).deps.end());
    while (!next.empty()) {
        const std::string name = next.back();
        next.pop_back();
        // Skipping names already reached also ends the walk when links form a cycle.
        if (!reached.insert(name).second) continue;
        // A linked name that is no unit, such as Threads::Threads, stays in the result but leads
        // nowhere.
        if (const auto found = units.find(name); found != units.end())
            next.insert(next.end(), found->second.publicDeps.begin(), found->second.publicDeps.end());
    }
    return reached;
}

std::vector<std::string> quotedIncludes(std::istream& source) {
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<std::string> found;
    std::string line;
    std::smatch match;
    while (std::getline(source, line))
        if (std::regex_search(line, match, include)) found.push_back(match[1]);
    return found;
}

std::vector<Violation> check(const UnitGraph& graph,
                             const std::map<std::string, std::vector<std::string>>& includes) {
    static const std::vector<std::string> layerNames{"Platform", "the kit", "the application"};
    std::vector<Violation> violations;
    for (const auto& [file, included] : includes) {
        const auto fileLayer = layerOf(file);
        const auto owner = graph.ownerOf(file);
        for (const std::string& header : included) {
            const auto headerLayer = layerOf(header);
            if (!fileLayer || !headerLayer) continue;
            // An upward include is wrong whatever the targets link, so it is reported once and the
            // dependency test is skipped.
            if (*headerLayer > *fileLayer) {
                violations.push_back(
                    {file, header, layerNames[*fileLayer] + " includes " + layerNames[*headerLayer]});
                continue;
            }
            const auto target = graph.ownerOf(header);
            // Without an owner on both sides there are no links to compare, and the layer rule
            // alone applies.
            if (!owner || !target || *owner == *target) continue;
            if (!graph.reachableFrom(*owner).contains(*target))
                violations.push_back({file, header, *owner + " does not depend on " + *target});
        }
    }
    return violations;
}

}  // namespace layering
