/*
 * Checks how a named USDZ package is found and turned into a node tree. Tests write small packages
 * into a temporary directory, wrap it in a ResourceBundle and hand that to loadFabUSDZ, then
 * inspect the returned node or its absence. The fixture creates the directory with a FabAssets
 * subfolder before a test body runs and deletes it afterwards, so tests share no files.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Scene/UsdzArchive.h"
#include "Vantor3D/VantorSceneView/FabAssetLoader.h"

namespace fs = std::filesystem;

namespace {

class FabAssetLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six trailing X characters in place, so the string must be
        // writable and end with them.
        std::string tmpl = (fs::temp_directory_path() / "fab-assets-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        root = tmpl;
        fs::create_directories(root / "FabAssets");
    }
    void TearDown() override { fs::remove_all(root); }

    static void writePackage(const fs::path& path, const std::string& layer) {
        // A failed ASSERT returns from this helper alone: the test is marked failed, but its body
        // carries on.
        ASSERT_TRUE(platform::writeUsdzFile(
            path, {{"model.usda", std::vector<std::uint8_t>(layer.begin(), layer.end())}}));
    }
    // The prim name reappears in the loaded tree and so tells which of two files with the same
    // name was read.
    static std::string layerNamed(const std::string& prim) {
        return "#usda 1.0\ndef Xform \"" + prim + "\" {}\n";
    }

    fs::path root;
};

}  // namespace

TEST_F(FabAssetLoaderTest, LooksInFabAssetsFirstThenTheRoot) {
    writePackage(root / "FabAssets" / "both.usdz", layerNamed("FromFabAssets"));
    writePackage(root / "both.usdz", layerNamed("FromRoot"));
    writePackage(root / "rootOnly.usdz", layerNamed("FromRoot"));
    // A damaged file where the first look-up finds it is not passed over for the root's copy.
    std::ofstream(root / "FabAssets" / "damaged.usdz") << "PK\x03\x04 not really";
    writePackage(root / "damaged.usdz", layerNamed("FromRoot"));
    std::ofstream(root / "FabAssets" / "text.usdz")
        << "#usda 1.0\ndef Xform \"a\" {}\n";  // a layer, not a zip

    const platform::ResourceBundle bundle(root);
    // Joined to the FabAssets folder, the last name would reach the existing both.usdz, so its
    // null result means the path is refused, not that the file is absent.
    const struct {
        const char* name;
        const char* expected;  // the first child's name, or nullptr for no node
    } cases[] = {
        {"both", "FromFabAssets"}, {"rootOnly", "FromRoot"}, {"damaged", nullptr},
        {"text", nullptr},         {"missing", nullptr},     {"../FabAssets/both", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto node = vantor::loadFabUSDZ(c.name, bundle);
        if (!c.expected) {
            EXPECT_FALSE(node);
            continue;
        }
        ASSERT_TRUE(node);
        ASSERT_EQ(node->children().size(), 1u);
        EXPECT_EQ(node->children()[0]->name, c.expected);
    }
}

TEST_F(FabAssetLoaderTest, SeveralTopLevelNodesComeBackUnderOne) {
    // Four top-level prims give three children: the Material yields no node, and Inner stays
    // nested under B.
    writePackage(root / "FabAssets" / "set.usdz",
                 "#usda 1.0\n"
                 "def Xform \"A\" { double3 xformOp:translate = (1, 0, 0)\n"
                 "  uniform token[] xformOpOrder = [\"xformOp:translate\"] }\n"
                 "def Xform \"B\" { def Xform \"Inner\" {} }\n"
                 "def Material \"Look\" {}\n"
                 "def Xform \"C\" { float3 xformOp:scale = (2, 2, 2)\n"
                 "  uniform token[] xformOpOrder = [\"xformOp:scale\"] }\n");
    const auto node = vantor::loadFabUSDZ("set", platform::ResourceBundle(root));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->parent(), nullptr);
    // The added parent has no offset of its own, so A's translate still places it at (1, 0, 0).
    EXPECT_EQ(node->position(), (platform::Float3{}));
    ASSERT_EQ(node->children().size(), 3u);
    EXPECT_EQ(node->children()[0]->name, "A");
    EXPECT_EQ(node->children()[0]->position(), (platform::Float3{1, 0, 0}));
    EXPECT_EQ(node->children()[1]->name, "B");
    EXPECT_EQ(node->children()[1]->children().size(), 1u);
    EXPECT_EQ(node->children()[2]->name, "C");
    EXPECT_EQ(node->children()[2]->scale(), (platform::Float3{2, 2, 2}));
}
