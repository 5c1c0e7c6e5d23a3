// Share codes against an independent implementation: Python's zlib, base64 and hashlib, run by
// share_interop.py (see its header for the exchange format). Also drives the vantor3d command.

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"

#include "BlueprintSamples.h"
#include "Platform/Crypto/Sha256.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <unistd.h>

using namespace zentrel;
namespace codec = zentrel::ZentrelUGCShareCodec;

TEST(ZentrelUGCShareCodecPythonTest, CodesTravelBothWaysWithPython) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3"))
        << "python3 is in tools/setup/debian-packages.txt";

    // Covers what two JSON writers could treat differently: quotes, a backslash, control
    // characters, a four-byte UTF-8 character, negative zero and subnormal numbers, down to the
    // smallest double, 5e-324.
    auto unusual = samples::storeBlueprint();
    unusual.title = "Bay \"7\" \\ \xF0\x9F\x9A\x97 \t\x01 \u00B7";
    unusual.kind = BlueprintSceneKind::defenseArena;
    unusual.parameters = {{"negZero", -0.0}, {"huge", 1e300}, {"tiny", 5e-324}, {"tenth", 0.1}};
    unusual.nodes = {{"denormal", 1e-40f, -3.4e38f, 0.1f, 359.99f, 0.3333333f}};
    const Zentrel3DBlueprint blueprints[] = {samples::storeBlueprint(), samples::sceneWithNodes(256),
                                             unusual};

    // The process id keeps test runs at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("share-interop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The enclosing block closes the stream, so all rows are on disk before Python opens the
        // file. The JSON goes out as hex, which keeps its bytes clear of the tab and newline
        // separators.
        std::ofstream in(dir / "ours.tsv");
        for (const auto& b : blueprints) {
            const auto p = codec::encode(b);
            const std::string json = writeBlueprintJson(b).value();
            in << p.shareCode << '\t'
               << platform::hexLower(
                      std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()))
               << '\n';
        }
    }
    const auto script =
        test_support::run({"/usr/bin/python3", SHARE_INTEROP_SCRIPT, (dir / "ours.tsv").string(),
                           (dir / "theirs.tsv").string(), VANTOR3D_PATH});
    ASSERT_EQ(script.exitCode, 0) << script.out << script.err << script.startError;

    std::ifstream theirs(dir / "theirs.tsv");
    std::string code;
    std::size_t index, rows = 0;
    // Extraction splits at white space and stops quietly at a malformed row, which is why the rows
    // are counted. Three blueprints with five codes each must give 15.
    while (theirs >> code >> index) {
        SCOPED_TRACE("Python code " + std::to_string(rows) + ": " + code.substr(0, 24));
        ASSERT_LT(index, std::size(blueprints));
        EXPECT_EQ(codec::decode(code), blueprints[index]);
        ++rows;
    }
    EXPECT_EQ(rows, 5 * std::size(blueprints));  // the script's levels and spellings, all read
    // A failed ASSERT returns before this line and leaves the exchanged files in place to look at.
    std::filesystem::remove_all(dir);
}
