/*
 * Checks the helpers that dress scene materials and lighting: generated shader text for fine
 * surface detail, baked weathered materials and a single ambient bounce light. The detail text
 * goes into a material's surface modifier, either directly or by walking a node tree. Weathered
 * images are compared with the baker's own output, and the light's colour with the radiance
 * cache's own result, so these tests cover the wiring and not the maths behind it. The shader text
 * is the exception and is compared letter by letter.
 */
#include <gtest/gtest.h>

#include "ZentrelNextKit/MetalRealismKit/ZentrelSceneKitRealism.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelNeuralRadianceCache.h"

using namespace zentrel;
using platform::ShaderModifierEntryPoint;
namespace realism = zentrel::ZentrelSceneKitRealism;

// The full text is pinned, including digits such as 0.055999998, which come from single-precision
// arithmetic. Reordering a multiplication or printing numbers another way breaks this test even
// when the shader would look the same.
TEST(ZentrelSceneKitRealismTest, MicroDetailTextForTitanium) {
    auto m = platform::Material::make();
    m->lightingModel = platform::LightingModel::physicallyBased;
    realism::applyTriplanarMicroDetail(*m, WeatheringMaterialPreset::brushedTitanium, 0.3f);
    EXPECT_EQ(m->shaderModifiers.at(ShaderModifierEntryPoint::surface),
              "#pragma body\n"
              "vec3 wp = (scn_node.modelTransform * vec4(_surface.position, 1.0)).xyz;\n"
              "float g1 = sin(wp.x * 16.0 + cos(wp.z * 13.6)) * 0.5 + 0.5;\n"
              "float g2 = sin((wp.x + wp.y * 1.35) * 33.6 - wp.z * 26.4) * 0.5 + 0.5;\n"
              "float cavity = mix(1.0 - 0.16, 1.0 + 0.055999998, g1 * 0.62 + g2 * 0.38);\n"
              "_surface.diffuse.rgb *= mix(1.0, cavity, 0.3);\n"
              "_surface.roughness = clamp(_surface.roughness + (0.5 - g2) * 0.120000005, 0.08, 0.94);");
}

// Strength is held between 0.05 and 0.45. A NaN must come out as the lower limit: comparisons with
// it are false, so a plain std::clamp would let it through into the shader text.
TEST(ZentrelSceneKitRealismTest, MicroDetailStrengthIsClampedAndFirstTextWins) {
    const struct {
        const char* name;
        float strength;
        const char* expected;
    } cases[] = {
        {"zero", 0.0f, "cavity, 0.05);"},
        {"tiny", 0.01f, "cavity, 0.05);"},
        {"not a number", std::nanf(""), "cavity, 0.05);"},
        {"one", 1.0f, "cavity, 0.45);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            realism::microDetailShaderText(WeatheringMaterialPreset::pouredConcrete, c.strength);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }

    auto m = platform::Material::make();
    // An entry for another stage is already there; it must neither block the surface text nor be
    // overwritten by it.
    m->shaderModifiers[ShaderModifierEntryPoint::geometry] = "// bend";
    realism::applyTriplanarMicroDetail(*m, WeatheringMaterialPreset::pouredConcrete, 0.2f);
    const std::string first = m->shaderModifiers.at(ShaderModifierEntryPoint::surface);
    // Another preset and strength would give another text, so an unchanged entry proves that the
    // second call left the material alone.
    realism::applyTriplanarMicroDetail(*m, WeatheringMaterialPreset::carbonFiberWeave, 0.4f);
    EXPECT_EQ(m->shaderModifiers.at(ShaderModifierEntryPoint::surface), first);
    EXPECT_EQ(m->shaderModifiers.at(ShaderModifierEntryPoint::geometry), "// bend");
}

TEST(ZentrelSceneKitRealismTest, EnhanceHierarchyTouchesOnlyPhysicallyBasedMaterials) {
    auto root = platform::Node::make();
    auto pbr = platform::Material::make();
    pbr->lightingModel = platform::LightingModel::physicallyBased;
    auto unlit = platform::Material::make();
    unlit->lightingModel = platform::LightingModel::constant;
    auto child = platform::Node::make(platform::Geometry::makeBox(1, 1, 1));
    // The unlit material comes first, so code that looked only at a geometry's first material
    // would miss the physically based one.
    child->geometry->materials = {unlit, pbr};
    auto grandchild = platform::Node::make(platform::Geometry::makeCylinder(1, 1));
    auto deepPbr = platform::Material::make();
    deepPbr->lightingModel = platform::LightingModel::physicallyBased;
    grandchild->geometry->materials = {deepPbr};
    root->addChild(child);
    // The node without geometry sits between the child and the grandchild: the walk has to pass
    // through it and not stop there.
    child->addChild(platform::Node::make());  // no geometry
    child->children()[0]->addChild(grandchild);

    realism::enhanceHierarchy(*root, WeatheringMaterialPreset::artisanPorcelain, 0.2f);
    EXPECT_TRUE(pbr->shaderModifiers.count(ShaderModifierEntryPoint::surface));
    EXPECT_TRUE(deepPbr->shaderModifiers.count(ShaderModifierEntryPoint::surface));
    EXPECT_TRUE(unlit->shaderModifiers.empty());
}

// Metalness takes one of two values here, 0.72 for titanium and carbon and 0.08 for concrete and
// walnut. A dimension of 0 gives no images, yet the material still comes back physically based and
// with its metalness set.
TEST(ZentrelSceneKitRealismTest, WeatheredMaterials) {
    const struct {
        const char* name;
        WeatheringMaterialPreset preset;
        std::int64_t dimension;
        float metalness;
        bool images;
    } cases[] = {
        {"concrete floor", WeatheringMaterialPreset::pouredConcrete, 128, 0.08f, true},
        {"carbon like titanium", WeatheringMaterialPreset::carbonFiberWeave, 8, 0.72f, true},
        {"titanium", WeatheringMaterialPreset::brushedTitanium, 8, 0.72f, true},
        {"no pixels: metalness only", WeatheringMaterialPreset::flutedWalnut, 0, 0.08f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = realism::makeWeatheredMaterial(c.preset, c.dimension);
        EXPECT_EQ(m->lightingModel, platform::LightingModel::physicallyBased);
        // Metalness must hold a plain number; the assertion also guards the dereference on the
        // next line.
        ASSERT_TRUE(m->metalness.number());
        EXPECT_EQ(*m->metalness.number(), c.metalness);
        EXPECT_EQ(m->diffuse.image() != nullptr, c.images);
        EXPECT_EQ(m->normal.image() != nullptr, c.images);
        EXPECT_EQ(m->roughness.image() != nullptr, c.images);
        if (c.images) {
            EXPECT_EQ(m->diffuse.image()->width, c.dimension);
            EXPECT_EQ(m->normal.intensity, 0.85f);
            // Seed 4301, as the scene's floor expects.
            EXPECT_EQ(m->diffuse.image()->pixels,
                      ProceduralWeatheringBaker::bake(c.preset, c.dimension, 4301).albedoRGBA);
        }
    }
}

// The light is recognised by its node name anywhere in the tree, so attaching again replaces it.
// Stacked ambient lights would add up and brighten the scene with every call.
TEST(ZentrelSceneKitRealismTest, BounceLightIsReplacedNotStacked) {
    auto scene = platform::Scene::make();
    auto holder = platform::Node::make();
    scene->rootNode()->addChild(holder);
    auto stray = platform::Node::make();
    stray->name = realism::bounceLightNodeName;  // one placed deeper by someone else goes too
    holder->addChild(stray);

    realism::attachNeuralRadianceBounceLight(*scene, {0, 2.8f, -2.5f}, {0.95f, 0.82f, 0.68f},
                                             {0.38f, 0.65f, 0.92f}, 175);
    // The second call differs from the first in every argument, so the checks below can tell which
    // light survived.
    realism::attachNeuralRadianceBounceLight(*scene, {1, 2, 3}, {1, 0.2f, 0.1f}, {0.1f, 0.1f, 0.9f}, 90);

    int count = 0;
    platform::NodePtr found;
    scene->rootNode()->enumerateHierarchy([&](platform::Node& n) {
        if (n.name == realism::bounceLightNodeName) {
            ++count;
            found = n.shared_from_this();
        }
        return true;
    });
    ASSERT_EQ(count, 1);
    // The stray sat under holder, so a parent equal to the root shows that the new node was
    // attached and the stray was not merely reused in place.
    EXPECT_EQ(found->parent(), scene->rootNode().get());
    ASSERT_TRUE(found->light);
    EXPECT_EQ(found->light->type, platform::LightType::ambient);
    EXPECT_EQ(found->light->intensity, 90.0f);
    // The colour is the bounce fill computed at the point (0, 1.4, 0), while the intensity of 90
    // stays a separate value on the light.
    const platform::Float3 fill = ZentrelNeuralRadianceCache::computeSceneBounceFill(
        {1, 2, 3}, {1, 0.2f, 0.1f}, {0.1f, 0.1f, 0.9f}, {0, 1.4f, 0});
    EXPECT_EQ(found->light->color, (platform::Color{fill.x, fill.y, fill.z, 1}));
}
