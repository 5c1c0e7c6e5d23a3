/*
 * Tests the include checker on a small graph written as text, where owners, reachable units and
 * violations are worked out by hand, and then on the real source tree. Both graphs go through
 * UnitGraph::parse, so the small one exercises the text format too. The last test gathers quoted
 * includes from disk, keys them by path relative to the source root and adds one failure for each
 * violation.
 */
#include "Layering/IncludeLayering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using layering::UnitGraph;
using layering::Violation;

// A small tree: a Platform unit, a kit unit that links it, an application library and executable
// sharing a folder, and an unrelated Platform unit nobody links.
constexpr const char* kGraph =
    "unit PlatformCore library Platform/Core\n"
    "source PlatformCore Platform/Core/Queue.cpp\n"
    "dep PlatformCore Threads::Threads\n"
    "public PlatformCore Threads::Threads\n"
    "unit PlatformAudio library Platform/Audio\n"
    "source PlatformAudio Platform/Audio/Engine.cpp\n"
    "dep PlatformAudio PlatformCore\n"
    "public PlatformAudio PlatformCore\n"
    "unit PlatformJson library Platform/Json\n"
    "source PlatformJson Platform/Json/Value.cpp\n"
    "unit Foley library ZentrelNextKit/Foley\n"
    "source Foley ZentrelNextKit/Foley/Foley.cpp\n"
    "dep Foley PlatformAudio\n"
    "unit AppWindow library Vantor3D/App\n"
    "source AppWindow Vantor3D/App/Window.cpp\n"
    "dep AppWindow Foley\n"
    "unit app executable Vantor3D/App\n"
    "source app Vantor3D/App/main.cpp\n"
    "source app Vantor3D/App/Commands/Share.cpp\n"
    "dep app AppWindow\n";

UnitGraph graph() {
    std::istringstream text(kGraph);
    return UnitGraph::parse(text);
}

TEST(LayeringTest, FilesBelongToTheTargetThatBuildsThem) {
    const UnitGraph g = graph();
    // Platform/Unknown/Thing.h lies in a known layer but under no unit's folder, so a layer prefix
    // alone must not yield an owner.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"Platform/Core/Queue.h", "PlatformCore"},   // beside its .cpp
        {"Platform/Core/Error.h", "PlatformCore"},   // header only: the folder's library
        {"Vantor3D/App/Window.h", "AppWindow"},      //
        {"Vantor3D/App/Commands/Share.h", "app"},    // beside the executable's .cpp
        {"Vantor3D/App/Commands/Helpers.h", "app"},  // header only: the unit with sources beside it
        {"Vantor3D/App/Helpers.h", "AppWindow"},     // header only: the library before the executable
        {"Platform/Unknown/Thing.h", std::nullopt}, {"tests/Support/Thing.h", std::nullopt},
    };
    for (const auto& [file, owner] : cases) EXPECT_EQ(g.ownerOf(file), owner) << file;
}

TEST(LayeringTest, DependenciesReachThroughPublicLinksOnly) {
    const UnitGraph g = graph();
    // Foley links PlatformAudio, which passes PlatformCore on; AppWindow gets nothing of Foley's.
    EXPECT_TRUE(g.reachableFrom("Foley").contains("PlatformCore"));
    EXPECT_TRUE(g.reachableFrom("AppWindow").contains("Foley"));
    EXPECT_FALSE(g.reachableFrom("AppWindow").contains("PlatformAudio"));
    // Both units are in the same layer, so only the links can keep them apart.
    EXPECT_FALSE(g.reachableFrom("PlatformCore").contains("PlatformJson"));
}

TEST(LayeringTest, ReportsEveryKindOfForbiddenInclude) {
    const UnitGraph g = graph();
    // Allowed includes are mixed in with forbidden ones. Foley.h may include Error.h because Foley
    // links PlatformAudio, which passes PlatformCore on. imgui.h and the tools file belong to no
    // layer, so neither may be reported, although the tools file includes an application header.
    const std::map<std::string, std::vector<std::string>> includes{
        {"Platform/Audio/Engine.cpp",
         {"Platform/Audio/Engine.h", "Platform/Core/Queue.h", "ZentrelNextKit/Foley/Foley.h",
          "Vantor3D/App/Window.h", "Platform/Json/Value.h"}},
        {"ZentrelNextKit/Foley/Foley.h", {"Platform/Core/Error.h", "Vantor3D/App/Window.h"}},
        {"Vantor3D/App/Window.cpp", {"ZentrelNextKit/Foley/Foley.h", "Platform/Audio/Engine.h", "imgui.h"}},
        {"Vantor3D/App/Commands/Share.cpp", {"Vantor3D/App/Window.h", "ZentrelNextKit/Foley/Foley.h"}},
        {"tools/Maker/Maker.cpp", {"Vantor3D/App/Window.h"}},
    };
    // The comparison depends on order. Files come in the map's string order, so Commands/Share.cpp
    // precedes Window.cpp, and the violations of one file follow the order of its includes.
    const std::vector<Violation> expected{
        {"Platform/Audio/Engine.cpp", "ZentrelNextKit/Foley/Foley.h", "Platform includes the kit"},
        {"Platform/Audio/Engine.cpp", "Vantor3D/App/Window.h", "Platform includes the application"},
        {"Platform/Audio/Engine.cpp", "Platform/Json/Value.h",
         "PlatformAudio does not depend on PlatformJson"},
        {"Vantor3D/App/Commands/Share.cpp", "ZentrelNextKit/Foley/Foley.h", "app does not depend on Foley"},
        {"Vantor3D/App/Window.cpp", "Platform/Audio/Engine.h", "AppWindow does not depend on PlatformAudio"},
        {"ZentrelNextKit/Foley/Foley.h", "Vantor3D/App/Window.h", "the kit includes the application"},
    };
    EXPECT_EQ(layering::check(g, includes), expected);
}

TEST(LayeringTest, QuotedIncludesOnly) {
    // The pattern wants # as the first character after any blanks, which rules out the comment and
    // the string literal, while the spaced form still matches.
    std::istringstream source(
        "#include \"Platform/Core/Queue.h\"\n"
        "  #  include \"Platform/Json/Value.h\"  // spaced\n"
        "#include <vector>\n"
        "// #include \"Vantor3D/App/Window.h\" in a comment\n"
        "const char* s = \"#include \\\"x.h\\\"\";\n");
    EXPECT_EQ(layering::quotedIncludes(source),
              (std::vector<std::string>{"Platform/Core/Queue.h", "Platform/Json/Value.h"}));
}

// The real tree, against the graph CMake wrote when this build was configured.
TEST(LayeringTest, TheTreeKeepsItsLayers) {
    std::ifstream graphFile(VANTOR_UNIT_GRAPH);
    ASSERT_TRUE(graphFile) << "cannot read " << VANTOR_UNIT_GRAPH;
    const UnitGraph g = UnitGraph::parse(graphFile);
    // A graph without units would give no file an owner, and check would then skip every
    // dependency test without a word. This stops the test before that can look like success.
    ASSERT_TRUE(g.units.contains("PlatformCore"));

    const std::filesystem::path root = VANTOR_SOURCE_DIR;
    std::map<std::string, std::vector<std::string>> includes;
    for (const char* layer : {"Platform", "ZentrelNextKit", "Vantor3D"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / layer)) {
            const auto ext = entry.path().extension();
            // Headers count as well as sources, since an include in a header binds the unit that
            // owns it just the same.
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::ifstream source(entry.path());
            // Layer prefixes and unit folders are matched as text with forward slashes, so the key
            // is made relative to the root and generic_string supplies that separator on any
            // platform.
            includes[std::filesystem::relative(entry.path(), root).generic_string()] =
                layering::quotedIncludes(source);
        }
    }
    // A known file must turn up under its expected key; otherwise a walk that collected nothing
    // would pass with no violations.
    ASSERT_TRUE(includes.contains("Platform/Core/MainQueue.cpp"));
    // ADD_FAILURE does not end the test, so one run lists all the violations.
    for (const Violation& v : layering::check(g, includes))
        ADD_FAILURE() << v.file << " includes \"" << v.include << "\": " << v.reason;
}

}  // namespace
