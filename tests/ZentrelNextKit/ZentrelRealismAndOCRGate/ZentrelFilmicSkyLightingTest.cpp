/*
 * Checks sky lighting at two levels: the rig that evaluate computes for a phase, and what apply
 * leaves in a scene, a sun node and an optional camera. The scene checks use literals for fixed
 * settings and derive positions and colours from the same rig, so both levels must agree. One test
 * applies two phases in a row to a single scene, where leftovers of the first would show. Tests
 * that apply a phase build their own scene and node, so no state passes between them.
 */
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelFilmicSkyLighting.h"

#include <gtest/gtest.h>

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelNeuralRadianceCache.h"

namespace zentrel {
namespace {

using platform::Float3;
namespace Sky = ZentrelFilmicSkyLighting;

TEST(ZentrelFilmicSkyLightingTest, PhasesAreNamedAndTheirSunsAreUnitVectors) {
    const Float3 noon = Sky::evaluate(ZentrelSkyPhase::noon).sunDirection;
    EXPECT_NEAR(noon.x, 0.2996, 1e-4);
    EXPECT_NEAR(noon.y, 0.8989, 1e-4);
    EXPECT_NEAR(noon.z, 0.3196, 1e-4);
    for (const ZentrelSkyPhase phase : allSkyPhases) {
        SCOPED_TRACE(caseName(phase));
        EXPECT_NEAR(platform::length(Sky::evaluate(phase).sunDirection), 1, 1e-6);
        EXPECT_EQ(skyPhaseFromRaw(rawValue(phase)), phase);
        EXPECT_EQ(skyPhaseNamed(caseName(phase)), phase);
        // Lookup by name takes the case name as well as the raw value. "dusk" below is only part
        // of one, so it gives nullopt.
        EXPECT_EQ(skyPhaseNamed(rawValue(phase)), phase);
    }
    EXPECT_EQ(rawValue(ZentrelSkyPhase::goldenDusk), "Golden Dusk");
    EXPECT_EQ(skyPhaseNamed("dusk"), std::nullopt);
    const SkyDomeSHL2Rig storm = Sky::evaluate(ZentrelSkyPhase::stormNight);
    EXPECT_EQ(storm.sunIntensity, 310);
    EXPECT_EQ(storm.ambientIntensity, 145);
    EXPECT_EQ(storm.skyZenithRGB, (Float3{0.04f, 0.07f, 0.14f}));
}

TEST(ZentrelFilmicSkyLightingTest, ApplyingTwoPhasesLeavesOneSunAndOneBounce) {
    platform::Scene scene;
    auto sunNode = platform::Node::make();
    scene.rootNode()->addChild(sunNode);
    // A bounce light from elsewhere is replaced too.
    auto earlier = platform::Node::make();
    earlier->name = Sky::bounceNodeName;
    scene.rootNode()->addChild(earlier);
    platform::Camera camera;
    // Both camera settings start switched on, so the checks for false and 0 further down can only
    // hold if apply changed them.
    camera.wantsHDR = true;
    camera.screenSpaceAmbientOcclusionIntensity = 0.7f;

    Sky::apply(ZentrelSkyPhase::dawn, scene, *sunNode, &camera);
    // Keeping the light of the first phase lets the test compare object identity after the second
    // one.
    const auto sunLight = sunNode->light;
    ASSERT_TRUE(sunLight);
    Sky::apply(ZentrelSkyPhase::stormNight, scene, *sunNode, &camera);
    EXPECT_EQ(sunNode->light, sunLight);  // the same light object, new settings

    const SkyDomeSHL2Rig rig = Sky::evaluate(ZentrelSkyPhase::stormNight);
    EXPECT_EQ(scene.background, (platform::Color{0.04f, 0.07f, 0.14f, 1}));
    EXPECT_EQ(sunLight->type, platform::LightType::directional);
    EXPECT_EQ(sunLight->intensity, 310);
    EXPECT_EQ(sunLight->color, (platform::Color{0.42f, 0.64f, 0.92f, 1}));
    EXPECT_TRUE(sunLight->castsShadow);
    EXPECT_EQ(sunLight->shadowMode, platform::ShadowMode::forward);
    EXPECT_FLOAT_EQ(sunLight->shadowRadius, 3.6f);
    EXPECT_EQ(sunLight->shadowSampleCount, 9);
    const Float3 at = sunNode->position();
    EXPECT_NEAR(platform::distance(at, rig.sunDirection * 14), 0, 1e-5);
    // Aimed at the origin: its −z axis runs from the sun towards (0, 0, 0).
    const platform::Float4x4 t = sunNode->transform();
    const Float3 forward{-t.columns[2].x, -t.columns[2].y, -t.columns[2].z};
    EXPECT_NEAR(platform::dot(platform::normalize(forward), -rig.sunDirection), 1, 1e-5);
    EXPECT_FALSE(camera.wantsHDR);
    EXPECT_EQ(camera.screenSpaceAmbientOcclusionIntensity, 0);

    int bounces = 0;
    platform::NodePtr bounce;
    // The whole tree is counted because childNode hands back a single node and could not reveal a
    // duplicate.
    scene.rootNode()->enumerateHierarchy([&](platform::Node& node) {
        if (node.name == Sky::bounceNodeName) ++bounces;
        return true;  // keep walking
    });
    bounce = scene.rootNode()->childNode(Sky::bounceNodeName);
    EXPECT_EQ(bounces, 1);
    ASSERT_TRUE(bounce && bounce->light);
    EXPECT_EQ(bounce->light->type, platform::LightType::ambient);
    EXPECT_EQ(bounce->light->intensity, 145);
    // The ambient colour is compared exactly, so these inputs, with the sun taken 6 units out
    // rather than the 14 of its node, must stay in step with those apply uses.
    const Float3 fill = ZentrelNeuralRadianceCache::computeSceneBounceFill(
        rig.sunDirection * 6, rig.skyBounceRGB, rig.skyZenithRGB, {0, 1.4f, 0});
    EXPECT_EQ(bounce->light->color, (platform::Color{fill.x, fill.y, fill.z, 1}));
}

TEST(ZentrelFilmicSkyLightingTest, WithoutACameraNoCameraChanges) {
    platform::Scene scene;
    platform::Node sun;
    // The sun node is not attached to the scene here, and it still receives its light.
    Sky::apply(ZentrelSkyPhase::noon, scene, sun, nullptr);
    ASSERT_TRUE(sun.light);
    EXPECT_EQ(sun.light->intensity, 740);
}

}  // namespace
}  // namespace zentrel
