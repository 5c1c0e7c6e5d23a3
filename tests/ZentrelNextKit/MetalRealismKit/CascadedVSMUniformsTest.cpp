/*
 * Tests the shadow cascade uniforms in two respects: the 144-byte block they are packed into, and
 * the two light matrices computed from sun direction, camera position and forward vector. The
 * layout is read back byte by byte at fixed offsets. The matrices are checked geometrically, by
 * projecting known points, and numerically, against a Python script run as a child process.
 */
#include "ZentrelNextKit/MetalRealismKit/CascadedVSMUniforms.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zentrel {
namespace {

using platform::Float3;
using platform::Float4x4;
namespace Math = CascadedShadowMath;

// Joins four bytes with the highest address as the most significant, so the result does not depend
// on the host's byte order. The offset may be at most 140, the last float in the block.
float floatAt(const std::array<std::uint8_t, 144>& bytes, std::size_t offset) {
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes[offset + static_cast<std::size_t>(i)];
    return std::bit_cast<float>(bits);
}

TEST(CascadedVSMUniformsTest, TheBlockIsLaidOutAsTheShadersReadIt) {
    CascadedVSMUniforms u;
    // Four successive values of i write the same column and the last one stays, so near column 0
    // ends as {3, 3.25, 3.5, 3.75}. The columns still differ, which exposes a swapped offset.
    for (int i = 0; i < 16; ++i) {
        u.nearLightVP.columns[static_cast<std::size_t>(i / 4)] = {float(i), float(i) + 0.25f, float(i) + 0.5f,
                                                                  float(i) + 0.75f};
        u.farLightVP.columns[static_cast<std::size_t>(i / 4)] = {-float(i), 1, 2, 3};
    }
    const auto bytes = u.bytes();
    struct Field {
        const char* name;
        std::size_t offset;
        float value;
    } const fields[] = {
        {"nearLightVP column 0 x", 0, u.nearLightVP.columns[0].x},
        {"nearLightVP column 0 w", 12, u.nearLightVP.columns[0].w},
        {"nearLightVP column 3 z", 56, u.nearLightVP.columns[3].z},
        {"farLightVP column 0 x", 64, u.farLightVP.columns[0].x},
        {"farLightVP column 3 w", 124, u.farLightVP.columns[3].w},
        {"nearSplitDist", 128, 14.0f},
        {"farSplitDist", 132, 68.0f},
        {"shadowBias", 136, 0.0018f},
        {"pcfRadiusTexels", 140, 1.5f},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(floatAt(bytes, f.offset), f.value);
    }
    // Little-endian to the byte: 1.5f is 0x3fc00000.
    EXPECT_EQ(bytes[140], 0x00);
    EXPECT_EQ(bytes[142], 0xc0);
    EXPECT_EQ(bytes[143], 0x3f);
}

TEST(CascadedVSMUniformsTest, CascadesCoverTheirSquaresAroundTheirFoci) {
    const Float3 sun{0.3f, 0.9f, 0.32f};
    const CascadedVSMUniforms u = Math::cascades(sun, {0, 1.6f, 4}, {0, 0, -1});
    // The near focus (0, 1.6, −3) lands in the middle of the near cascade, a point 14 units to
    // its side on the edge, and the light-space depth of the focus is that of a point 2 × 14 away.
    const auto toNdc = [](const Float4x4& m, Float3 p) { return platform::transformPoint(m, p); };
    const Float3 centre = toNdc(u.nearLightVP, {0, 1.6f, -3});
    EXPECT_NEAR(centre.x, 0, 1e-5);
    EXPECT_NEAR(centre.y, 0, 1e-5);
    // The expected depth is 27.5 / 62.5 = 0.44, from a near plane at 0.5 and a far plane at 4.5 ×
    // 14 = 63.
    EXPECT_NEAR(centre.z, (28 - 0.5) / (4.5 * 14 - 0.5), 1e-5);
    const Float3 farCentre = toNdc(u.farLightVP, {0, 1.6f, -20});
    EXPECT_NEAR(farCentre.x, 0, 1e-5);
    // A point 52 units across the far cascade's light x axis reaches its edge.
    const Float4x4& f = u.farLightVP;
    // The matrix is stored by columns, so the x of its first three columns forms the row that
    // yields clip-space x. Normalising removes the projection's scale and leaves the light's x
    // axis.
    const Float3 lightX = platform::normalize(Float3{f.columns[0].x, f.columns[1].x, f.columns[2].x});
    EXPECT_NEAR(toNdc(f, Float3{0, 1.6f, -20} + lightX * 52).x, 1, 1e-4);
    EXPECT_EQ(u.nearSplitDist, 14);
    EXPECT_EQ(u.farSplitDist, 68);
}

// Against an independent float32 computation in numpy, also for an overhead sun and a forward
// vector of length 2.
TEST(CascadedVSMUniformsTest, MatricesMatchAnIndependentComputation) {
    struct Case {
        const char* name;
        Float3 sun, pos, fwd;
    } const cases[] = {
        {"morning sun", {0.75f, 0.36f, 0.55f}, {0, 1.6f, 4}, {0, 0, -1}},
        {"overhead sun", {0.01f, -1, 0.02f}, {1, 2, 3}, {0.6f, 0, -0.8f}},
        {"long forward vector", {-0.6f, 0.25f, -0.75f}, {0, 1, 0}, {0, 0, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CascadedVSMUniforms u = Math::cascades(c.sun, c.pos, c.fwd);
        char input[256];
        // Nine significant digits are enough to restore a float32 exactly, so the script computes
        // from the same inputs.
        std::snprintf(input, sizeof input, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", c.sun.x, c.sun.y,
                      c.sun.z, c.pos.x, c.pos.y, c.pos.z, c.fwd.x, c.fwd.y, c.fwd.z);
        const std::string command =
            std::string("echo '") + input + "' | /usr/bin/python3 '" CASCADE_REFERENCE_SCRIPT "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::vector<float> expected;
        double v;
        while (std::fscanf(pipe, "%lf", &v) == 1) expected.push_back(static_cast<float>(v));
        // A failing script shows up in its exit status, before its output is trusted as a
        // reference.
        ASSERT_EQ(::pclose(pipe), 0);
        ASSERT_EQ(expected.size(), 32u);
        for (std::size_t i = 0; i < 32; ++i) {
            const Float4x4& m = i < 16 ? u.nearLightVP : u.farLightVP;
            // The script prints the near matrix and then the far one, each column by column:
            // number 6 is near column 1, row 2, and number 16 is far column 0, row 0.
            const int col = static_cast<int>((i % 16) / 4), row = static_cast<int>(i % 4);
            EXPECT_NEAR(m.at(row, col), expected[i], 1e-5) << "element " << i;
        }
    }
}

}  // namespace
}  // namespace zentrel
