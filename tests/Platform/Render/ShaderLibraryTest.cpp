#include <gtest/gtest.h>

#include "Platform/Render/ShaderLibrary.h"

namespace platform {
namespace {

TEST(ShaderLibraryTest, SplitsASurfaceModifierIntoItsSections) {
    const struct {
        const char* name;
        const char* text;
        SurfaceModifierParts expected;
    } cases[] = {
        {"body only, no pragma", "_surface.roughness = 0.2;", {"", "", "_surface.roughness = 0.2;\n"}},
        {"pragma body",
         "#pragma body\nfloat g = 1.0;\n_surface.diffuse.rgb *= g;",
         {"", "", "float g = 1.0;\n_surface.diffuse.rgb *= g;\n"}},
        {"declarations before the body",
         "float wave(float x) { return sin(x); }\n#pragma body\n_surface.roughness = wave(1.0);",
         {"float wave(float x) { return sin(x); }\n", "", "_surface.roughness = wave(1.0);\n"}},
        {"arguments become uniforms",
         "#pragma arguments\nfloat strength;\n\n#pragma transparent\n#pragma body\n_surface.roughness = "
         "strength;",
         {"", "uniform float strength;\n\n", "_surface.roughness = strength;\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfaceModifierParts parts = splitSurfaceModifier(c.text);
        EXPECT_EQ(parts.declarations, c.expected.declarations);
        EXPECT_EQ(parts.uniforms, c.expected.uniforms);
        EXPECT_EQ(parts.body, c.expected.body);
    }
}

TEST(ShaderLibraryTest, FragmentShaderCarriesTheModifierAfterTheSurfaceIsFilled) {
    const std::string body = "_surface.roughness = clamp(_surface.roughness + 0.1, 0.08, 0.94);";
    const std::string fs = mainFragmentShader(kDiffuseMap | kShadowed, {1, 2}, "#pragma body\n" + body);
    // These searches match the generated source literally, so rewording those shader lines means
    // changing them here too.
    const std::size_t filled = fs.find("_surface.normal = n;");
    const std::size_t spliced = fs.find(body);
    const std::size_t lit = fs.find("float metal =");
    // A failed find gives npos, the largest size_t, so without these checks a missing lighting
    // line would still pass as coming last.
    ASSERT_NE(filled, std::string::npos);
    ASSERT_NE(spliced, std::string::npos);
    ASSERT_NE(lit, std::string::npos);
    EXPECT_LT(filled, spliced);
    EXPECT_LT(spliced, lit) << "the modifier must run before lighting reads the surface";
    EXPECT_EQ(fs.find("#pragma body"), std::string::npos);
    EXPECT_NE(fs.find("#define NUM_OMNI 2"), std::string::npos);
    EXPECT_NE(fs.find("#define DIFFUSE_MAP"), std::string::npos);
    EXPECT_EQ(fs.find("#define NORMAL_MAP"), std::string::npos);
}

}  // namespace
}  // namespace platform
