#pragma once
// The two sun-shadow cascades that share one depth atlas: an orthographic light view-projection
// for a near cascade 7 units ahead of the camera and a far one 24 units ahead, with the split
// distances, depth bias and filter radius the shadow shaders read. Pure functions: any thread.

#include <array>
#include <cstdint>

#include "Platform/Core/SimdMath.h"

namespace zentrel {

// The shaders' uniform block: 144 bytes, little-endian, matrices column-major.
struct CascadedVSMUniforms {
    platform::Float4x4 nearLightVP;  // offset 0
    platform::Float4x4 farLightVP;   // offset 64
    float nearSplitDist = 14.0f;     // offset 128
    float farSplitDist = 68.0f;      // offset 132
    float shadowBias = 0.0018f;      // offset 136
    float pcfRadiusTexels = 1.5f;    // offset 140

    bool operator==(const CascadedVSMUniforms&) const = default;

    static constexpr std::size_t kByteSize = 144;
    std::array<std::uint8_t, kByteSize> bytes() const;
};

namespace CascadedShadowMath {

// Light view-projection for a square of 2 × `halfExtent` around `focus`, the light placed
// 2 × `halfExtent` back along `sunDir`; depth from 0.5 to 4.5 × `halfExtent` mapped to [0, 1].
// A sun within about 18° of vertical uses +z as the view's up so the look-at stays defined.
platform::Float4x4 orthoLightVP(platform::Float3 sunDir, platform::Float3 focus, float halfExtent);

// `cameraForward` is used as given, not normalised: its length scales how far ahead the foci lie.
CascadedVSMUniforms cascades(platform::Float3 sunDir, platform::Float3 cameraPos,
                             platform::Float3 cameraForward);

}  // namespace CascadedShadowMath

}  // namespace zentrel
