/*
 * Turns a weathering preset into scene content along two paths: baked maps assembled into a new
 * material, and generated shader text added to materials that already exist. Both read the same
 * per-preset constants, so a preset's metalness and its surface pattern are tuned in one table. A
 * separate helper evaluates the radiance network once and stores the result as an ambient light.
 */
#include "ZentrelNextKit/MetalRealismKit/ZentrelSceneKitRealism.h"

#include <charconv>
#include <cmath>

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelNeuralRadianceCache.h"

namespace zentrel::ZentrelSceneKitRealism {

namespace {

// `frequency` and `cavity` shape the generated shader text, while `metalness` is used only when a
// material is built.
struct MicroDetail {
    float frequency, cavity, metalness;
};

MicroDetail constantsFor(WeatheringMaterialPreset preset) {
    switch (preset) {
        case WeatheringMaterialPreset::brushedTitanium:
            return {16.0f, 0.16f, 0.72f};
        case WeatheringMaterialPreset::pouredConcrete:
            return {7.2f, 0.24f, 0.08f};
        case WeatheringMaterialPreset::warmBrickHearth:
            return {9.0f, 0.26f, 0.08f};
        case WeatheringMaterialPreset::flutedWalnut:
            return {11.5f, 0.2f, 0.08f};
        case WeatheringMaterialPreset::carbonFiberWeave:
            return {20.0f, 0.18f, 0.72f};
        case WeatheringMaterialPreset::artisanPorcelain:
            return {6.0f, 0.1f, 0.08f};
    }
    // Reached only by a value outside the enumerators; it matches the brushedTitanium row.
    return {16.0f, 0.16f, 0.72f};
}

// Shortest text that reads back as the same float, always with a fractional part (GLSL floats).
std::string glslFloat(float v) {
    char buf[64];
    // std::to_chars ignores the locale, so the separator is a dot even where the user's locale
    // prints a comma, which GLSL would not parse as a decimal.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    // 16 is written as "16", which GLSL reads as an integer, so it becomes "16.0"; 7.2 already has
    // its dot and is left alone.
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

}  // namespace

std::shared_ptr<platform::Material> makeWeatheredMaterial(WeatheringMaterialPreset preset,
                                                          std::int64_t dimension) {
    // The maps are baked on the CPU at every call and nothing is cached, so callers that need many
    // copies should share one material, as burstFracture does.
    const BakedPBRTextureSet set = ProceduralWeatheringBaker::bake(preset, dimension, 4301);
    auto m = platform::Material::make();
    m->lightingModel = platform::LightingModel::physicallyBased;
    // makeCGImage gives nothing for an empty or mismatched map; the slot then keeps its default,
    // and the material is still returned with its metalness set.
    if (auto img = ProceduralWeatheringBaker::makeCGImage(set.albedoRGBA, set.dimension))
        m->diffuse.setImage(img);
    if (auto img = ProceduralWeatheringBaker::makeCGImage(set.normalRGBA, set.dimension)) {
        m->normal.setImage(img);
        m->normal.intensity = 0.85f;
    }
    if (auto img = ProceduralWeatheringBaker::makeCGImage(set.roughnessRGBA, set.dimension))
        m->roughness.setImage(img);
    m->metalness.setNumber(constantsFor(preset).metalness);
    return m;
}

void attachNeuralRadianceBounceLight(platform::Scene& scene, platform::Float3 warmEmitter,
                                     platform::Float3 warmColor, platform::Float3 coolSkyColor,
                                     double intensity) {
    // Evaluated once, at this call. The light does not follow later changes to the emitter or sky
    // colours, so call again to refresh it.
    const platform::Float3 fill = ZentrelNeuralRadianceCache::computeSceneBounceFill(
        warmEmitter, warmColor, coolSkyColor, {0, 1.4f, 0});
    // Removed before the new node is added; otherwise repeated calls would stack ambient lights
    // and brighten the scene.
    if (platform::NodePtr old = scene.rootNode()->childNode(bounceLightNodeName)) old->removeFromParent();
    auto node = platform::Node::make();
    node->name = bounceLightNodeName;
    node->light = platform::Light::make(platform::LightType::ambient);
    node->light->intensity = static_cast<float>(intensity);
    node->light->color = {fill.x, fill.y, fill.z, 1};
    scene.rootNode()->addChild(node);
}

// A material shared by several nodes is visited more than once, but the first inserted fragment
// stays. For the same reason, a second call with another preset or strength does not alter
// materials already enhanced.
void enhanceHierarchy(platform::Node& root, WeatheringMaterialPreset preset, float strength) {
    const auto pbrName = platform::lightingModelName(platform::LightingModel::physicallyBased);
    root.enumerateHierarchy([&](platform::Node& node) {
        if (node.geometry)
            for (const auto& m : node.geometry->materials)
                if (m && platform::lightingModelName(m->lightingModel) == pbrName)
                    applyTriplanarMicroDetail(*m, preset, strength);
        return true;
    });
}

// Builds the fragment with its constants written in as literals, so changing the preset or
// strength means generating new text. The pattern depends on world position, not texture
// coordinates: it needs no UVs and runs on across neighbouring objects, but slides over an object
// that moves.
std::string microDetailShaderText(WeatheringMaterialPreset preset, float strength) {
    // NaN strength takes the low end rather than writing "nan" into a shader.
    const float s = !(strength > 0.05f) ? 0.05f : strength > 0.45f ? 0.45f : strength;
    const MicroDetail k = constantsFor(preset);
    const float f = k.frequency, c = k.cavity;
    std::string t;
    t += "#pragma body\nvec3 wp = (scn_node.modelTransform * vec4(_surface.position, 1.0)).xyz;\nfloat g1 = "
         "sin(wp.x * ";
    t += glslFloat(f);
    t += " + cos(wp.z * ";
    t += glslFloat(0.85f * f);
    t += ")) * 0.5 + 0.5;\nfloat g2 = sin((wp.x + wp.y * 1.35) * ";
    t += glslFloat(2.1f * f);
    t += " - wp.z * ";
    t += glslFloat(1.65f * f);
    // The weights 0.62 and 0.38 add up to 1, keeping the mix factor in [0, 1]. For
    // brushedTitanium, c = 0.16 gives a cavity factor from 0.84 to 1.056; at strength 0.45 the
    // colour is scaled by about 0.928 to 1.025.
    t += ") * 0.5 + 0.5;\nfloat cavity = mix(1.0 - ";
    t += glslFloat(c);
    t += ", 1.0 + ";
    t += glslFloat(0.35f * c);
    t += ", g1 * 0.62 + g2 * 0.38);\n_surface.diffuse.rgb *= mix(1.0, cavity, ";
    t += glslFloat(s);
    // Uses g2 with the opposite sign to the cavity term, so patches it darkens also become
    // rougher. At strength 0.45 the change is at most 0.09 either way, before the clamp to [0.08,
    // 0.94].
    t += ");\n_surface.roughness = clamp(_surface.roughness + (0.5 - g2) * ";
    t += glslFloat(0.4f * s);
    t += ", 0.08, 0.94);";
    return t;
}

void applyTriplanarMicroDetail(platform::Material& material, WeatheringMaterialPreset preset,
                               float strength) {
    // An earlier surface modifier, from here or elsewhere, wins.
    material.shaderModifiers.try_emplace(platform::ShaderModifierEntryPoint::surface,
                                         microDetailShaderText(preset, strength));
}

}  // namespace zentrel::ZentrelSceneKitRealism
