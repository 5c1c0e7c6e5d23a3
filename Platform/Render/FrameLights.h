#pragma once
// The frame's lights as the shaders take them: up to kMaxDirectionalLights directional lights (the
// shadow-casting one first, as the shaders shadow light 0 only), up to kMaxOmniLights omni lights
// and the summed ambient light, in linear radiance. Gathering is plain data without GL; upload()
// sets them on a program.
// Thread rule: a value; upload() needs the program's context current on this thread.

#include "Platform/Render/GpuCache.h"
#include "Platform/Render/RenderFrame.h"
#include "Platform/Render/ShaderLibrary.h"

namespace platform {

// The shaders' gamma 2 curve (ShaderLibrary.cpp), for light and material colours alike.
Float3 toLinear(Color c);

struct FrameLights {
    int directionalCount = 0, omniCount = 0;
    float directionalToLight[kMaxDirectionalLights * 3] = {};
    float directionalRadiance[kMaxDirectionalLights * 3] = {};
    float omniPosition[kMaxOmniLights * 3] = {}, omniRadiance[kMaxOmniLights * 3] = {};
    float omniAttenuation[kMaxOmniLights * 2] = {};
    Float3 ambient;
    // The first directional light that casts a shadow (light 0), in the frame; null when none.
    const RenderLight* shadowLight = nullptr;

    static FrameLights gather(const RenderFrame& frame);

    LightCounts counts() const { return {directionalCount, omniCount}; }
    // Sets the ambient, directional and omni uniforms the program has.
    void upload(const GpuProgram& p) const;
};

}  // namespace platform
