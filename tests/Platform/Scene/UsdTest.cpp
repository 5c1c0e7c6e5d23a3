/*
 * Feeds text layers and zip packages to the USD readers and checks the node trees that come back,
 * or that nothing comes back when the input is damaged. One test parses sampleLayer and follows
 * its prims into nodes, mesh data and a material. Another goes the other way: it builds nodes,
 * writes them with writeUsda, packs the text with makeUsdzArchive, walks the raw zip headers and
 * then compares what readUsdzScene returns with the nodes it began with. The two damage tests hold
 * tables of broken inputs, and each builds its own data, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Platform/Scene/UsdScene.h"
#include "Platform/Scene/UsdaLayer.h"
#include "Platform/Scene/UsdaWriter.h"
#include "Platform/Scene/UsdzArchive.h"
#include "TextBytes.h"

using namespace platform;

namespace {

// A quad with face-varying normals, indexed texture coordinates and a bound preview surface,
// under a transformed parent, beside a second top-level prim.
constexpr const char* sampleLayer = R"usda(#usda 1.0
(
    defaultPrim = "Bench"
    metersPerUnit = 1
    upAxis = "Y"
    customLayerData = { string creator = "hand" }
)

def Xform "Bench" (
    kind = "component"
)
{
    double3 xformOp:translate = (1, 2, 3)
    float3 xformOp:rotateXYZ = (0, 90, 0)
    float3 xformOp:scale = (2, 2, 2)
    uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:rotateXYZ", "xformOp:scale"]

    def Mesh "Top" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        int[] faceVertexCounts = [4]
        int[] faceVertexIndices = [0, 1, 2, 3]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 0, -1), (0, 0, -1)]
        normal3f[] normals = [(0, 1, 0), (0, 1, 0), (0, 1, 0), (0, 1, 0)] (
            interpolation = "faceVarying"
        )
        texCoord2f[] primvars:st = [(0, 0), (1, 1)] (
            interpolation = "faceVarying"
        )
        int[] primvars:st:indices = [0, 1, 1, 0]
        color3f[] primvars:displayColor = [(0.2, 0.4, 0.6)] (interpolation = "constant")
        rel material:binding = </Bench/Looks/Walnut>
        float3 xformOp:translate.timeSamples = { 0: (0, 0, 0), 24: (0, 1, 0) }
    }

    def Scope "Looks"
    {
        def Material "Walnut"
        {
            token outputs:surface.connect = </Bench/Looks/Walnut/Surface.outputs:surface>
            def Shader "Surface"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor = (0.5, 0.3, 0.1)
                float inputs:roughness = 0.6
                float inputs:metallic = 0.25
                color3f inputs:emissiveColor = (0, 0.5, 0)
                float inputs:opacity = 0.8
                token outputs:surface
            }
        }
    }
}

def Xform "Lamp"
{
    token visibility = "invisible"
}
)usda";

// Little-endian, as zip headers are: the bytes 50 4b give 0x4b50. There is no bounds check, so at
// + 1 must lie inside the buffer.
std::uint32_t read16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}
// Low half first, so 50 4b 03 04 reads as 0x04034b50, the mark of a zip local file header. read16
// returns an unsigned value, which keeps the shift by 16 from reaching a sign bit.
std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return read16(b, at) | (read16(b, at + 2) << 16);
}

}  // namespace

TEST(UsdTest, ReadsPrimsTransformsMeshesAndMaterials) {
    const auto scene = readUsdaScene(sampleLayer);
    ASSERT_TRUE(scene);
    // A reference into the root node, good only while scene is alive. The size is asserted before
    // the indexing below, since a failed ASSERT leaves the test.
    const auto& top = scene->rootNode()->children();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->name, "Bench");
    EXPECT_EQ(top[1]->name, "Lamp");
    EXPECT_TRUE(top[1]->hidden);

    const NodePtr bench = top[0];
    EXPECT_EQ(bench->position(), (Float3{1, 2, 3}));
    EXPECT_NEAR(bench->scale().x, 2, 1e-6);
    // A quarter turn about y carries +x to −z.
    const Float3 x = bench->orientation().rotate({1, 0, 0});
    // Compared with a tolerance because the angle passes through sines and cosines; the components
    // are not exact after the turn.
    EXPECT_NEAR(x.z, -1, 1e-5);

    // The material scope stays as a node; materials and shaders make none.
    ASSERT_EQ(bench->children().size(), 2u);
    EXPECT_EQ(bench->children()[1]->name, "Looks");
    EXPECT_TRUE(bench->children()[1]->children().empty());

    const NodePtr topMesh = bench->childNode("Top");
    ASSERT_TRUE(topMesh && topMesh->geometry);
    const MeshData& m = topMesh->geometry->mesh();
    ASSERT_TRUE(m.valid());
    EXPECT_EQ(m.indices.size(), 6u);  // the quad as two triangles
    // The layer stores two coordinates and the indices [0, 1, 1, 0], which expand to one
    // coordinate for each of the four corners.
    ASSERT_EQ(m.uvs.size(), 4u);
    // Corner 1 has index 1, which picks (1, 1); v becomes 1 − 1 = 0, giving (1, 0).
    EXPECT_EQ(m.uvs[1], (Float2{1, 0}));  // indexed, with v flipped to run down
    EXPECT_EQ(m.normals[2], (Float3{0, 1, 0}));
    EXPECT_TRUE(m.colors.empty());  // a constant colour does not become vertex colours

    // Reached through the mesh's material:binding path, which names a prim that comes later in the
    // layer, so the binding can't be resolved while the mesh is first being parsed.
    const auto mat = topMesh->geometry->firstMaterial();
    ASSERT_TRUE(mat);
    EXPECT_EQ(mat->lightingModel, LightingModel::physicallyBased);
    ASSERT_TRUE(mat->diffuse.color());
    // The shader's separate opacity input ends up as the alpha of the diffuse colour, hence 0.8 in
    // the fourth place.
    EXPECT_EQ(*mat->diffuse.color(), (Color{0.5f, 0.3f, 0.1f, 0.8f}));
    // Exact comparison is meant: the parsed decimal has to become the same float as the literal.
    EXPECT_EQ(*mat->roughness.number(), 0.6f);
    EXPECT_EQ(*mat->metalness.number(), 0.25f);
    EXPECT_EQ(*mat->emission.color(), (Color{0, 0.5f, 0, 1}));
}

// Two degrees of damage are told apart. Text that can't be parsed gives no scene at all, while a
// well-formed mesh prim with inconsistent numbers costs just that mesh its geometry, or just the
// primvar at fault.
TEST(UsdTest, DamagedLayersGiveNoSceneOrNoGeometry) {
    // Opens 5000 prims inside one another and closes none. A reader that recursed without a depth
    // limit could exhaust the stack here, which would end the whole test program instead of
    // failing one case.
    const std::string deep = [] {
        std::string s = "#usda 1.0\n";
        for (int i = 0; i < 5000; ++i) s += "def \"n\" {\n";
        return s;
    }();
    // The same strain on the value parser, which has its own nesting: 5000 opening parentheses in
    // a single attribute.
    const std::string deepValue = "#usda 1.0\ndef \"a\" { float3 x = " + std::string(5000, '(') + "}";
    const struct {
        const char* name;
        std::string text;
    } noScene[] = {
        {"empty", ""},
        {"no header", "def Xform \"a\" {}"},
        {"binary crate", "PXR-USDC\x00\x01"},
        {"truncated prim", "#usda 1.0\ndef Xform \"a\" {\n float3 xformOp:translate = (1, 2"},
        {"unterminated string", "#usda 1.0\ndef Xform \"a {}"},
        {"unterminated path", "#usda 1.0\ndef Mesh \"a\" { rel material:binding = </x }"},
        {"stray token", "#usda 1.0\ndef Xform \"a\" { ) }"},
        {"bad number", "#usda 1.0\ndef Xform \"a\" { float x = 1.2.3 }"},
        {"mixed array", "#usda 1.0\ndef Xform \"a\" { float[] x = [1, (1, 2)] }"},
        {"prims nested beyond reason", deep},
        {"values nested beyond reason", deepValue},
    };
    // EXPECT rather than ASSERT, so one accepted layer doesn't hide the cases after it; the trace
    // names the case that failed.
    for (const auto& c : noScene) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readUsdaScene(c.text));
    }

    // A mesh whose topology does not add up keeps its node and loses only its geometry.
    const char* meshHead = "#usda 1.0\ndef Mesh \"m\" {\n point3f[] points = [(0,0,0), (1,0,0), (0,1,0)]\n";
    // Each body is completed by meshHead, which has three points, so valid indices run from 0 to 2
    // and 3 is the first one out of range. The counts must add up to exactly the number of
    // indices: [3, 3] asks for 6 of 3, and [2] uses 2 and leaves one over. 4000000000 is above
    // 2147483647, so it would turn negative in a signed 32-bit integer.
    const struct {
        const char* name;
        const char* body;
    } badMeshes[] = {
        {"index out of range", "int[] faceVertexCounts = [3]\n int[] faceVertexIndices = [0, 1, 3]"},
        {"negative index", "int[] faceVertexCounts = [3]\n int[] faceVertexIndices = [0, -1, 2]"},
        {"counts exceed indices", "int[] faceVertexCounts = [3, 3]\n int[] faceVertexIndices = [0, 1, 2]"},
        {"huge count", "int[] faceVertexCounts = [4000000000]\n int[] faceVertexIndices = [0, 1, 2]"},
        {"fractional count", "int[] faceVertexCounts = [2.5]\n int[] faceVertexIndices = [0, 1, 2]"},
        {"indices left over", "int[] faceVertexCounts = [2]\n int[] faceVertexIndices = [0, 1, 2]"},
        {"no counts", "int[] faceVertexIndices = [0, 1, 2]"},
    };
    for (const auto& c : badMeshes) {
        SCOPED_TRACE(c.name);
        // The closing brace ends the prim that meshHead opened, so the text itself parses and only
        // the topology is at fault.
        const auto scene = readUsdaScene(std::string(meshHead) + c.body + "\n}\n");
        ASSERT_TRUE(scene);
        ASSERT_EQ(scene->rootNode()->children().size(), 1u);
        EXPECT_FALSE(scene->rootNode()->children()[0]->geometry);
    }

    // Primvars that do not cover the mesh are dropped, the mesh stays.
    const auto shortUv = readUsdaScene(std::string(meshHead) +
                                       "int[] faceVertexCounts = [3]\n int[] faceVertexIndices = [0, 1, 2]\n"
                                       "texCoord2f[] primvars:st = [(0, 0)] (interpolation = \"vertex\")\n"
                                       "int[] primvars:st:indices = [0, 0, 7]\n}\n");
    ASSERT_TRUE(shortUv);
    // Refers to a member of the node, so shortUv has to outlive it.
    const auto& g = shortUv->rootNode()->children()[0]->geometry;
    ASSERT_TRUE(g);
    // There are three corners, and the third one's index 7 points past the single stored
    // coordinate. The whole set is dropped instead of being filled in part.
    EXPECT_TRUE(g->mesh().uvs.empty());
    EXPECT_EQ(g->mesh().normals.size(), 3u);  // flat normals computed instead
    // The edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1), so the computed normal
    // faces +z.
    EXPECT_NEAR(g->mesh().normals[0].z, 1, 1e-6);
}

TEST(UsdTest, WrittenPackagesReadBackAligned) {
    auto model = Node::make();
    model->name = "ev charger";  // not an identifier: the writer makes one
    auto body = Node::make(Geometry::makeBox(0.3f, 0.4f, 0.12f, 0.03f));
    body->name = "Body";
    auto paint = Material::make();
    paint->name = "Paint";
    paint->lightingModel = LightingModel::physicallyBased;
    paint->diffuse.setColor({0.9f, 0.9f, 0.92f, 1});
    paint->roughness.setNumber(0.35f);
    paint->emission.setColor({0, 0.5f, 0.4f, 1});
    paint->emission.intensity = 2;
    // The same material object goes to both shapes; the pointer comparison near the end depends on
    // this sharing.
    body->geometry->materials.push_back(paint);
    body->setPosition({0, 0.2f, 0.06f});
    // Three different angles together with an uneven scale make the order of the transform steps
    // matter, so a swapped rotation axis or operation would show in the matrix comparison.
    body->setEulerAngles({0.3f, -0.4f, 1.2f});
    body->setScale({1, 2, 0.5f});
    auto holster = Node::make(Geometry::makeCylinder(0.03f, 0.1f));
    holster->name = "Body";  // a sibling of the same name is renamed
    holster->geometry->materials.push_back(paint);
    model->addChild(body);
    model->addChild(holster);
    auto second = Node::make();
    second->name = "Cable";

    const std::string text = writeUsda({model, second});
    // The second entry makes alignment a real demand: its header begins wherever the first entry's
    // data ends, so its padding depends on the length of the text. It also shows that a file which
    // is no layer doesn't hinder reading.
    const auto bytes = makeUsdzArchive({{"charger.usda", bytesOf(text)}, {"notes.txt", bytesOf("x")}});
    // Each entry's data starts on a 64-byte boundary.
    for (std::size_t at = 0; read32(bytes, at) == 0x04034b50;) {
        // A local header has 30 fixed bytes, then the name (length at offset 26) and the extra
        // field (length at offset 28). For the first entry 30 + 12 for "charger.usda" is 42, so 22
        // bytes of extra field bring the data to 64.
        const std::size_t data = at + 30 + read16(bytes, at + 26) + read16(bytes, at + 28);
        EXPECT_EQ(data % 64, 0u);
        EXPECT_EQ(read16(bytes, at + 8), 0u);  // stored
        // Offset 18 holds the stored size, so this lands on the next header. After the last entry
        // comes the central directory, whose different mark ends the loop.
        at = data + read32(bytes, at + 18);
    }

    const auto scene = readUsdzScene(bytes);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->rootNode()->children().size(), 2u);
    const NodePtr back = scene->rootNode()->children()[0];
    EXPECT_EQ(back->name, "ev_charger");
    ASSERT_EQ(back->children().size(), 2u);
    const NodePtr b = back->children()[0];
    EXPECT_EQ(b->name, "Body");
    EXPECT_EQ(back->children()[1]->name, "Body_2");
    // Compares the composed matrices, not position, angles and scale one by one, since different
    // angles can describe the same rotation.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(b->transform().at(r, c), body->transform().at(r, c), 1e-5);
    const MeshData original = body->geometry->triangles();
    ASSERT_TRUE(b->geometry);
    // Read back corner by corner: the same triangles in the same order.
    const MeshData& read = b->geometry->mesh();
    ASSERT_EQ(read.indices.size(), original.indices.size());
    for (std::size_t i = 0; i < read.indices.size(); ++i) {
        // Positions are looked up through each mesh's own indices because the two may number or
        // share their vertices differently. The equal index counts asserted above keep i in range
        // for both.
        const Float3 p = read.positions[read.indices[i]], q = original.positions[original.indices[i]];
        ASSERT_NEAR(p.x, q.x, 1e-6) << i;
        ASSERT_NEAR(p.y, q.y, 1e-6) << i;
        ASSERT_NEAR(p.z, q.z, 1e-6) << i;
        // The reader flips v, so this holds only if the writer flips it too.
        ASSERT_NEAR(read.uvs[read.indices[i]].y, original.uvs[original.indices[i]].y, 1e-6) << i;
    }
    const auto mat = b->geometry->firstMaterial();
    EXPECT_EQ(mat, back->children()[1]->geometry->firstMaterial());  // shared, as written
    EXPECT_EQ(*mat->roughness.number(), 0.35f);
    // The written colour is multiplied by the intensity of 2: 0.5 becomes 1 and 0.4 becomes 0.8,
    // while alpha stays 1.
    EXPECT_EQ(*mat->emission.color(), (Color{0, 1, 0.8f, 1}));  // intensity folded in
    EXPECT_EQ(writeUsda({model, second}), text);                // deterministic
}

TEST(UsdTest, DamagedPackagesGiveNoScene) {
    const auto good = makeUsdzArchive({{"a.usda", bytesOf("#usda 1.0\ndef Xform \"a\" {}\n")}});
    // The control case: without it, a reader that refused every package would pass the checks
    // below.
    ASSERT_TRUE(readUsdzScene(good));

    auto flipped = good;
    // The layer text begins at byte 64. Its header line takes 10 bytes and `def Xform "` another
    // 11, so offset 21 is the letter a, which turns into A.
    flipped[64 + 21] ^= 0x20;  // the prim name still parses, but the CRC no longer matches
    auto truncated = good;
    // A zip file's directory is found from a record at its very end, which this cuts away.
    truncated.resize(good.size() / 2);
    // In the binary root layer case a readable text layer follows the binary one. The package must
    // still be refused, as its first layer is the root and a later one may not stand in for it.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not a zip", bytesOf("#usda 1.0\ndef Xform \"a\" {}\n")},
        {"truncated", truncated},
        {"corrupted data", flipped},
        {"binary root layer",
         makeUsdzArchive({{"a.usdc", bytesOf("PXR-USDC")}, {"b.usda", bytesOf("#usda 1.0\n")}})},
        {"no layer", makeUsdzArchive({{"a.png", bytesOf("png")}})},
        {"unparseable layer", makeUsdzArchive({{"a.usda", bytesOf("#usda 1.0\ndef {")}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readUsdzScene(c.bytes));
    }
    EXPECT_FALSE(loadUsdzScene("/nonexistent/file.usdz"));
}
