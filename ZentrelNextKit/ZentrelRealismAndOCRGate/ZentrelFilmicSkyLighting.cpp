/*
 * Lights a scene from a constant table of sky phases. The name getters and evaluate pick a row by
 * the phase's enum value, while the two parsers scan the rows for a matching name. The apply
 * function takes its rig from evaluate, sets background, sun and camera, then swaps in a new
 * ambient node. Nothing is remembered between calls, so applying another phase simply overwrites
 * the last one.
 */
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelFilmicSkyLighting.h"

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelNeuralRadianceCache.h"

namespace zentrel {

using platform::Float3;

namespace {

struct PhaseRow {
    ZentrelSkyPhase phase;
    std::string_view caseName;
    std::string_view displayName;
    Float3 sunDirection;  // before normalising
    Float3 sunColor;
    float sunIntensity;
    Float3 zenith;
    Float3 bounce;
    float ambientIntensity;
};

// Rows must stay in the order of the enum's cases, because row() indexes with the enum value and
// checks no bounds; a new phase needs its row at the same position.
constexpr PhaseRow kPhases[] = {
    {ZentrelSkyPhase::dawn,
     "dawn",
     "Quiet Dawn",
     {0.75f, 0.36f, 0.55f},
     {1.0f, 0.8f, 0.62f},
     680,
     {0.32f, 0.44f, 0.66f},
     {0.86f, 0.68f, 0.54f},
     190},
    {ZentrelSkyPhase::noon,
     "noon",
     "High Noon",
     {0.3f, 0.9f, 0.32f},
     {1.0f, 0.97f, 0.93f},
     740,
     {0.34f, 0.58f, 0.86f},
     {0.74f, 0.78f, 0.82f},
     210},
    {ZentrelSkyPhase::goldenDusk,
     "goldenDusk",
     "Golden Dusk",
     {-0.78f, 0.32f, 0.54f},
     {1.0f, 0.74f, 0.48f},
     690,
     {0.24f, 0.34f, 0.56f},
     {0.92f, 0.64f, 0.42f},
     185},
    {ZentrelSkyPhase::twilight,
     "twilight",
     "Blue Twilight",
     {-0.6f, 0.25f, -0.75f},
     {0.56f, 0.72f, 0.98f},
     420,
     {0.08f, 0.14f, 0.28f},
     {0.26f, 0.4f, 0.64f},
     155},
    {ZentrelSkyPhase::stormNight,
     "stormNight",
     "Storm Night",
     {0.45f, 0.55f, -0.7f},
     {0.42f, 0.64f, 0.92f},
     310,
     {0.04f, 0.07f, 0.14f},
     {0.16f, 0.28f, 0.44f},
     145},
};

const PhaseRow& row(ZentrelSkyPhase phase) {
    return kPhases[static_cast<std::size_t>(phase)];
}

platform::Color opaque(Float3 c) {
    return {c.x, c.y, c.z, 1};
}

}  // namespace

std::string_view rawValue(ZentrelSkyPhase phase) {
    return row(phase).displayName;
}
std::string_view caseName(ZentrelSkyPhase phase) {
    return row(phase).caseName;
}

// Matches the display name exactly, case included: "Quiet Dawn" gives dawn, while "dawn" gives
// nothing.
std::optional<ZentrelSkyPhase> skyPhaseFromRaw(std::string_view raw) {
    for (const PhaseRow& r : kPhases)
        if (r.displayName == raw) return r.phase;
    return std::nullopt;
}

std::optional<ZentrelSkyPhase> skyPhaseNamed(std::string_view name) {
    for (const PhaseRow& r : kPhases)
        if (r.caseName == name || r.displayName == name) return r.phase;
    return std::nullopt;
}

namespace ZentrelFilmicSkyLighting {

SkyDomeSHL2Rig evaluate(ZentrelSkyPhase phase) {
    const PhaseRow& r = row(phase);
    // The table's directions are only close to unit length (dawn's is about 0.997), and apply
    // multiplies this one by distances.
    return {platform::normalize(r.sunDirection),
            r.sunColor,
            r.sunIntensity,
            r.zenith,
            r.bounce,
            r.ambientIntensity};
}

void apply(ZentrelSkyPhase phase, platform::Scene& scene, platform::Node& sunNode, platform::Camera* camera) {
    const SkyDomeSHL2Rig rig = evaluate(phase);
    scene.background = opaque(rig.skyZenithRGB);

    if (!sunNode.light) sunNode.light = platform::Light::make(platform::LightType::directional);
    platform::Light& sun = *sunNode.light;
    // Set even when the light already existed, since it may have been of another type.
    sun.type = platform::LightType::directional;
    sun.intensity = rig.sunIntensity;
    sun.color = opaque(rig.sunColorRGB);
    sun.castsShadow = true;
    sun.shadowMode = platform::ShadowMode::forward;
    sun.shadowRadius = 3.6f;
    sun.shadowSampleCount = 9;
    sunNode.setPosition(rig.sunDirection * 14);
    // Aimed after the move, because the direction to the origin depends on where the node stands.
    sunNode.look({0, 0, 0});

    if (camera) {
        camera->wantsHDR = false;
        camera->screenSpaceAmbientOcclusionIntensity = 0;
    }

    const Float3 fill = ZentrelNeuralRadianceCache::computeSceneBounceFill(
        rig.sunDirection * 6, rig.skyBounceRGB, rig.skyZenithRGB, {0, 1.4f, 0});
    // Removes matches until none is left, so repeated calls do not pile up ambient lights. This
    // has to come before the new node is added, as that bears the same name.
    const platform::NodePtr& root = scene.rootNode();
    while (platform::NodePtr old = root->childNode(bounceNodeName)) old->removeFromParent();
    auto bounce = platform::Node::make();
    bounce->name = bounceNodeName;
    bounce->light = platform::Light::make(platform::LightType::ambient);
    bounce->light->intensity = rig.ambientIntensity;
    bounce->light->color = opaque(fill);
    root->addChild(bounce);
}

}  // namespace ZentrelFilmicSkyLighting

}  // namespace zentrel
