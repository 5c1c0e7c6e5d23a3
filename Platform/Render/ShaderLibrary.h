#pragma once
// GLSL 3.30 sources of the forward renderer. Fragment shaders are composed per material variant;
// a surface modifier's text is compiled into the fragment shader, with the names it may use:
//   _surface.position         model-space position (so scn_node.modelTransform * it is world space)
//   _surface.normal           world-space unit normal, _surface.view: unit vector towards the eye
//   _surface.diffuse          linear RGBA, _surface.multiply, _surface.emission (rgb, intensity applied)
//   _surface.roughness, _surface.metalness, _surface.ambientOcclusion, _surface.diffuseTexcoord
//   scn_node.modelTransform, .normalTransform, .modelViewTransform, .modelViewProjectionTransform
//   scn_frame.time (seconds), u_time
// Text before "#pragma body" is declarations at file scope; lines after "#pragma arguments" (up to
// the next pragma) declare uniforms; without "#pragma body" the whole text is the body.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Which optional inputs a material variant samples; bit set.
enum ShaderFeature : std::uint32_t {
    kDiffuseMap = 1u << 0,
    kMultiplyMap = 1u << 1,
    kRoughnessMap = 1u << 2,
    kMetalnessMap = 1u << 3,
    kNormalMap = 1u << 4,
    kEmissionMap = 1u << 5,
    kConstantLighting = 1u << 7,
    kShadowed = 1u << 8,
    // Percentage-closer taps of the shadow map; one of these with kShadowed.
    kShadowTaps4 = 0u << 9,
    kShadowTaps8 = 1u << 9,
    kShadowTaps12 = 2u << 9,
    kShadowTaps16 = 3u << 9,
    kShadowTapsMask = 3u << 9,
    // Needs GL_ARB_shader_image_load_store; only for shaders that neither discard nor write depth.
    kEarlyDepthTest = 1u << 11,
    // Pipeline states, not shader text: drawn blended without depth writes, and drawn into a
    // single-sampled target. Mesa's software rasteriser files the code it compiles for a program's
    // first state in its shader cache so that the next start finds it, but files the code of any
    // later state of that program under a key the next start does not ask for (measured on Mesa
    // 22.3: 400-600 ms of compiling again at the second start). A program of its own per state
    // makes every state a first one; the GL program itself comes from the cache either way.
    kBlendedPass = 1u << 12,
    kSingleSampled = 1u << 13,
    // With kShadowed: one filtered tap at the centre instead of the disc, for frames in motion.
    kShadowOneTap = 1u << 14,
};

struct SurfaceModifierParts {
    std::string declarations;
    std::string uniforms;
    std::string body;
};

SurfaceModifierParts splitSurfaceModifier(std::string_view text);

std::string mainVertexShader();
// How many lights of each kind the variant loops over (the counts are compiled in).
struct LightCounts {
    int directional = 0;
    int omni = 0;
};

std::string mainFragmentShader(std::uint32_t features, LightCounts lights, std::string_view surfaceModifier);
std::string depthVertexShader();
std::string depthFragmentShader();

// At most this many lights of each kind are drawn; further ones are left out.
inline constexpr int kMaxDirectionalLights = 4;
inline constexpr int kMaxOmniLights = 8;

}  // namespace platform
