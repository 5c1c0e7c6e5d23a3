/*
 * Assembles GLSL source as strings for two passes: the lit main pass and a depth-only pass seen
 * from a light. The main fragment shader is the variable one: feature bits and light counts become
 * defines at its top, and a material's surface modifier is split into parts that are spliced in at
 * global scope and inside main(). Each distinct set of features, counts and modifier text
 * therefore gives a different source to compile. The functions keep no state and do not check the
 * modifier; mistakes in it show up when the GLSL is compiled.
 */
#include "Platform/Render/ShaderLibrary.h"

namespace platform {
namespace {

// Goes into both main shaders, because a uniform declared in two linked stages must have the same
// type in each. The built-in code reads neither time uniform; they are there for modifier text to
// use.
constexpr std::string_view kNodeUniforms = R"(
struct SCNNodeTransforms {
    mat4 modelTransform;
    mat4 normalTransform;
    mat4 modelViewTransform;
    mat4 modelViewProjectionTransform;
};
uniform SCNNodeTransforms scn_node;
struct SCNFrame { float time; };
uniform SCNFrame scn_frame;
uniform float u_time;
)";

std::string_view trimLine(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

SurfaceModifierParts splitSurfaceModifier(std::string_view text) {
    SurfaceModifierParts parts;
    const bool hasBody = text.find("#pragma body") != std::string_view::npos;
    enum class Section {
        declarations,
        arguments,
        body
    } section = hasBody ? Section::declarations : Section::body;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The rest of the text is cut off before the line is handled, so the `continue` below
        // cannot loop forever. A last line without a newline leaves an empty view, which ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::string_view trimmed = trimLine(line);
        if (trimmed.starts_with("#pragma")) {
            const std::string_view what = trimLine(trimmed.substr(7));
            if (what == "body")
                section = Section::body;
            else if (what == "arguments")
                section = Section::arguments;
            else if (what == "declaration" || what == "declarations")
                section = Section::declarations;
            // Other pragmas (transparent, opaque) say nothing this renderer needs.
            continue;
        }
        std::string& out = section == Section::body        ? parts.body
                           : section == Section::arguments ? parts.uniforms
                                                           : parts.declarations;
        // Turns "float amount;" into "uniform float amount;". The word is added per line, so each
        // non-empty line of the arguments section must be a complete declaration; one split over
        // two lines would get a second "uniform" in its middle.
        if (section == Section::arguments && !trimmed.empty()) out += "uniform ";
        // The untrimmed line is kept, and the newline goes back on because GLSL preprocessor
        // directives and // comments end with their line.
        out += line;
        out += '\n';
    }
    return parts;
}

// Passes the position on in both world and model space: lighting needs the first, while the second
// becomes _surface.position for modifiers. The normal is left unnormalized here, since
// interpolation would change its length anyway and the fragment shader normalizes it.
std::string mainVertexShader() {
    std::string s = "#version 330 core\n";
    s += kNodeUniforms;
    s += R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_texcoord;
layout(location = 3) in vec4 a_color;
out vec3 v_worldPosition;
out vec3 v_modelPosition;
out vec3 v_worldNormal;
out vec2 v_texcoord;
out vec4 v_color;
void main() {
    vec4 world = scn_node.modelTransform * vec4(a_position, 1.0);
    v_worldPosition = world.xyz;
    v_modelPosition = a_position;
    v_worldNormal = mat3(scn_node.normalTransform) * a_normal;
    v_texcoord = a_texcoord;
    v_color = a_color;
    gl_Position = scn_node.modelViewProjectionTransform * vec4(a_position, 1.0);
}
)";
    return s;
}

// The order of the pieces matters: version, extension, defines, uniforms, modifier globals,
// helpers, then main() with the modifier body inside. GLSL wants names declared before they are
// used, so moving a piece up or down can break compilation.
std::string mainFragmentShader(std::uint32_t features, LightCounts lights, std::string_view surfaceModifier) {
    std::string s = "#version 330 core\n";
    // Extension directives must come before other GLSL code, so this goes right after the version
    // line. With early tests, depth is written before the shader runs, so a modifier that discards
    // fragments would still leave their depth behind; the bit suits only surfaces that do not
    // discard.
    if (features & kEarlyDepthTest) {
        // Depth-test before shading even with multisampling, where Mesa's software rasteriser
        // would otherwise shade every covered fragment and test afterwards.
        s += "#extension GL_ARB_shader_image_load_store : require\nlayout(early_fragment_tests) in;\n";
    }
    // A missing bit leaves its name undefined, and the #ifdef blocks below drop that code. Map
    // samplers are declared regardless, but an unread one is not an active uniform and has no
    // location to set.
    const auto define = [&](std::uint32_t bit, const char* name) {
        if (features & bit) {
            s += "#define ";
            s += name;
            s += '\n';
        }
    };
    define(kDiffuseMap, "DIFFUSE_MAP");
    define(kMultiplyMap, "MULTIPLY_MAP");
    define(kRoughnessMap, "ROUGHNESS_MAP");
    define(kMetalnessMap, "METALNESS_MAP");
    define(kNormalMap, "NORMAL_MAP");
    define(kEmissionMap, "EMISSION_MAP");
    define(kConstantLighting, "CONSTANT_LIGHTING");
    // The shadow factor is applied only to directional light 0, so the light that owns the shadow
    // map must be first in the arrays.
    define(kShadowed, "SHADOWED");
    // One read is multiplied by SHADOW_TAPS, which cancels the division at the end of shadowFactor
    // and keeps the result in 0..1.
    define(kShadowOneTap, "SHADOW_ONE_TAP");
    // The field starting at bit 9 counts groups of four taps: 0 gives 4, 1 gives 8 and 3 gives 16.
    // The value 3 is the limit, because the loop indexes POISSON, which has 16 entries.
    s += "#define SHADOW_TAPS " + std::to_string(4 * (((features & kShadowTapsMask) >> 9) + 1)) + "\n";
    // The counts size the uniform arrays and bound the loops. GLSL has no arrays of length zero,
    // so a count of 0 removes both through the #if blocks.
    s += "#define NUM_DIRECTIONAL " + std::to_string(lights.directional) + "\n";
    s += "#define NUM_OMNI " + std::to_string(lights.omni) + "\n";
    s += kNodeUniforms;
    // Declares the surface struct and the uniforms ahead of the modifier's globals, so functions
    // in its declarations can take an SCNShaderSurface or read the lights.
    s += R"(
in vec3 v_worldPosition;
in vec3 v_modelPosition;
in vec3 v_worldNormal;
in vec2 v_texcoord;
in vec4 v_color;
out vec4 o_color;

struct SCNShaderSurface {
    vec3 position;
    vec3 normal;
    vec3 view;
    vec2 diffuseTexcoord;
    vec4 diffuse;
    vec4 multiply;
    vec4 emission;
    float roughness;
    float metalness;
    float ambientOcclusion;
};

// Material: colours are linear; maps are sampled through their own uv transform.
uniform vec4 u_diffuse;
uniform vec4 u_multiply;
uniform vec3 u_emission;
uniform float u_roughness;
uniform float u_metalness;
uniform float u_normalIntensity;
uniform sampler2D u_diffuseMap;   uniform mat3 u_diffuseUV;
uniform sampler2D u_multiplyMap;  uniform mat3 u_multiplyUV;
uniform sampler2D u_roughnessMap; uniform mat3 u_roughnessUV;
uniform sampler2D u_metalnessMap; uniform mat3 u_metalnessUV;
uniform sampler2D u_normalMap;    uniform mat3 u_normalUV;
uniform sampler2D u_emissionMap;  uniform mat3 u_emissionUV;

// Lights: radiance already scaled by intensity; directions point towards the light.
uniform vec3 u_cameraPosition;
uniform vec3 u_ambient;
#if NUM_DIRECTIONAL > 0
uniform vec3 u_directionalToLight[NUM_DIRECTIONAL];
uniform vec3 u_directionalRadiance[NUM_DIRECTIONAL];
#endif
#if NUM_OMNI > 0
uniform vec3 u_omniPosition[NUM_OMNI];
uniform vec3 u_omniRadiance[NUM_OMNI];
uniform vec2 u_omniAttenuation[NUM_OMNI];  // start, end (end 0: no falloff)
#endif
#ifdef SHADOWED
uniform sampler2DShadow u_shadowMap;
uniform mat4 u_shadowMatrix;
uniform float u_shadowRadius;  // in shadow-map uv
uniform float u_shadowNormalOffset;
#endif
)";
    const SurfaceModifierParts modifier = splitSurfaceModifier(surfaceModifier);
    // Uniforms come before declarations so that modifier functions can read them. Both sit above
    // the helpers, so these functions cannot call toLinear or brdf, while the body can; their
    // names must not clash with those helpers either.
    s += modifier.uniforms;
    s += modifier.declarations;
    // main() fills _surface from uniforms and maps, then opens a block for the modifier. Back
    // faces flip their normal before normal mapping, so both sides light correctly. perturbNormal
    // returns the plain normal when the uv does not vary across pixels; its negated comparison
    // also catches NaN. Points beyond the far edges of the shadow map count as lit: at c.x = 1.2
    // the first step() gives 1 and the factor is 1. The filmic curve maps 1.0 to 2.54 / 3.16,
    // about 0.80, leaving room for brighter values.
    s += R"(
const float PI = 3.14159265;

// Gamma 2 instead of the sRGB curve: a square and a square root cost far less than pow on a
// software rasteriser, and the difference is a few levels in the dark tones.
vec3 toLinear(vec3 c) { return c * c; }
vec3 toDisplay(vec3 c) { return sqrt(clamp(c, 0.0, 1.0)); }
vec2 uvThrough(mat3 m) { return (m * vec3(v_texcoord, 1.0)).xy; }
#ifndef CONSTANT_LIGHTING
// A filmic response for lit surfaces (Narkowicz's fit of the ACES curve): a slight toe keeps
// shadows deep, the shoulder rolls highlights off instead of clipping them, and mid tones gain
// contrast. Emission, unlit colours and the background are shown as given.
vec3 filmic(vec3 x) { return clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0); }
#endif

#ifdef SHADOWED
// A Poisson disc in the unit circle; the first taps spread widest, so short prefixes still cover it.
const vec2 POISSON[16] = vec2[](
    vec2(-0.840, -0.074), vec2(0.962, -0.195), vec2(0.185, -0.893), vec2(-0.203, 0.921),
    vec2(-0.326, -0.406), vec2(-0.696, 0.457), vec2(0.473, -0.480), vec2(0.519, 0.767),
    vec2(0.507, 0.064), vec2(0.896, 0.412), vec2(-0.322, -0.933), vec2(-0.792, -0.598),
    vec2(0.015, 0.362), vec2(-0.441, 0.063), vec2(0.262, -0.201), vec2(-0.061, -0.646));
float shadowFactor(vec3 worldPos, vec3 n) {
    vec4 p = u_shadowMatrix * vec4(worldPos + n * u_shadowNormalOffset, 1.0);
    vec3 c = p.xyz / p.w;
    float lit = 0.0;
    // Each tap is a hardware-filtered 2 x 2 comparison, so few taps already give a smooth edge.
#ifdef SHADOW_ONE_TAP
    lit = texture(u_shadowMap, c) * float(SHADOW_TAPS);
#else
    for (int i = 0; i < SHADOW_TAPS; ++i) lit += texture(u_shadowMap, vec3(c.xy + POISSON[i] * u_shadowRadius, c.z));
#endif
    float outside = step(1.0, max(max(c.x, c.y), c.z)) + step(max(c.x, c.y), 0.0);
    return outside > 0.0 ? 1.0 : lit / float(SHADOW_TAPS);
}
#endif

#ifdef NORMAL_MAP
// Tangent frame from screen-space derivatives: meshes need no stored tangents.
vec3 perturbNormal(vec3 n, vec3 pos, vec2 uv, vec3 mapped) {
    vec3 dp1 = dFdx(pos), dp2 = dFdy(pos);
    vec2 duv1 = dFdx(uv), duv2 = dFdy(uv);
    vec3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
    vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
    vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
    float invmax = inversesqrt(max(dot(t, t), dot(b, b)));
    if (!(invmax < 1e30)) return n;
    return normalize(mat3(t * invmax, b * invmax, n) * mapped);
}
#endif

#ifndef CONSTANT_LIGHTING
// GGX distribution, Schlick-Smith geometry and Schlick Fresnel, times N.L.
vec3 brdf(vec3 N, vec3 V, vec3 L, float NdotV, float gV, float k, float a2, vec3 f0, vec3 kd) {
    float NdotL = max(dot(N, L), 0.0);
    vec3 H = normalize(L + V);
    float NdotH = max(dot(N, H), 0.0);
    float d = NdotH * NdotH * (a2 - 1.0) + 1.0;
    float D = a2 / (PI * d * d);
    float G = gV * NdotL / (NdotL * (1.0 - k) + k);
    float x = 1.0 - max(dot(V, H), 0.0);
    float x2 = x * x;
    vec3 F = f0 + (1.0 - f0) * (x2 * x2 * x);
    vec3 spec = D * G * F / (4.0 * NdotV * NdotL + 1e-4);
    return ((1.0 - F) * kd + spec) * NdotL;
}
#endif

void main() {
    SCNShaderSurface _surface;
    _surface.position = v_modelPosition;
    vec3 n = normalize(v_worldNormal);
    if (!gl_FrontFacing) n = -n;
    _surface.view = normalize(u_cameraPosition - v_worldPosition);
    _surface.diffuseTexcoord = v_texcoord;

    vec4 diffuse = u_diffuse;
#ifdef DIFFUSE_MAP
    vec4 texel = texture(u_diffuseMap, uvThrough(u_diffuseUV));
    diffuse = vec4(toLinear(texel.rgb), texel.a);
#endif
    diffuse *= vec4(toLinear(v_color.rgb), v_color.a);
    _surface.diffuse = diffuse;
    _surface.multiply = u_multiply;
#ifdef MULTIPLY_MAP
    _surface.multiply = vec4(toLinear(texture(u_multiplyMap, uvThrough(u_multiplyUV)).rgb), 1.0);
#endif
    _surface.emission = vec4(u_emission, 1.0);
#ifdef EMISSION_MAP
    _surface.emission = vec4(toLinear(texture(u_emissionMap, uvThrough(u_emissionUV)).rgb) * u_emission, 1.0);
#endif
    _surface.roughness = u_roughness;
#ifdef ROUGHNESS_MAP
    _surface.roughness = texture(u_roughnessMap, uvThrough(u_roughnessUV)).r;
#endif
    _surface.metalness = u_metalness;
#ifdef METALNESS_MAP
    _surface.metalness = texture(u_metalnessMap, uvThrough(u_metalnessUV)).r;
#endif
#ifdef NORMAL_MAP
    vec3 mapped = texture(u_normalMap, uvThrough(u_normalUV)).xyz * 2.0 - 1.0;
    mapped.xy *= u_normalIntensity;
    n = perturbNormal(n, v_worldPosition, uvThrough(u_normalUV), normalize(mapped));
#endif
    _surface.normal = n;
    _surface.ambientOcclusion = 1.0;

    {
)";
    // The braces give the body its own scope, so its variables may reuse names from main(). It
    // acts by changing _surface, which the lighting reads afterwards. Maps are already sampled by
    // now, so changing diffuseTexcoord has no effect on them, and a new position does not move the
    // lit point.
    s += modifier.body;
    // The roughness floor of 0.045 keeps a2 near 0.000004; at zero, a highlight seen head-on would
    // divide zero by zero. Omni falloff is linear between start and end: with 10 and 30, a point
    // 20 away gets (30 - 20) / 20 = 0.5. Ambient light is added outside the shadowed loop, so
    // shadows never reach full black while it is on. Emission joins after the filmic curve, and
    // the square root in toDisplay undoes the squaring in toLinear.
    s += R"(
    }

#ifdef CONSTANT_LIGHTING
    vec3 color = _surface.diffuse.rgb + _surface.emission.rgb;
#else
    vec3 N = normalize(_surface.normal);
    vec3 V = _surface.view;
    vec3 albedo = _surface.diffuse.rgb;
    float metal = clamp(_surface.metalness, 0.0, 1.0);
    float rough = clamp(_surface.roughness, 0.045, 1.0);
    float a2 = rough * rough * rough * rough;
    float k = (rough + 1.0) * (rough + 1.0) / 8.0;
    vec3 f0 = mix(vec3(0.04), albedo, metal);
    vec3 kd = albedo * (1.0 - metal) / PI;
    float NdotV = max(dot(N, V), 1e-4);
    float gV = NdotV / (NdotV * (1.0 - k) + k);
    vec3 lo = vec3(0.0);
    // Light counts are compiled in: a software rasteriser runs both sides of every branch, so
    // unrolled loops without conditions are what keeps this cheap.
#if NUM_DIRECTIONAL > 0
    for (int i = 0; i < NUM_DIRECTIONAL; ++i) {
        vec3 radiance = u_directionalRadiance[i];
#ifdef SHADOWED
        if (i == 0) radiance *= shadowFactor(v_worldPosition, normalize(v_worldNormal));
#endif
        lo += brdf(N, V, u_directionalToLight[i], NdotV, gV, k, a2, f0, kd) * radiance;
    }
#endif
#if NUM_OMNI > 0
    for (int i = 0; i < NUM_OMNI; ++i) {
        vec3 toLight = u_omniPosition[i] - v_worldPosition;
        vec2 att = u_omniAttenuation[i];
        float falloff = att.y > 0.0 ? clamp((att.y - length(toLight)) / max(att.y - att.x, 1e-4), 0.0, 1.0) : 1.0;
        lo += brdf(N, V, normalize(toLight), NdotV, gV, k, a2, f0, kd) * u_omniRadiance[i] * falloff;
    }
#endif
    // No environment map: ambient light stands in for it in both diffuse and specular.
    float xv = 1.0 - NdotV;
    vec3 fAmbient = f0 + (max(vec3(1.0 - rough), f0) - f0) * (xv * xv * xv * xv * xv);
    vec3 ambient = u_ambient * (albedo * (1.0 - metal) * (1.0 - fAmbient) + fAmbient * 0.6);
    vec3 color = filmic((lo + ambient * _surface.ambientOcclusion) * _surface.multiply.rgb) +
                 _surface.emission.rgb * _surface.multiply.rgb;
#endif
#ifdef CONSTANT_LIGHTING
    color *= _surface.multiply.rgb;
#endif
    o_color = vec4(toDisplay(color), clamp(_surface.diffuse.a, 0.0, 1.0));
}
)";
    return s;
}

// Reads only the position, at the same location 0 as the main vertex shader, so the same vertex
// layout serves both passes. One matrix takes model space straight to the light's clip space.
std::string depthVertexShader() {
    return R"(#version 330 core
layout(location = 0) in vec3 a_position;
uniform mat4 u_lightMVP;
void main() { gl_Position = u_lightMVP * vec4(a_position, 1.0); }
)";
}

// Depth is written by the fixed pipeline, so main() has nothing to do. No map or modifier is
// consulted, which means a surface with a transparent texture casts the shadow of its full
// geometry.
std::string depthFragmentShader() {
    return R"(#version 330 core
void main() {}
)";
}

}  // namespace platform
