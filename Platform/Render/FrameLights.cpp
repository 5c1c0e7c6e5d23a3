/*
 * Turns a frame's lights into flat float arrays in linear radiance and sets them as uniforms.
 * gather() first picks the shadow light so that it can take index 0, then fills the remaining
 * slots in frame order and sums the ambient lights. Directional and omni lights beyond their slot
 * limits are dropped. The result keeps a pointer into the frame's light list, so the frame must
 * outlive any use of it.
 */
#include "Platform/Render/FrameLights.h"

#include <algorithm>
#include <numbers>

namespace platform {
namespace {

// Light intensity to shader radiance. A directional light of 1000 facing a white surface head-on
// lights it to exactly white (Lambert's 1/pi cancels the pi); the exposure on top makes the
// intensities scenes are authored with (a few hundred) read as a lit room with HDR off. The
// shaders' filmic shoulder (ShaderLibrary.cpp) keeps this exposure from clipping highlights.
constexpr float kExposure = 3.0f;
// An intensity of 300 gives 0.3 * 3 * pi, about 2.83; after Lambert's 1/pi, a white surface facing
// the light gets 0.9.
constexpr float kRadiancePerIntensity = kExposure * std::numbers::pi_v<float> / 1000.0f;
constexpr float kAmbientPerIntensity = kExposure / 1000.0f;

}  // namespace

Float3 toLinear(Color c) {
    // Clamped before squaring, or -0.5 would come out as 0.25, the same as 0.5.
    const auto f = [](float v) { return std::max(v, 0.0f) * std::max(v, 0.0f); };
    return {f(c.r), f(c.g), f(c.b)};
}

FrameLights FrameLights::gather(const RenderFrame& frame) {
    FrameLights out;
    for (const RenderLight& l : frame.lights) {
        if (l.type == LightType::directional && l.castsShadow && l.intensity > 0) {
            out.shadowLight = &l;
            break;
        }
    }
    const auto addDirectional = [&out](const RenderLight& l) {
        if (out.directionalCount >= kMaxDirectionalLights) return;
        // Negated, because the shaders take the direction towards the light, not the one it shines
        // in.
        const Float3 to = -normalize(l.direction);
        const Float3 r = toLinear(l.color) * (l.intensity * kRadiancePerIntensity);
        // Three floats per light: the second one fills elements 3 to 5.
        float* d = &out.directionalToLight[out.directionalCount * 3];
        float* c = &out.directionalRadiance[out.directionalCount * 3];
        d[0] = to.x, d[1] = to.y, d[2] = to.z;
        c[0] = r.x, c[1] = r.y, c[2] = r.z;
        ++out.directionalCount;
    };
    if (out.shadowLight) addDirectional(*out.shadowLight);
    for (const RenderLight& l : frame.lights) {
        // Only exactly zero is skipped; a negative intensity still takes a slot and gives negative
        // radiance.
        if (l.intensity == 0) continue;
        switch (l.type) {
            case LightType::directional:
                // Compared by address, so another light with equal values is still added.
                if (&l != out.shadowLight) addDirectional(l);
                break;
            case LightType::omni:
                if (out.omniCount < kMaxOmniLights) {
                    const Float3 r = toLinear(l.color) * (l.intensity * kRadiancePerIntensity);
                    float* p = &out.omniPosition[out.omniCount * 3];
                    float* c = &out.omniRadiance[out.omniCount * 3];
                    float* a = &out.omniAttenuation[out.omniCount * 2];
                    p[0] = l.position.x, p[1] = l.position.y, p[2] = l.position.z;
                    c[0] = r.x, c[1] = r.y, c[2] = r.z;
                    a[0] = l.attenuationStart, a[1] = l.attenuationEnd;
                    ++out.omniCount;
                }
                break;
            case LightType::ambient:
                out.ambient += toLinear(l.color) * (l.intensity * kAmbientPerIntensity);
                break;
        }
    }
    return out;
}

void FrameLights::upload(const GpuProgram& p) const {
    // glUniform calls write to the program in use, so p must be current. A location of -1 means
    // the program lacks that uniform.
    glUniform3f(p.ambient, ambient.x, ambient.y, ambient.z);
    if (directionalCount && p.directionalToLight >= 0) {
        glUniform3fv(p.directionalToLight, directionalCount, directionalToLight);
        glUniform3fv(p.directionalRadiance, directionalCount, directionalRadiance);
    }
    if (omniCount && p.omniPosition >= 0) {
        glUniform3fv(p.omniPosition, omniCount, omniPosition);
        glUniform3fv(p.omniRadiance, omniCount, omniRadiance);
        glUniform2fv(p.omniAttenuation, omniCount, omniAttenuation);
    }
}

}  // namespace platform
