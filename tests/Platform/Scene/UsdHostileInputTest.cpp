// Packages built to cost the reader as much as possible: each must load (or be refused) quickly
// and in little memory. The memory checks run in a child process with a capped address space,
// where an allocation the reader should never make fails and ends the child.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Scene/UsdScene.h"
#include "Platform/Scene/UsdzArchive.h"
#include "TextBytes.h"

using namespace platform;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeCapped = false;  // the sanitizer reserves terabytes up front
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceCanBeCapped = false;
#else
constexpr bool kAddressSpaceCanBeCapped = true;
#endif
#else
constexpr bool kAddressSpaceCanBeCapped = true;
#endif

std::size_t addressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// Loads the package where at most `extraMiB` more address space can be had than now.
void loadUnderMemoryCap(const std::vector<std::uint8_t>& package, std::size_t extraMiB,
                        const std::function<bool(const std::shared_ptr<Scene>&)>& check) {
    if (kAddressSpaceCanBeCapped) {
        const rlim_t cap = addressSpaceBytes() + (extraMiB << 20);
        const rlimit limit{cap, cap};
        setrlimit(RLIMIT_AS, &limit);
    }
    std::_Exit(check(readUsdzScene(package)) ? 0 : 1);
}

std::size_t nodeCount(const Scene& scene) {
    std::size_t nodes = 0;
    scene.rootNode()->enumerateHierarchy([&](Node&) {
        ++nodes;
        return true;
    });
    return nodes;
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One deflated entry whose headers claim `declaredSize` bytes while its data inflates to `text`.
std::vector<std::uint8_t> packageDeclaring(const std::string& text, std::uint32_t declaredSize) {
    std::vector<std::uint8_t> body = {0x01};  // one final stored block of raw deflate
    put16(body, static_cast<std::uint32_t>(text.size()));
    put16(body, static_cast<std::uint32_t>(~text.size() & 0xFFFF));
    body.insert(body.end(), text.begin(), text.end());
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    const std::string name = "a.usda";
    std::vector<std::uint8_t> out;
    const auto header = [&](bool central) {
        put32(out, central ? 0x02014b50 : 0x04034b50);
        if (central) put16(out, 20);
        for (const std::uint32_t v : {20u, 0u, 8u, 0u, 0x21u})
            put16(out, v);  // version, flags, deflate, time, date
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(body.size()));
        put32(out, declaredSize);
        put16(out, static_cast<std::uint32_t>(name.size()));
        put16(out, 0);
        if (central) {
            for (int i = 0; i < 3; ++i) put16(out, 0);  // comment, disk, internal attributes
            put32(out, 0);                              // external attributes
            put32(out, 0);                              // the local header's offset
        }
        out.insert(out.end(), name.begin(), name.end());
    };
    header(false);
    out.insert(out.end(), body.begin(), body.end());
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    header(true);
    const auto centralSize = static_cast<std::uint32_t>(out.size()) - centralOffset;
    put32(out, 0x06054b50);
    for (const std::uint32_t v : {0u, 0u, 1u, 1u}) put16(out, v);
    put32(out, centralSize);
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

std::string deepLongNamedPrims(int depth, std::size_t nameBytes, int leaves) {
    std::string s = "#usda 1.0\n";
    for (int d = 0; d < depth; ++d)
        s += "def Xform \"" + std::string(nameBytes, 'n') + std::to_string(d) + "\" {\n";
    for (int i = 0; i < leaves; ++i) s += "def Xform \"leaf" + std::to_string(i) + "\" {}\n";
    for (int d = 0; d < depth; ++d) s += "}\n";
    return s;
}

}  // namespace

TEST(UsdHostileInputTest, HostilePackagesCostLittleMemory) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> package;
        std::size_t nodes;  // 0: no scene
    };
    const Case cases[] = {
        // 1 MiB of names above 4 000 leaves: a full path string per prim would need 4 GiB.
        {"deep long-named prims",
         makeUsdzArchive({{"deep.usda", bytesOf(deepLongNamedPrims(63, 16384, 4000))}}), 1 + 63 + 4000},
        {"a layer that declares 250 MiB", packageDeclaring("#usda 1.0\ndef Xform \"a\" {}\n", 250u << 20), 0},
        {"a layer that declares less than it holds", packageDeclaring("#usda 1.0\ndef Xform \"a\" {}\n", 12),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(loadUnderMemoryCap(c.package, 128,
                                       [&](const std::shared_ptr<Scene>& scene) {
                                           return c.nodes == 0 ? !scene
                                                               : scene && nodeCount(*scene) == c.nodes;
                                       }),
                    ::testing::ExitedWithCode(0), "");
    }
}

TEST(UsdHostileInputTest, LayersPastTheCapAreRefusedAndRealSizesLoad) {
    const auto layerOf = [](std::size_t commentBytes) {
        return "#usda 1.0\n#" + std::string(commentBytes, 'x') + "\ndef Xform \"a\" {}\n";
    };
    // Our largest asset's layer is about 650 KB: one of 4 MiB still loads, one past 40 MiB does not.
    EXPECT_TRUE(readUsdzScene(makeUsdzArchive({{"a.usda", bytesOf(layerOf(4u << 20))}})));
    EXPECT_FALSE(readUsdzScene(makeUsdzArchive({{"a.usda", bytesOf(layerOf(40u << 20))}})));
}

TEST(UsdHostileInputTest, BindingsResolveThroughParentLinks) {
    // Absolute, relative and parent-relative targets, with property parts, all find their prims.
    const std::string layer = R"usda(#usda 1.0
def Xform "Root"
{
    def Mesh "Absolute"
    {
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        rel material:binding = </Root/Looks/Red>
    }
    def Mesh "Relative"
    {
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        rel material:binding = <../Looks/Red>
    }
    def Mesh "Missing"
    {
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        rel material:binding = </Root/Looks/Blue>
    }
    def Scope "Looks"
    {
        def Material "Red"
        {
            token outputs:surface.connect = <Surface.outputs:surface>
            def Shader "Surface"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor = (1, 0, 0)
            }
        }
    }
}
)usda";
    const auto scene = readUsdaScene(layer);
    ASSERT_TRUE(scene);
    const NodePtr root = scene->rootNode()->childNode("Root");
    ASSERT_TRUE(root);
    const struct {
        const char* mesh;
        Color diffuse;
    } cases[] = {
        {"Absolute", {1, 0, 0, 1}},
        {"Relative", {1, 0, 0, 1}},
        {"Missing", {0.5f, 0.5f, 0.5f, 1}},  // unbound: the plain grey
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mesh);
        const NodePtr mesh = root->childNode(c.mesh);
        ASSERT_TRUE(mesh && mesh->geometry && mesh->geometry->firstMaterial());
        ASSERT_TRUE(mesh->geometry->firstMaterial()->diffuse.color());
        EXPECT_EQ(*mesh->geometry->firstMaterial()->diffuse.color(), c.diffuse);
    }
}
