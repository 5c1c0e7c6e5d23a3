/*
 * Owns the depth texture both cascades share and the latest uniforms computed for them. The
 * texture is made once, at construction, and updating the cascades leaves it untouched.
 */
#include "ZentrelNextKit/MetalRealismKit/CascadedVirtualShadowAtlas.h"

namespace zentrel {

namespace gpu = platform::gpu;

std::unique_ptr<CascadedVirtualShadowAtlas> CascadedVirtualShadowAtlas::make(
    std::shared_ptr<gpu::Device> device) {
    if (!device) return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<CascadedVirtualShadowAtlas>(new CascadedVirtualShadowAtlas(std::move(device)));
}

CascadedVirtualShadowAtlas::CascadedVirtualShadowAtlas(std::shared_ptr<gpu::Device> device)
    : device_(std::move(device)) {
    atlasTexture_ =
        device_->makeTexture({gpu::PixelFormat::depth32Float, static_cast<int>(atlasWidth),
                              static_cast<int>(atlasHeight), gpu::shaderRead | gpu::renderTarget});
}

const CascadedVSMUniforms& CascadedVirtualShadowAtlas::updateCascades(platform::Float3 sunDir,
                                                                      platform::Float3 cameraPos,
                                                                      platform::Float3 cameraForward) {
    lastUniforms_ = CascadedShadowMath::cascades(sunDir, cameraPos, cameraForward);
    // The reference is to the member, so the next update overwrites what an earlier caller still
    // holds.
    return lastUniforms_;
}

}  // namespace zentrel
