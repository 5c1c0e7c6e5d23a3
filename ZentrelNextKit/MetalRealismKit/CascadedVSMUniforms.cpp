/*
 * Builds the light matrices of two shadow cascades and packs them into the byte block the shaders
 * read. One projection routine runs twice, with a focus further ahead and a wider square for the
 * far cascade, while the split distances, bias and filter radius keep their defaults. Nothing is
 * shared between calls.
 */
#include "ZentrelNextKit/MetalRealismKit/CascadedVSMUniforms.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "ZentrelNextKit/SpatialEcosystemTargets/ZentrelSpatialEcosystem.h"

namespace zentrel {

using platform::Float3;
using platform::Float4x4;

namespace {

// Low byte first on any host: 1.0f, bits 0x3F800000, is written as 00 00 80 3F.
void putFloat(std::uint8_t* at, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void putMatrix(std::uint8_t* at, const Float4x4& m) {
    for (std::size_t c = 0; c < 4; ++c) {
        const platform::Float4& col = m.columns[c];
        putFloat(at + c * 16 + 0, col.x);
        putFloat(at + c * 16 + 4, col.y);
        putFloat(at + c * 16 + 8, col.z);
        putFloat(at + c * 16 + 12, col.w);
    }
}

}  // namespace

std::array<std::uint8_t, CascadedVSMUniforms::kByteSize> CascadedVSMUniforms::bytes() const {
    std::array<std::uint8_t, kByteSize> out{};
    // The offsets repeat those noted on the struct's fields; the last float ends at byte 144, so a
    // new field needs kByteSize raised too.
    putMatrix(out.data(), nearLightVP);
    putMatrix(out.data() + 64, farLightVP);
    putFloat(out.data() + 128, nearSplitDist);
    putFloat(out.data() + 132, farSplitDist);
    putFloat(out.data() + 136, shadowBias);
    putFloat(out.data() + 140, pcfRadiusTexels);
    return out;
}

namespace CascadedShadowMath {

Float4x4 orthoLightVP(Float3 sunDir, Float3 focus, float extent) {
    const Float3 n = platform::normalize(sunDir);
    const Float3 eye = focus - n * (2 * extent);
    const Float3 up = std::fabs(n.y) > 0.95f ? Float3{0, 0, 1} : Float3{0, 1, 0};
    const Float4x4 view = ZentrelSpatialEcosystem::lookAtMatrix(eye, focus, up);
    // With an extent of 14 the eye sits 28 back and depth runs from 0.5 to 63, which puts the
    // focus at about 0.44.
    const float nearZ = 0.5f, farZ = 4.5f * extent;
    Float4x4 projection;
    projection.columns[0] = {1 / extent, 0, 0, 0};
    projection.columns[1] = {0, 1 / extent, 0, 0};
    // The view looks down negative z: z = -nearZ maps to 0 and z = -farZ to 1.
    projection.columns[2] = {0, 0, -1 / (farZ - nearZ), 0};
    projection.columns[3] = {0, 0, -nearZ / (farZ - nearZ), 1};
    return projection * view;
}

CascadedVSMUniforms cascades(Float3 sunDir, Float3 cameraPos, Float3 cameraForward) {
    CascadedVSMUniforms u;
    u.nearLightVP = orthoLightVP(sunDir, cameraPos + cameraForward * 7, 14);
    u.farLightVP = orthoLightVP(sunDir, cameraPos + cameraForward * 24, 52);
    return u;
}

}  // namespace CascadedShadowMath

}  // namespace zentrel
